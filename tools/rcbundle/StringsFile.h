#pragma once
// The source form of the string table (resources/strings.txt): one text per line as
//   ID "TEXT"
// with \n, \t, \" and \\ as the only escapes inside the quotes, so spaces at the ends of a text
// survive editors and line breaks stay visible. Lines that are empty or start with # are skipped.

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

namespace rcbundle {

class StringsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Texts by id; raises StringsFileError("FILE:LINE: reason") on the first bad line.
std::map<std::uint32_t, std::string> parse_strings_file(const std::string& content, const std::string& fileName);

}  // namespace rcbundle
