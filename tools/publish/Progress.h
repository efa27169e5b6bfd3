#pragma once
// What the publisher tells the admin on stderr while it works. Compression runs on several
// threads, so every line goes out whole under one lock.

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

namespace publish {

// "1.2 MB": decimal units, as the launcher shows amounts.
std::string format_bytes(std::uint64_t bytes);

class Reporter {
public:
    explicit Reporter(std::ostream& out) : out_(out) {}

    void note(const std::string& text);
    void warning(const std::string& text);

    // Starts counting towards 100 %: every file counts its bytes plus one, so that a
    // folder of empty files still moves.
    void begin(std::uint64_t files, std::uint64_t bytes);
    // Bytes read from some file; called often, from any worker.
    void advance(std::uint64_t bytes);
    void file_done();

private:
    void report_locked();

    std::ostream& out_;
    std::mutex mutex_;
    std::uint64_t totalFiles_ = 0, totalBytes_ = 0;
    std::uint64_t doneFiles_ = 0, doneBytes_ = 0;
    int shownPercent_ = -1;
};

}  // namespace publish
