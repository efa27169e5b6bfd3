#pragma once
// TStringList and TMemoryStream: the small containers the engine and the window share.
// Text is UTF-8 throughout (the role the ANSI code page plays elsewhere).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class TMemoryStream {
public:
    void Write(const void* data, std::size_t size);
    // Reads up to `size` bytes from the position; returns how many were read.
    std::size_t Read(void* data, std::size_t size);
    void Seek(std::size_t position) { position_ = position < bytes_.size() ? position : bytes_.size(); }
    std::size_t Position() const { return position_; }
    std::int64_t Size() const { return static_cast<std::int64_t>(bytes_.size()); }
    const char* Memory() const { return bytes_.data(); }
    const std::vector<char>& Bytes() const { return bytes_; }
    void Clear()
    {
        bytes_.clear();
        position_ = 0;
    }

private:
    std::vector<char> bytes_;
    std::size_t position_ = 0;
};

class TStringList {
public:
    TStringList() = default;
    TStringList(std::initializer_list<std::string> lines) : lines_(lines) {}

    void Add(std::string line) { lines_.push_back(std::move(line)); }
    void Clear() { lines_.clear(); }
    int Count() const { return static_cast<int>(lines_.size()); }
    const std::string& operator[](int index) const { return lines_.at(static_cast<std::size_t>(index)); }
    std::string& operator[](int index) { return lines_.at(static_cast<std::size_t>(index)); }
    // Entry `index`, or an empty text where the list has none.
    std::string Get(int index) const;
    void Set(int index, std::string line);
    const std::vector<std::string>& Lines() const { return lines_; }

    // Splits the stream's remaining bytes into lines at CR LF, LF or CR. A UTF-8 byte-order mark
    // is skipped; a UTF-16 one (either order) makes the bytes be read as UTF-16.
    void LoadFromStream(TMemoryStream& stream);
    // Every line followed by `lineBreak`, the last one included.
    std::string Text(const std::string& lineBreak = "\n") const;

private:
    std::vector<std::string> lines_;
};

}  // namespace platform
