// HTTP transfers: the transfer itself, speed texts, percent-encoding and addresses.

#include "Units/Transfer.h"

#include "Units/file_utils.h"

#include "platform/core/Exception.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <strings.h>

namespace {

std::string printf_text(const char* format, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// False for an HTTP answer whose final status is outside 2xx; `status` receives the status.
bool status_is_success(CURL* handle, long& status)
{
    status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    const char* scheme = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_SCHEME, &scheme) != CURLE_OK || !scheme ||
        strncasecmp(scheme, "http", 4) != 0)
        return true;
    return status == 0 || (status >= 200 && status <= 299);  // 0: no answer at all
}

}  // namespace

// Every body passes here first: an error page never reaches the body's callback (the manifest
// reader or the decoder), and the callback can change per transfer while the options stay.
std::size_t Transfer::write_body(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& transfer = *static_cast<Transfer*>(self);
    if (!transfer.statusChecked_) {
        transfer.statusChecked_ = true;
        long status;
        if (!status_is_success(transfer.activeHandle_, status))
            return 0;
    }
    return transfer.bodyWriter_(data, size, count, transfer.bodyData_);
}

void Transfer::prepare(CURL* handle, std::string url, curl_write_callback writer, void* userdata)
{
    curl_easy_reset(handle);
    url_ = std::move(url);
    bodyWriter_ = writer;
    bodyData_ = userdata;
    curl_easy_setopt(handle, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &write_body);
    if (!options_.caBundle.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, options_.caBundle.c_str());
    if (options_.skipPeerCheck)
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
    if (options_.skipHostCheck)
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options_.connectTimeout.count()));
    // "No byte for that long" as libcurl measures it: under one byte a second for the whole time.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.stallTimeout.count()));
}

Transfer::Result Transfer::perform(CURL* handle)
{
    activeHandle_ = handle;
    statusChecked_ = false;
    error_[0] = '\0';
    failureReason.clear();
    const CURLcode result = curl_easy_perform(handle);
    activeHandle_ = nullptr;
    long status;
    if (!status_is_success(handle, status)) {
        failureReason = "HTTP " + std::to_string(status);
        return Result::failed;
    }
    if (result == CURLE_OK)
        return Result::ok;
    if (result == CURLE_WRITE_ERROR)
        return Result::stoppedByBody;
    failureReason = error_[0] != '\0' ? error_ : curl_easy_strerror(result);
    return Result::failed;
}

std::string format_speed(double v)
{
    if (v < 1000)
        return printf_text("%.0f B/s", v);
    if (v < 1000000)
        return printf_text("%.0f KB/s", v * 0.001);
    return printf_text("%.1f MB/s", v * 0.000001);
}

std::string percent_encode(std::string_view bytes)
{
    // libcurl's escaping: every byte but ASCII letters, digits and "-._~" becomes %XX.
    char* escaped = curl_easy_escape(nullptr, bytes.data(), static_cast<int>(bytes.size()));
    PLATFORM_CHECK(escaped != nullptr);
    std::string out(escaped);
    curl_free(escaped);
    return out;
}

std::string file_url(const std::string& base, std::string_view path, ProblemReporter& problems)
{
    std::string slashed(path);
    for (char& c : slashed)
        if (c == '\\')
            c = '/';
    // Folder separators stay readable in the address.
    const std::string encoded = base + percent_encode(to_utf8(slashed, problems)) + ".bz2";
    std::string out;
    out.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded.compare(i, 3, "%2F") == 0) {
            out += '/';
            i += 2;
        } else {
            out += encoded[i];
        }
    }
    return out;
}
