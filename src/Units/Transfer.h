#pragma once
// HTTP transfers: one libcurl transfer at a time with the run's certificate checks and time
// limits, the speed text, and the addresses of the copies on the server.

#include "Units/ProblemReporter.h"

#include <curl/curl.h>

#include <chrono>
#include <string>
#include <string_view>

// What every transfer of a run is set up with.
struct TransferOptions {
    std::string caBundle;  // a PEM file of authorities to trust instead of the system's; empty: the system's
    bool skipPeerCheck = false;
    bool skipHostCheck = false;
    // The time to make the connection, and the time an answer may go without delivering a byte.
    std::chrono::seconds connectTimeout{30};
    std::chrono::seconds stallTimeout{60};
};

class Transfer {
public:
    enum class Result {
        ok,             // the whole body arrived with a 2xx status
        failed,         // failureReason says why
        stoppedByBody,  // the body's callback stopped it (and said why itself, or kept the reason)
    };

    explicit Transfer(TransferOptions options) : options_(std::move(options)) {}

    // Sets `handle` up for one transfer of `url` whose body goes to `writer` with `userdata`:
    // the certificate checks, the time limits, libcurl's error text. Every other option is
    // cleared. An answer whose status is outside 2xx never reaches `writer`.
    void prepare(CURL* handle, std::string url, curl_write_callback writer, void* userdata);
    // Performs the prepared transfer on `handle`.
    Result perform(CURL* handle);
    // The address of the transfer prepared last.
    const std::string& url() const { return url_; }

    // Why the last transfer failed ("HTTP 404", libcurl's text); empty when its body's callback
    // stopped it. The caller may give its own reason.
    std::string failureReason;

private:
    static std::size_t write_body(char* data, std::size_t size, std::size_t count, void* self);

    TransferOptions options_;
    std::string url_;
    curl_write_callback bodyWriter_ = nullptr;
    void* bodyData_ = nullptr;
    CURL* activeHandle_ = nullptr;
    bool statusChecked_ = false;
    char error_[CURL_ERROR_SIZE] = {};
};

std::string format_speed(double bytesPerSecond);
// Percent-encodes every byte but ASCII letters, digits and "-._~".
std::string percent_encode(std::string_view bytes);
// base + percent-encoded `path` (backslashes turned into "/") + ".bz2", with "/" kept. A path too
// long for the wire is cut after its warning.
std::string file_url(const std::string& base, std::string_view path, ProblemReporter& problems = shown_boxes());
