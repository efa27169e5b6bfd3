// HTTP transfers: the manifest's two callbacks, speed texts, percent-encoding and addresses.

#include "Units/DownloaderThread.h"

#include "platform/core/Clock.h"
#include "platform/core/Exception.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

std::string printf_text(const char* format, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

} // namespace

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
    run.manifestStream.Write(data, n);
    const std::int64_t s = run.manifestStream.Size();

    char text[96];
    std::snprintf(text, sizeof text, "%.1lf MB of %.1f MB", static_cast<double>(s) * 0.000001,
                  static_cast<double>(run.settings.totalBar->Max()) * 0.000001);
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
