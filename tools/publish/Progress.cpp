/*
 * Formats byte counts and writes the publisher's stderr lines under one mutex, so lines from
 * different threads never mix. Progress counts one unit per file plus its bytes. begin sets the
 * totals, advance and file_done add to what is done, and report_locked prints only when the whole
 * percent rises.
 */
#include "Progress.h"

#include <algorithm>
#include <cstdio>

namespace publish {

std::string format_bytes(std::uint64_t bytes)
{
    static const char* const units[] = {"bytes", "kB", "MB", "GB", "TB"};
    if (bytes < 1000)
        return std::to_string(bytes) + " bytes";
    double value = static_cast<double>(bytes);
    int unit = 0;
    // Division by 1000 continues up to TB, and larger amounts stay in TB. For example, 1234567
    // bytes becomes 1.234567 and then "1.2 MB".
    while (value >= 1000 && unit < 4) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

void Reporter::note(const std::string& text)
{
    std::lock_guard lock(mutex_);
    out_ << "publish: " << text << '\n' << std::flush;
}

void Reporter::warning(const std::string& text)
{
    std::lock_guard lock(mutex_);
    out_ << "publish: warning: " << text << '\n' << std::flush;
}

void Reporter::begin(std::uint64_t files, std::uint64_t bytes)
{
    std::lock_guard lock(mutex_);
    totalFiles_ = files;
    totalBytes_ = bytes;
    doneFiles_ = doneBytes_ = 0;
    // Starting at -1 lets the 0 % line print at once.
    shownPercent_ = -1;
    report_locked();
}

void Reporter::advance(std::uint64_t bytes)
{
    std::lock_guard lock(mutex_);
    doneBytes_ += bytes;
    report_locked();
}

void Reporter::file_done()
{
    std::lock_guard lock(mutex_);
    ++doneFiles_;
    report_locked();
}

// One line per whole percent at most, so a hundred thousand files still make about a
// hundred lines.
void Reporter::report_locked()
{
    std::uint64_t total = totalFiles_ + totalBytes_;
    std::uint64_t done = doneFiles_ + doneBytes_;
    // With 2 files and 998 bytes the total is 1000, so 500 bytes read gives 50 %. An empty total
    // counts as 100 %, and the result is capped at 100.
    int percent = total == 0 ? 100 : static_cast<int>(std::min<std::uint64_t>(100, done * 100 / total));
    if (percent <= shownPercent_)
        return;
    shownPercent_ = percent;
    out_ << "publish: " << percent << "% (" << doneFiles_ << " of " << totalFiles_ << " files, "
         << format_bytes(doneBytes_) << " of " << format_bytes(totalBytes_) << ")\n"
         << std::flush;
}

}  // namespace publish
