#pragma once
// The entries of files.xml, made from the attributes of the root's children. A long manifest's
// entries are made on a second thread while the parser reads on: the parser only copies each
// child's attributes, which takes a fraction of the time making an entry does.

#include "Units/file_utils.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// What a child of the root is to the reader.
enum class ChildKind : std::uint8_t {
    self,      // the launcher's own entry (only as the first child)
    critical,  // an entry checked by its digest on every start
    entry,     // any other element, or text that is not blank
};

// The attributes the reader takes from a child, empty where the child has none.
struct ChildAttributes {
    std::optional<std::string_view> path, hash, size, timestamp;
    bool once = false;
};

class ManifestEntries {
public:
    ManifestEntries() = default;
    ~ManifestEntries();
    ManifestEntries(const ManifestEntries&) = delete;
    ManifestEntries& operator=(const ManifestEntries&) = delete;

    // The run target of the launcher reading, before the first child: entries naming its own
    // files (data.dat and the lock beside the run target, the update script) are refused.
    void set_run_target(std::string runTarget) { runTarget_ = std::move(runTarget); }
    // The length of the whole text, when known, before the first child.
    void expect(std::int64_t bytes);
    // The root's next child, in document order. Never raises for what the child holds: the
    // first child that refuses the manifest ends the entries, and `finish` tells what it was.
    void add(ChildKind kind, const ChildAttributes& attributes);
    // After the last child: waits until every entry is made.
    void finish();

    // After `finish`: the box of the child that refused the manifest (empty: none), or what
    // it raised, and the paths whose "Too long" warning is due, in order.
    const std::string& refusal() const { return refusal_; }
    std::exception_ptr raised() const { return raised_; }
    const std::vector<std::string>& too_long() const { return tooLong_; }
    // After `finish` without a refusal: the launcher's own entry, and the entries in set order
    // (the first listed of equal paths kept).
    File& self() { return self_; }
    void take_ordered(std::vector<File>& files);

private:
    // One child's attributes, as offsets into its batch's text (kAbsent: none).
    struct RawChild {
        static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
        ChildKind kind = ChildKind::entry;
        bool once = false;
        std::size_t path = kAbsent, hash = kAbsent, size = kAbsent, timestamp = kAbsent;
    };
    // Children copied by the parser and not yet made into entries.
    struct Batch {
        std::string text;  // the attribute values, each ending with a NUL
        std::vector<RawChild> children;
    };
    // Where a sort key sits in `keys_`, and whose it is.
    struct Keyed {
        std::size_t offset;
        std::size_t index;
        std::uint32_t length;
    };

    std::size_t copy_value(const std::optional<std::string_view>& value);
    void hand_over();
    void work();
    static const char* value_at(const Batch& batch, std::size_t offset);
    void make_entries(const Batch& batch);
    void make_entry(const Batch& batch, const RawChild& child);
    void read_self(const Batch& batch, const RawChild& child);
    void read_entry(const Batch& batch, const RawChild& child);
    std::string path_text(const char* raw);
    std::string_view key_of(const Keyed& k) const;
    void order();
    void place_entries();

    Batch filling_;  // the parser's side
    std::string runTarget_;

    // Shared with the worker, under `mutex_`.
    std::mutex mutex_;
    std::condition_variable work_;  // the worker: a batch, or the end
    std::condition_variable room_;  // the parser: a batch taken
    std::deque<Batch> full_;
    std::vector<Batch> spare_;
    bool closing_ = false;
    std::thread worker_;

    // The worker's side (the parser's once the worker has ended, or while there is none).
    int index_ = 0;  // entries as the refusal texts count them
    std::int64_t totalSize_ = 0;
    bool refused_ = false;
    std::string refusal_;
    std::exception_ptr raised_;
    std::vector<std::string> tooLong_;
    File self_;
    std::vector<File> entries_;
    std::string keys_;  // the entries' sort keys, back to back
    std::vector<Keyed> keyed_;
};
