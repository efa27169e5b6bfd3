/*
 * Reads a resource bundle appended to the end of a file. The constructor opens the file, then
 * ReadTable parses the fixed 32-byte trailer and checks its sizes against the file. It then parses
 * the table of entry headers and names into entries_, keeping all of them or none. Find searches
 * linearly for the first entry matching type and key, and Read fetches that entry's bytes relative
 * to bundleStart_. ResourceKey holds either a 32-bit id or a name compared without regard to ASCII
 * case. FindResource and LoadStr open and parse the file anew on every call.
 */
#include "platform/resources/ResourceBundle.h"

#include "platform/core/Files.h"
#include "platform/core/Process.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// These bytes fill the last 8 bytes of the trailer, and the writer appends the same ones.
constexpr char kMagic[8] = {'V', 'M', 'R', 'S', 'R', 'C', '0', '1'};
// Trailer layout: bundle size (u64), table offset (u64), entry count (u32), table size (u32), then
// the 8 magic bytes.
constexpr std::uint64_t kTrailerSize = 32;
// Entry header layout: type (u16), name length (u16), id (u32), data offset (u64), data size
// (u64); the name bytes, if any, follow the header.
constexpr std::uint64_t kEntryHeaderSize = 24;
// A sane bound on the table the reader is willing to hold; real ones are a few hundred bytes.
constexpr std::uint64_t kMaxTableSize = 16u << 20;

std::uint16_t Get16(const unsigned char* p)
{
    // Little-endian: the first byte is the low-order one.
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t Get32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t Get64(const unsigned char* p)
{
    return static_cast<std::uint64_t>(Get32(p)) | static_cast<std::uint64_t>(Get32(p + 4)) << 32;
}

char LowerAscii(char c)
{
    // Only ASCII letters are folded; other bytes, including those of UTF-8 names, must match
    // exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// ---- keys ------------------------------------------------------------------------------------

ResourceKey::ResourceKey(std::string name) : name_(std::move(name))
{}

std::uint32_t ResourceKey::CheckedId(long long id)
{
    // Ids must fit in 32 bits; a negative id or one above 4294967295 raises std::invalid_argument.
    if (id < 0 || id > 0xFFFFFFFFLL)
        throw std::invalid_argument("resource id out of range: " + std::to_string(id));
    return static_cast<std::uint32_t>(id);
}

ResourceKey ResourceKey::Parse(const std::string& text)
{
    // Allowing at most 10 digits keeps strtoull from overflowing. "4294967296" passes this test
    // but fails the range check below, so it becomes a name; "007" becomes id 7.
    bool digits = !text.empty() && text.size() <= 10 &&
                  std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) {
        unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
        if (value <= 0xFFFFFFFFull)
            return ResourceKey(static_cast<std::uint32_t>(value));
    }
    return ResourceKey(text);
}

bool ResourceKey::Matches(const ResourceKey& other) const
{
    if (isId_ != other.isId_)
        return false;
    if (isId_)
        return id_ == other.id_;
    // An empty name matches nothing, not even another empty name.
    if (name_.empty() || name_.size() != other.name_.size())
        return false;
    for (std::size_t i = 0; i < name_.size(); ++i)
        if (LowerAscii(name_[i]) != LowerAscii(other.name_[i]))
            return false;
    return true;
}

std::string ResourceKey::ToString() const
{
    return isId_ ? std::to_string(id_) : name_;
}

// ---- reading ---------------------------------------------------------------------------------

ResourceBundle::ResourceBundle(const std::string& file)
    : file_(std::make_unique<TReadOnlyFile>(file == kSelfExecutable ? SelfExecutableFile() : file))
{
    // A file that is not regular gets no entries, and both size and bundle start stay 0.
    if (!file_->IsRegular())
        return;
    fileSize_ = file_->Size();
    // Until a valid trailer says otherwise, the whole file counts as the executable proper.
    bundleStart_ = fileSize_;
    ReadTable();
    // ReadTable may have moved bundleStart_ before failing a later check, so it is reset here.
    if (!valid_) {
        entries_.clear();
        bundleStart_ = fileSize_;
    }
}

ResourceBundle::~ResourceBundle() = default;

bool ResourceBundle::Opened() const
{
    return file_->IsOpen();
}

void ResourceBundle::ReadTable()
{
    if (fileSize_ < kTrailerSize)
        return;
    unsigned char trailer[kTrailerSize];
    if (!file_->ReadAt(fileSize_ - kTrailerSize, trailer, sizeof trailer))
        return;
    if (std::memcmp(trailer + 24, kMagic, sizeof kMagic) != 0)
        return;
    // Set before the size checks, so HasTrailer() is true for a damaged bundle; the writer relies
    // on this to refuse such files.
    hasTrailer_ = true;

    const std::uint64_t bundleSize = Get64(trailer);
    const std::uint64_t tableOffset = Get64(trailer + 8);
    const std::uint32_t count = Get32(trailer + 16);
    const std::uint32_t tableSize = Get32(trailer + 20);
    // Every check is written so that no sum can wrap around.
    if (bundleSize < kTrailerSize || bundleSize > fileSize_)
        return;
    // The table must end exactly where the trailer begins. With bundleSize 132, tableOffset 52 and
    // tableSize 48: 132 − 32 = 100, and 100 − 52 = 48, so the check passes.
    const std::uint64_t beforeTrailer = bundleSize - kTrailerSize;
    if (tableOffset > beforeTrailer || beforeTrailer - tableOffset != tableSize)
        return;
    // Each entry takes at least 24 bytes, so a 48-byte table can hold at most 2 entries.
    if (tableSize > kMaxTableSize || count > tableSize / kEntryHeaderSize)
        return;
    // This cannot go below 0 because bundleSize was checked against fileSize_.
    bundleStart_ = fileSize_ - bundleSize;

    std::vector<unsigned char> table(tableSize);
    if (tableSize && !file_->ReadAt(bundleStart_ + tableOffset, table.data(), table.size()))
        return;

    std::vector<Entry> entries;
    entries.reserve(count);
    std::size_t pos = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // pos never exceeds the table size, so this unsigned subtraction cannot wrap.
        if (table.size() - pos < kEntryHeaderSize)
            return;
        const unsigned char* p = table.data() + pos;
        const auto type = static_cast<ResourceType>(Get16(p));
        const std::uint16_t nameLength = Get16(p + 2);
        const std::uint32_t id = Get32(p + 4);
        const std::uint64_t offset = Get64(p + 8);
        const std::uint64_t size = Get64(p + 16);
        pos += kEntryHeaderSize;
        if (table.size() - pos < nameLength)
            return;
        // The data area is everything before the table.
        if (offset > tableOffset || size > tableOffset - offset)
            return;
        // A name length of 0 marks an id key; for named entries the id field is ignored.
        if (nameLength == 0)
            entries.push_back({type, ResourceKey(id), offset, size});
        else
            entries.push_back({type,
                               ResourceKey(std::string(reinterpret_cast<const char*>(table.data() + pos), nameLength)),
                               offset, size});
        pos += nameLength;
    }
    // Leftover bytes after the last entry make the whole table invalid.
    if (pos != table.size())
        return;
    // Entries are published only after every check has passed.
    entries_ = std::move(entries);
    valid_ = true;
}

