#include "platform/resources/ResourceBundle.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr char kMagic[8] = {'V', 'M', 'R', 'S', 'R', 'C', '0', '1'};
constexpr std::uint64_t kTrailerSize = 32;
constexpr std::uint64_t kEntryHeaderSize = 24;
// A sane bound on the table the reader is willing to hold; real ones are a few hundred bytes.
constexpr std::uint64_t kMaxTableSize = 16u << 20;

std::uint16_t Get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t Get32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t Get64(const unsigned char* p)
{
    return static_cast<std::uint64_t>(Get32(p)) | static_cast<std::uint64_t>(Get32(p + 4)) << 32;
}

void Put16(std::string& out, std::uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void Put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Put64(std::string& out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Reads exactly `size` bytes at `offset`; false on any error or a short file.
bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t size)
{
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        ssize_t n = pread(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string Describe(const std::string& file) { return "\"" + file + "\""; }

std::string ErrnoText() { return std::strerror(errno); }

} // namespace

// ---- keys ------------------------------------------------------------------------------------

ResourceKey::ResourceKey(std::string name) : name_(std::move(name)) {}

std::uint32_t ResourceKey::CheckedId(long long id)
{
    if (id < 0 || id > 0xFFFFFFFFLL)
        throw std::invalid_argument("resource id out of range: " + std::to_string(id));
    return static_cast<std::uint32_t>(id);
}

ResourceKey ResourceKey::Parse(const std::string& text)
{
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
    if (name_.empty() || name_.size() != other.name_.size())
        return false;
    for (std::size_t i = 0; i < name_.size(); ++i)
        if (LowerAscii(name_[i]) != LowerAscii(other.name_[i]))
            return false;
    return true;
}

std::string ResourceKey::ToString() const { return isId_ ? std::to_string(id_) : name_; }

// ---- reading ---------------------------------------------------------------------------------

ResourceBundle::ResourceBundle(const std::string& file)
{
    fd_ = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    fileSize_ = static_cast<std::uint64_t>(st.st_size);
    bundleStart_ = fileSize_;
    ReadTable();
    if (!valid_) {
        entries_.clear();
        bundleStart_ = fileSize_;
    }
}

ResourceBundle::~ResourceBundle()
{
    if (fd_ >= 0)
        close(fd_);
}

void ResourceBundle::ReadTable()
{
    if (fileSize_ < kTrailerSize)
        return;
    unsigned char trailer[kTrailerSize];
    if (!ReadAt(fd_, fileSize_ - kTrailerSize, trailer, sizeof trailer))
        return;
    if (std::memcmp(trailer + 24, kMagic, sizeof kMagic) != 0)
        return;
    hasTrailer_ = true;

    const std::uint64_t bundleSize = Get64(trailer);
    const std::uint64_t tableOffset = Get64(trailer + 8);
    const std::uint32_t count = Get32(trailer + 16);
    const std::uint32_t tableSize = Get32(trailer + 20);
    // Every check is written so that no sum can wrap around.
    if (bundleSize < kTrailerSize || bundleSize > fileSize_)
        return;
    const std::uint64_t beforeTrailer = bundleSize - kTrailerSize;
    if (tableOffset > beforeTrailer || beforeTrailer - tableOffset != tableSize)
        return;
    if (tableSize > kMaxTableSize || count > tableSize / kEntryHeaderSize)
        return;
    bundleStart_ = fileSize_ - bundleSize;

    std::vector<unsigned char> table(tableSize);
    if (tableSize && !ReadAt(fd_, bundleStart_ + tableOffset, table.data(), table.size()))
        return;

    std::vector<Entry> entries;
    entries.reserve(count);
    std::size_t pos = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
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
        if (nameLength == 0)
            entries.push_back({type, ResourceKey(id), offset, size});
        else
            entries.push_back({type, ResourceKey(std::string(reinterpret_cast<const char*>(table.data() + pos), nameLength)),
                               offset, size});
        pos += nameLength;
    }
    if (pos != table.size())
        return;
    entries_ = std::move(entries);
    valid_ = true;
}

const ResourceBundle::Entry* ResourceBundle::Find(ResourceType type, const ResourceKey& key) const
{
    for (const Entry& e : entries_)
        if (e.type == type && e.key.Matches(key))
            return &e;
    return nullptr;
}

std::optional<std::string> ResourceBundle::Read(const Entry& entry) const
{
    if (!valid_ || entry.size > fileSize_)
        return std::nullopt;
    std::string data(static_cast<std::size_t>(entry.size), '\0');
    if (!data.empty() && !ReadAt(fd_, bundleStart_ + entry.offset, data.data(), data.size()))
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
    return FindResource(ResourceType::String, ResourceKey(id), file).value_or(std::string());
}

// ---- writing ---------------------------------------------------------------------------------

ResourceWriter::ResourceWriter(const std::string& file)
{
    ResourceBundle bundle(file);
    if (!bundle.Opened())
        throw ResourceError("cannot open " + Describe(file) + ": " + ErrnoText());
    struct stat st {};
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw ResourceError(Describe(file) + " is not a regular file");
    mode_ = st.st_mode & 07777;
    if (bundle.HasTrailer() && !bundle.Valid())
        throw ResourceError(Describe(file) + " ends with a damaged resource bundle; rebuild it");

    for (const auto& entry : bundle.Entries()) {
        // The reader takes the first of two entries with one key; keep the same one.
        if (Get(entry.type, entry.key))
            continue;
        auto data = bundle.Read(entry);
        if (!data)
            throw ResourceError("cannot read resource " + entry.key.ToString() + " of " + Describe(file));
        Set(entry.type, entry.key, std::move(*data));
    }
    const std::uint64_t size = bundle.BundleStart();
    executable_.resize(static_cast<std::size_t>(size));
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && (size == 0 || ReadAt(fd, 0, executable_.data(), executable_.size()));
    if (fd >= 0)
        close(fd);
    if (!ok)
        throw ResourceError("cannot read " + Describe(file));
}

void ResourceWriter::Set(ResourceType type, const ResourceKey& key, std::string data)
{
    if (!key.IsId() && (key.Name().empty() || key.Name().size() > 0xFFFF))
        throw ResourceError("a resource name must have 1 to 65535 bytes");
    for (Resource& r : resources_) {
        if (r.type == type && r.key.Matches(key)) {
            r.data = std::move(data);
            return;
        }
    }
    resources_.push_back({type, key, std::move(data)});
}

bool ResourceWriter::Remove(ResourceType type, const ResourceKey& key)
{
    auto it = std::find_if(resources_.begin(), resources_.end(),
                           [&](const Resource& r) { return r.type == type && r.key.Matches(key); });
    if (it == resources_.end())
        return false;
    resources_.erase(it);
    return true;
}

void ResourceWriter::RemoveAll(ResourceType type)
{
    std::erase_if(resources_, [&](const Resource& r) { return r.type == type; });
}

const std::string* ResourceWriter::Get(ResourceType type, const ResourceKey& key) const
{
    for (const Resource& r : resources_)
        if (r.type == type && r.key.Matches(key))
            return &r.data;
    return nullptr;
}

std::string ResourceWriter::Build() const
{
    if (resources_.empty())
        return executable_;
    std::string out = executable_;
    std::string table;
    std::uint64_t offset = 0;
    for (const Resource& r : resources_) {
        Put16(table, static_cast<std::uint16_t>(r.type));
        Put16(table, static_cast<std::uint16_t>(r.key.IsId() ? 0 : r.key.Name().size()));
        Put32(table, r.key.IsId() ? r.key.Id() : 0);
        Put64(table, offset);
        Put64(table, r.data.size());
        if (!r.key.IsId())
            table += r.key.Name();
        out += r.data;
        offset += r.data.size();
    }
    if (table.size() > kMaxTableSize)
        throw ResourceError("too many resources for one bundle");
    out += table;
    std::string trailer;
    Put64(trailer, offset + table.size() + kTrailerSize);
    Put64(trailer, offset);
    Put32(trailer, static_cast<std::uint32_t>(resources_.size()));
    Put32(trailer, static_cast<std::uint32_t>(table.size()));
    trailer.append(kMagic, sizeof kMagic);
    return out + trailer;
}

void ResourceWriter::Save(const std::string& file) const
{
    const std::string bytes = Build();
    std::string temp = file + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        throw ResourceError("cannot create a temporary file next to " + Describe(file) + ": " + ErrnoText());
    auto fail = [&](const std::string& what) {
        std::string reason = ErrnoText();
        close(fd);
        unlink(temp.c_str());
        throw ResourceError(what + " " + Describe(temp) + ": " + reason);
    };
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("cannot write");
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (fchmod(fd, static_cast<mode_t>(mode_)) != 0)
        fail("cannot set the mode of");
    if (fsync(fd) != 0)
        fail("cannot flush");
    if (close(fd) != 0) {
        std::string reason = ErrnoText();
        unlink(temp.c_str());
        throw ResourceError("cannot write " + Describe(temp) + ": " + reason);
    }
    if (rename(temp.c_str(), file.c_str()) != 0) {
        std::string reason = ErrnoText();
        unlink(temp.c_str());
        throw ResourceError("cannot replace " + Describe(file) + ": " + reason);
    }
}

} // namespace platform
