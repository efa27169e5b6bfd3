/*
 * Implements a growable byte buffer with a single read/write position, and a list of text lines.
 * LoadFromStream takes the bytes from the stream's position to its end and moves the position to
 * the end. It then turns those bytes into UTF-8 text according to any byte-order mark and splits
 * the text into lines. Text joins the lines again.
 */
#include "platform/core/StringList.h"

#include "platform/core/Utf.h"

#include <cstring>

namespace platform {

void TMemoryStream::Write(const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    // Appending at the end grows the buffer; a write inside it overwrites in place and extends the
    // buffer only by the part past the end.
    if (position_ == bytes_.size()) {
        bytes_.insert(bytes_.end(), p, p + size);
    } else {
        if (position_ + size > bytes_.size())
            bytes_.resize(position_ + size);
        std::memcpy(bytes_.data() + position_, p, size);
    }
    position_ += size;
}

std::size_t TMemoryStream::Read(void* data, std::size_t size)
{
    // Seek clamps the position and Write never leaves it beyond the end, so the subtraction cannot
    // wrap; at the end n is 0.
    std::size_t n = std::min(size, bytes_.size() - position_);
    if (n)
        std::memcpy(data, bytes_.data() + position_, n);
    position_ += n;
    return n;
}

std::string TStringList::Get(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return lines_[static_cast<std::size_t>(index)];
}

void TStringList::Set(int index, std::string line)
{
    if (index < 0)
        return;
    // Setting past the end pads with empty lines: Set(3, x) on a one-line list leaves four lines.
    if (index >= Count())
        lines_.resize(static_cast<std::size_t>(index) + 1);
    lines_[static_cast<std::size_t>(index)] = std::move(line);
}

namespace {

std::string Utf16BytesToUtf8(const unsigned char* p, std::size_t n, bool bigEndian)
{
    // An odd trailing byte is dropped, since only n / 2 units are read.
    std::u16string units(n / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(bigEndian ? (p[2 * i] << 8 | p[2 * i + 1]) : (p[2 * i + 1] << 8 | p[2 * i]));
    return Utf16ToUtf8(units);
}

}  // namespace

void TStringList::LoadFromStream(TMemoryStream& stream)
{
    lines_.clear();
    const auto* begin = reinterpret_cast<const unsigned char*>(stream.Memory()) + stream.Position();
    std::size_t n = static_cast<std::size_t>(stream.Size()) - stream.Position();
    stream.Seek(static_cast<std::size_t>(stream.Size()));

    std::string text;
    if (n >= 3 && begin[0] == 0xEF && begin[1] == 0xBB && begin[2] == 0xBF)
        text.assign(reinterpret_cast<const char*>(begin) + 3, n - 3);
    else if (n >= 2 && begin[0] == 0xFF && begin[1] == 0xFE)
        text = Utf16BytesToUtf8(begin + 2, n - 2, false);
    else if (n >= 2 && begin[0] == 0xFE && begin[1] == 0xFF)
        text = Utf16BytesToUtf8(begin + 2, n - 2, true);
    else
        text.assign(reinterpret_cast<const char*>(begin), n);

    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines_.emplace_back(text, start, i - start);
            // CR LF counts as one break, and a lone CR or LF each ends a line, so "a\r\rb" gives
            // "a", "", "b".
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    // Text that ends with a break adds no empty last line.
    if (start < text.size())
        lines_.emplace_back(text, start, text.size() - start);
}

std::string TStringList::Text(const std::string& lineBreak) const
{
    std::string out;
    for (const auto& line : lines_) {
        out += line;
        out += lineBreak;
    }
    return out;
}

}  // namespace platform
