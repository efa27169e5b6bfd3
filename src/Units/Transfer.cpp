// HTTP transfers: the manifest's two callbacks, speed texts, percent-encoding and addresses.

#include "Units/DownloaderThread.h"

#include "platform/core/Clock.h"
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
    if (curl_easy_getinfo(handle, CURLINFO_SCHEME, &scheme) != CURLE_OK || !scheme || strncasecmp(scheme, "http", 4) != 0)
        return true;
    return status == 0 || (status >= 200 && status <= 299);  // 0: no answer at all
}

// Every body passes here first: an error page never reaches the body's callback (the manifest
// reader or the decoder), and the callback can change per transfer while the options stay.
std::size_t write_body(char* data, std::size_t size, std::size_t count, void* userdata)
{
    auto& run = *static_cast<TDownloaderThread*>(userdata);
    if (!run.statusChecked) {
        run.statusChecked = true;
        long status;
        if (!status_is_success(run.activeHandle, status))
            return 0;
    }
    return run.bodyWriter(data, size, count, userdata);
}

} // namespace

void prepare_transfer(TDownloaderThread& run, CURL* handle, curl_write_callback writer)
{
    curl_easy_reset(handle);
    run.bodyWriter = writer;
    curl_easy_setopt(handle, CURLOPT_URL, run.url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &run);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &write_body);
    run.apply_certificate_checks(handle);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, run.transferError);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(run.settings.connectTimeout.count()));
    // "No byte for that long" as libcurl measures it: under one byte a second for the whole time.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(run.settings.stallTimeout.count()));
}

bool perform_transfer(TDownloaderThread& run, CURL* handle)
{
    run.activeHandle = handle;
    run.statusChecked = false;
    run.transferError[0] = '\0';
    run.failureReason.clear();
    // What the decoder keeps of an answer belongs to this answer only.
    run.lastBzStatus = BZ_OK;
    run.serverMessage.clear();
    const CURLcode result = curl_easy_perform(handle);
    run.activeHandle = nullptr;
    long status;
    if (!status_is_success(handle, status)) {
        run.failureReason = "HTTP " + std::to_string(status);
        return false;
    }
    if (result == CURLE_OK)
        return true;
    if (result == CURLE_WRITE_ERROR) {
        // The body's callback stopped the transfer: it has shown why, or kept the server's text.
        if (run.lastBzStatus == BZ_DATA_ERROR_MAGIC)
            run.failureReason = run.serverMessage;
        return false;
    }
    run.failureReason = run.transferError[0] != '\0' ? run.transferError : curl_easy_strerror(result);
    return false;
}

std::size_t read_length_header(char* buffer, std::size_t size, std::size_t count, void* userdata)
{
    auto& run = *static_cast<TDownloaderThread*>(userdata);
    const std::size_t n = size * count;
    const std::string_view line(buffer, n);
    // Only this spelling counts: HTTP/2 servers send the name in lower case, and such an answer
    // simply keeps the bars' earlier maximum.
    const auto at = line.find("Content-Length:");
    if (at != std::string_view::npos) {
        const std::string value(line.substr(line.find(':', at) + 1));
        long long length = 0;
        if (std::sscanf(value.c_str(), "%lld", &length) == 1) {
            run.set_file_position(0);
            run.set_file_max(length);
            run.set_total_position(0);
            run.set_total_max(length);
            run.push_notice();
        }
    }
    return n;
}

std::size_t write_manifest_chunk(char* data, std::size_t size, std::size_t count, void* userdata)
{
    auto& run = *static_cast<TDownloaderThread*>(userdata);
    const std::size_t n = size * count;
    if (run.manifestStream.Size() + static_cast<std::int64_t>(n) > run.settings.manifestLimit) {
        run.manifestTooLarge = true;
        return 0;
    }
    run.manifestStream.Write(data, n);
    const std::int64_t s = run.manifestStream.Size();

    char text[96];
    std::snprintf(text, sizeof text, "%.1lf MB of %.1f MB", static_cast<double>(s) * 0.000001,
                  static_cast<double>(run.view.total_max()) * 0.000001);
    run.set_progress_text(text);
    run.set_file_position(s);
    run.set_total_position(s);

    // The mean rate since the transfer began, recomputed for every chunk.
    run.now = platform::PerformanceCounter();
    const double seconds = static_cast<double>(run.now - run.lastSample) / static_cast<double>(run.frequency);
    const double rate = static_cast<double>(s) / seconds;
    if (std::isfinite(rate))
        run.set_speed_text(format_speed(rate));
    run.push_notice();
    return n;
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

std::string file_url(const std::string& base, std::string_view path)
{
    std::string slashed(path);
    for (char& c : slashed)
        if (c == '\\')
            c = '/';
    // Folder separators stay readable in the address.
    const std::string encoded = base + percent_encode(to_utf8(slashed)) + ".bz2";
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
