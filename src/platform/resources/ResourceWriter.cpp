// The writer of resource bundles: the build step and the admin tools (native only).

#include "platform/resources/ResourceBundle.h"

#include "platform/core/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Must match the reader's kMagic byte for byte, or the reader will not recognise written bundles.
constexpr char kMagic[8] = {'V', 'M', 'R', 'S', 'R', 'C', '0', '1'};
constexpr std::uint64_t kTrailerSize = 32;
// A sane bound on the table the reader is willing to hold; real ones are a few hundred bytes.
constexpr std::uint64_t kMaxTableSize = 16u << 20;

// Little-endian, mirroring the reader's Get16, Get32 and Get64.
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

std::string Describe(const std::string& file)
{
    return "\"" + file + "\"";
}

std::string ErrnoText()
{
    // Must be called before any call that may change errno; the fail paths in Save therefore take
    // the text first.
    return std::strerror(errno);
}

}  // namespace

// ---- writing ---------------------------------------------------------------------------------

ResourceWriter::ResourceWriter(const std::string& file)
{
    ResourceBundle bundle(file);
    if (!bundle.Opened())
        throw ResourceError("cannot open " + Describe(file) + ": " + ErrnoText());
    struct stat st {};
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw ResourceError(Describe(file) + " is not a regular file");
    // Keeps the permission bits, including setuid, setgid and sticky, for Save to restore.
    mode_ = st.st_mode & 07777;
    // A damaged bundle leaves BundleStart() at the file size, which would copy the old bundle into
    // executable_, so such files are refused.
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
    // The executable proper ends where the bundle starts, or at the file size when there is no
    // bundle.
    const std::uint64_t size = bundle.BundleStart();
    executable_.resize(static_cast<std::size_t>(size));
    const TReadOnlyFile in(file);
    // An empty executable proper skips the read.
    if (!in.IsOpen() || (size != 0 && !in.ReadAt(0, executable_.data(), executable_.size())))
        throw ResourceError("cannot read " + Describe(file));
}

void ResourceWriter::Set(ResourceType type, const ResourceKey& key, std::string data)
{
    // A name must fit the u16 length field. An empty name is refused because a name length of 0 is
    // how the table marks an id key.
    if (!key.IsId() && (key.Name().empty() || key.Name().size() > 0xFFFF))
        throw ResourceError("a resource name must have 1 to 65535 bytes");
    // Replacing in place keeps the resource's position, and so its place in the built bundle.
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
    // Removes only the first match; Set never stores two resources with the same type and key.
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
    // With no resources, no trailer is written, so the reader sees a file without a bundle.
    if (resources_.empty())
        return executable_;
    std::string out = executable_;
    std::string table;
    // Data offsets count from the bundle's first byte; the data is stored in resource order and
    // the table follows it.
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
    // The same bound the reader enforces; a larger table would be rejected on reading.
    if (table.size() > kMaxTableSize)
        throw ResourceError("too many resources for one bundle");
    out += table;
    std::string trailer;
    // Bundle size is data plus table plus trailer. For two id resources of 40 and 60 bytes, the
    // table is 48 bytes, the table offset is 100 and the bundle size is 180.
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
    // mkstemp replaces the X's; putting the file in the same folder keeps the rename on one file
    // system.
    std::string temp = file + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        throw ResourceError("cannot create a temporary file next to " + Describe(file) + ": " + ErrnoText());
    // Captures errno, closes and deletes the temporary file, then throws; it never returns.
    auto fail = [&](const std::string& what) {
        std::string reason = ErrnoText();
        close(fd);
        unlink(temp.c_str());
        throw ResourceError(what + " " + Describe(temp) + ": " + reason);
    };
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    // write may take fewer bytes than asked, so the loop continues, and calls interrupted by a
    // signal are retried.
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 is treated as a failure so the loop cannot spin forever.
        if (n <= 0)
            fail("cannot write");
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // mkstemp creates the file with owner-only permissions, so the original mode is applied here.
    if (fchmod(fd, static_cast<mode_t>(mode_)) != 0)
        fail("cannot set the mode of");
    // Flushed before the rename so the new name never points at data that is not yet on disk.
    if (fsync(fd) != 0)
        fail("cannot flush");
    // Not routed through fail, because the descriptor is already released and fail would close it
    // again.
    if (close(fd) != 0) {
        std::string reason = ErrnoText();
        unlink(temp.c_str());
        throw ResourceError("cannot write " + Describe(temp) + ": " + reason);
    }
    // rename replaces the target in one step; a process still running the old file keeps its open
    // copy.
    if (rename(temp.c_str(), file.c_str()) != 0) {
        std::string reason = ErrnoText();
        unlink(temp.c_str());
        throw ResourceError("cannot replace " + Describe(file) + ": " + reason);
    }
}

}  // namespace platform
