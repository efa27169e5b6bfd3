#pragma once
// Resources of an executable: a bundle appended to the executable file after the build (the
// data, a table of entries, a fixed trailer; docs/resources.md gives the layout). The running
// launcher reads its own bundle through /proc/self/exe, which still names the right file after
// a self-update has renamed or replaced it; tools and tests read any file they name.
//
// A file without a bundle, or with a truncated or damaged one, simply has no resources: the
// reader checks every offset and size against the file before it reads, so no outside bytes
// can make it read past the file or the bundle.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class TReadOnlyFile;

// Where resources come from unless a file is named: the running executable itself.
inline constexpr const char* kSelfExecutable = "/proc/self/exe";

enum class ResourceType : std::uint16_t {
    String = 6,   // one text of the string table, UTF-8, keyed by its id
    RCData = 10,  // raw bytes: settings block, image pack, font
};

// A resource's key: an integer id or a name. Names are compared without regard to ASCII
// letter case; an id never matches a name, and an empty name matches nothing stored.
class ResourceKey {
public:
    template <std::integral T>
    ResourceKey(T id) : id_(CheckedId(static_cast<long long>(id))),
                        isId_(true)
    {}
    ResourceKey(std::string name);
    ResourceKey(const char* name) : ResourceKey(std::string(name)) {}
    ResourceKey(std::nullptr_t) = delete;

    // Decimal digits only make an id ("64832"); anything else is a name.
    static ResourceKey Parse(const std::string& text);

    bool IsId() const { return isId_; }
    std::uint32_t Id() const { return id_; }
    const std::string& Name() const { return name_; }
    bool Matches(const ResourceKey& other) const;
    // "64832" or "NAME", for messages and listings.
    std::string ToString() const;

private:
    static std::uint32_t CheckedId(long long id);
    std::uint32_t id_ = 0;
    bool isId_ = false;
    std::string name_;
};

// The bytes of resource (type, key) in `file`, or nothing when the file has no such resource,
// no bundle, a damaged bundle, or cannot be read.
std::optional<std::string> FindResource(ResourceType type, const ResourceKey& key,
                                        const std::string& file = kSelfExecutable);

// Text `id` of the string table; empty when there is none.
std::string LoadStr(std::uint32_t id, const std::string& file = kSelfExecutable);

// One resource with its bytes, as the writer holds it.
struct Resource {
    ResourceType type;
    ResourceKey key;
    std::string data;
};

// A bundle's table as read from a file, with the file kept open to read resources from.
class ResourceBundle {
public:
    struct Entry {
        ResourceType type;
        ResourceKey key;
        std::uint64_t offset;  // from the start of the bundle
        std::uint64_t size;
    };

    // Opens `file` and reads its table. A file that cannot be opened, or whose bundle is
    // missing or damaged, gives a bundle without entries (Valid() tells which).
    explicit ResourceBundle(const std::string& file = kSelfExecutable);
    ~ResourceBundle();
    ResourceBundle(const ResourceBundle&) = delete;
    ResourceBundle& operator=(const ResourceBundle&) = delete;

    bool Opened() const;
    // The file ends with a bundle whose trailer and table are consistent.
    bool Valid() const { return valid_; }
    // The file ends with the bundle trailer's magic, whether or not the rest holds together.
    bool HasTrailer() const { return hasTrailer_; }
    // Where the executable proper ends: the bundle's first byte, or the file size when the
    // file has no valid bundle.
    std::uint64_t BundleStart() const { return bundleStart_; }
    const std::vector<Entry>& Entries() const { return entries_; }

    // The first entry of that type whose key matches, or null.
    const Entry* Find(ResourceType type, const ResourceKey& key) const;
    // Reads an entry's bytes; nothing when the file no longer holds them.
    std::optional<std::string> Read(const Entry& entry) const;

private:
    void ReadTable();

    std::unique_ptr<TReadOnlyFile> file_;
    std::uint64_t fileSize_ = 0;
    std::uint64_t bundleStart_ = 0;
    bool valid_ = false;
    bool hasTrailer_ = false;
    std::vector<Entry> entries_;
};

// Raised by the writer with a message that names the file.
class ResourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Rewrites the bundle of an executable: reads the file, splits off the bundle it has (keeping
// its resources), lets resources be added, replaced or removed, and writes the executable back
// with one new bundle.
class ResourceWriter {
public:
    // Raises ResourceError when the file cannot be read or ends with a damaged bundle, whose
    // end of the executable proper cannot be trusted.
    explicit ResourceWriter(const std::string& file);

    // Adds the resource, or replaces the bytes of the one with that type and key.
    void Set(ResourceType type, const ResourceKey& key, std::string data);
    // Removes the resource; false when there was none.
    bool Remove(ResourceType type, const ResourceKey& key);
    // Removes every resource of the type (a new string table replaces the old one whole).
    void RemoveAll(ResourceType type);
    const std::vector<Resource>& Resources() const { return resources_; }
    // The resource's bytes, or null.
    const std::string* Get(ResourceType type, const ResourceKey& key) const;

    // The executable proper followed by a bundle of the current resources (none: no bundle).
    std::string Build() const;
    // Writes Build() to `file` through a temporary file in the same folder and a rename, so
    // the file is never seen half-written and a running executable can be replaced. The new
    // file gets the permission bits of the file that was read. Raises ResourceError.
    void Save(const std::string& file) const;

private:
    std::string executable_;
    std::vector<Resource> resources_;
    unsigned mode_ = 0755;
};

}  // namespace platform
