#pragma once
// The general exception class of the launcher: data errors (a bad digest text, a bad
// timestamp) and programming errors of the skin code are raised as this, with a short
// English message that the run or the form shows in the standard exception box.

#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// Raised by string-to-integer conversions given text that is not a number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Converts text to a signed 64-bit integer the way the component library does: optional
// blanks and sign, decimal digits, or hexadecimal digits after "0x", "0X" or "$". Any other
// text, or a value outside 64 bits, raises EConvertError ("'TEXT' is not a valid integer value").
long long StrToInt64(const std::string& text);

// Shows an exception the way the application's standard exception box does: the message
// as text, the application title as caption, the error icon.
void ShowException(const std::exception& e);

// Stops the program with a message naming the failed check. Used for results of library
// calls that can only fail when memory is exhausted.
[[noreturn]] void AssertionFailed(const char* check, const char* file, int line);

}  // namespace platform

#define PLATFORM_CHECK(expr) ((expr) ? (void)0 : ::platform::AssertionFailed(#expr, __FILE__, __LINE__))