const ResourceBundle::Entry* ResourceBundle::Find(ResourceType type, const ResourceKey& key) const
{
    // A linear scan where the first match wins; a later duplicate of the same type and key is
    // never returned.
    for (const Entry& e : entries_)
        if (e.type == type && e.key.Matches(key))
            return &e;
    return nullptr;
}

std::optional<std::string> ResourceBundle::Read(const Entry& entry) const
{
    // The size is bounded by the file before the string is allocated.
    if (!valid_ || entry.size > fileSize_)
        return std::nullopt;
    std::string data(static_cast<std::size_t>(entry.size), '\0');
    // Offsets are relative to the bundle; if the file no longer holds the bytes, the read fails
    // and nothing is returned.
    if (!data.empty() && !file_->ReadAt(bundleStart_ + entry.offset, data.data(), data.size()))
        return std::nullopt;
    return data;
}

std::optional<std::string> FindResource(ResourceType type, const ResourceKey& key, const std::string& file)
{
    ResourceBundle bundle(file);
    const ResourceBundle::Entry* entry = bundle.Find(type, key);
    if (!entry)
        return std::nullopt;
    return bundle.Read(*entry);
}

std::string LoadStr(std::uint32_t id, const std::string& file)
{
    // A missing string and an empty string both come back as "".
    return FindResource(ResourceType::String, ResourceKey(id), file).value_or(std::string());
}

}  // namespace platform
