// Entries of files.xml from the root's children: copied by the parser, made on a worker, put in
// set order at the end.

#include "Units/ManifestEntries.h"

#include "platform/core/Exception.h"
#include "platform/core/PrintableText.h"
#include "rules/EntryPath.h"
#include "rules/ManifestFormat.h"
#include "rules/PublicationTime.h"
#include "rules/StateFiles.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>

namespace {

// Children copied before the worker takes them over; a manifest shorter than one batch is made
// on the parser's thread at the end, without a worker.
constexpr std::size_t kBatchChildren = 4096;
constexpr std::size_t kBatchBytes = 1 << 20;  // a batch of long values goes over sooner
// Entries from which sorting on two threads pays for starting one.
constexpr std::size_t kSortHalvesFrom = 50000;
// Batches waiting for the worker at most: the parser waits rather than copy the whole text.
constexpr std::size_t kBatchesInFlight = 4;

// An attribute's integer, read leniently: blanks before it, a sign, decimal or "0x"
// hexadecimal digits up to the first other character (none: 0), saturated at the limits of
// 64 bits.
std::int64_t attribute_integer(const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    std::uint64_t magnitude = 0;
    const bool overflow =
        std::from_chars(text, text + std::strlen(text), magnitude, base).ec == std::errc::result_out_of_range;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative)
        return overflow || magnitude > kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                                : static_cast<std::int64_t>(0 - magnitude);
    return overflow || magnitude > kMax ? std::numeric_limits<std::int64_t>::max()
                                        : static_cast<std::int64_t>(magnitude);
}

// A timestamp's bits; a text that is no timestamp raises the platform's integer-conversion
// error for the text with "0x" in front, which is how the conversion is given it.
std::uint64_t timestamp_bits(const char* text)
{
    if (const std::optional<std::uint64_t> bits = timestamp_from_text(text))
        return *bits;
    return static_cast<std::uint64_t>(platform::StrToInt64(std::string("0x") + text));
}

}  // namespace

ManifestEntries::~ManifestEntries()
{
    if (worker_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        work_.notify_one();
        worker_.join();
    }
}

// --- The parser's side ---

void ManifestEntries::expect(std::int64_t bytes)
{
    // Room made once instead of growing by copies: an entry as the publisher writes it takes
    // about 130 bytes of text, its path and sort key about a quarter of that. Pages never
    // written cost no memory. Only before the first child: a length told later (a trailer)
    // would find the worker at work.
    if (bytes <= 0 || worker_.joinable() || !filling_.children.empty() || !entries_.empty())
        return;
    const auto entries = static_cast<std::size_t>(bytes / 128);
    entries_.reserve(entries);
    keyed_.reserve(entries);
    keys_.reserve(static_cast<std::size_t>(bytes / 4));
}

std::size_t ManifestEntries::copy_value(const std::optional<std::string_view>& value)
{
    if (!value)
        return RawChild::kAbsent;
    const std::size_t at = filling_.text.size();
    filling_.text.append(*value).push_back('\0');
    return at;
}

void ManifestEntries::add(ChildKind kind, const ChildAttributes& attributes)
{
    RawChild child;
    child.kind = kind;
    child.once = attributes.once;
    child.path = copy_value(attributes.path);
    child.hash = copy_value(attributes.hash);
    child.size = copy_value(attributes.size);
    child.timestamp = copy_value(attributes.timestamp);
    filling_.children.push_back(child);
    if (filling_.children.size() >= kBatchChildren || filling_.text.size() >= kBatchBytes)
        hand_over();
}

void ManifestEntries::hand_over()
{
    std::unique_lock lock(mutex_);
    if (!worker_.joinable()) {
        try {
            worker_ = std::thread([this] { work(); });
        } catch (const std::system_error&) {
            // No thread to be had: the entries are made here, as for a short manifest.
            lock.unlock();
            make_entries(filling_);
            filling_.text.clear();
            filling_.children.clear();
            return;
        }
    }
    room_.wait(lock, [this] { return full_.size() < kBatchesInFlight; });
    full_.push_back(std::move(filling_));
    work_.notify_one();
    if (spare_.empty()) {
        filling_ = Batch();
    } else {
        filling_ = std::move(spare_.back());
        spare_.pop_back();
    }
}

void ManifestEntries::finish()
{
    if (worker_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            if (!filling_.children.empty())
                full_.push_back(std::move(filling_));
            closing_ = true;
        }
        work_.notify_one();
        worker_.join();
    } else {
        make_entries(filling_);
    }
    filling_ = Batch();
    spare_.clear();
}

// --- The worker's side ---

void ManifestEntries::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return !full_.empty() || closing_; });
        if (full_.empty())
            return;
        Batch batch = std::move(full_.front());
        full_.pop_front();
        room_.notify_one();
        lock.unlock();
        make_entries(batch);
        batch.text.clear();
        batch.children.clear();
        lock.lock();
        try {
            spare_.push_back(std::move(batch));
        } catch (const std::bad_alloc&) {
            // The parser makes a new batch instead.
        }
    }
}

void ManifestEntries::make_entries(const Batch& batch)
{
    for (const RawChild& child : batch.children)
        make_entry(batch, child);
}

void ManifestEntries::make_entry(const Batch& batch, const RawChild& child)
{
    if (refused_)
        return;
    try {
        if (child.kind == ChildKind::self)
            read_self(batch, child);
        else
            read_entry(batch, child);
    } catch (...) {
        raised_ = std::current_exception();
        refused_ = true;
    }
}

const char* ManifestEntries::value_at(const Batch& batch, std::size_t offset)
{
    return offset == RawChild::kAbsent ? nullptr : batch.text.data() + offset;
}

std::string ManifestEntries::path_text(const char* raw)
{
    bool cut = false;
    std::string path = from_utf8_quiet(raw ? raw : "", cut);
    if (cut)
        tooLong_.emplace_back(raw);
    return path;
}

void ManifestEntries::read_self(const Batch& batch, const RawChild& child)
{
    self_.path = path_text(value_at(batch, child.path));
    const char* hash = value_at(batch, child.hash);
    parse_hash(self_, hash ? hash : "");
    const char* size = value_at(batch, child.size);
    self_.size = size ? attribute_integer(size) : -1;
}

void ManifestEntries::read_entry(const Batch& batch, const RawChild& child)
{
    ++index_;
    std::string path = path_text(value_at(batch, child.path));
    // "/" separates folders as "\" does: one spelling keeps `x/f` and `x\f` one entry and lets
    // the folders be made. The manifest's own spelling is kept for a refusal.
    std::string spelled;
    if (path.find('/') != std::string::npos) {
        spelled = path;
        path = manifest_path(path);
    }
    const char* hashText = value_at(batch, child.hash);
    const char* sizeText = value_at(batch, child.size);
    const std::int64_t copySize = sizeText ? attribute_integer(sizeText) : 0;
    std::uint64_t timestamp = 0;
    if (const char* t = value_at(batch, child.timestamp)) {
        timestamp = timestamp_bits(t);
        // A time no publish can make would be saved as the newest, and no quick check would
        // fetch anything again; NaN compares with nothing.
        if (!is_publication_time(std::bit_cast<double>(timestamp)))
            throw platform::Exception("Invalid timestamp: " + platform::PrintableText(t, platform::kServerTextShown));
    }
    File entry(child.kind == ChildKind::critical, child.once, std::move(path), hashText ? hashText : "", copySize,
               timestamp);
    // A path that could write outside the game folder, or over the launcher's own files,
    // refuses the whole manifest before anything is requested.
    if (!is_safe_relative_path(entry.path) || names_launcher_state_file(entry.path, runTarget_)) {
        refusal_ = "Invalid path in entry " + std::to_string(index_) + ": \"" +
                   (spelled.empty() ? entry.path : spelled) + "\"";
        refused_ = true;
        return;
    }
    // The size drives the check (0 marks the end of its list), the split into single fetches
    // and batches, and the run's totals: a published copy always has one, a bzip2 stream
    // being at least 14 bytes even for an empty file, and the sizes must add up.
    if (entry.size <= 0 || entry.size > std::numeric_limits<std::int64_t>::max() - totalSize_) {
        refusal_ = "Invalid size in entry " + std::to_string(index_);
        refused_ = true;
        return;
    }
    totalSize_ += entry.size;
    // The sort key is made now, while the path is at hand, and lives only until the order is set.
    const std::size_t keyAt = keys_.size();
    append_file_sort_key(keys_, entry.path);
    keyed_.push_back({keyAt, entries_.size(), static_cast<std::uint32_t>(keys_.size() - keyAt)});
    entries_.push_back(std::move(entry));
}

// --- The order ---

void ManifestEntries::take_ordered(std::vector<File>& files)
{
    order();
    place_entries();
    files.swap(entries_);
    entries_.clear();
}

std::string_view ManifestEntries::key_of(const Keyed& k) const
{
    return {keys_.data() + k.offset, k.length};
}

// Puts `keyed_` in set order: by collation key, the first listed of equal keys first.
void ManifestEntries::order()
{
    const auto less = [this](const Keyed& a, const Keyed& b) {
        const int c = key_of(a).compare(key_of(b));
        return c < 0 || (c == 0 && a.index < b.index);
    };
    // The publisher writes its entries in order, which one look at neighbours confirms.
    if (std::is_sorted(keyed_.begin(), keyed_.end(), less))
        return;
    // A long list is sorted in two halves side by side, then merged.
    std::thread helper;
    const auto middle = keyed_.begin() + static_cast<std::ptrdiff_t>(keyed_.size() / 2);
    if (keyed_.size() >= kSortHalvesFrom) {
        try {
            helper = std::thread([&] { std::sort(keyed_.begin(), middle, less); });
        } catch (const std::system_error&) {}
    }
    if (helper.joinable()) {
        std::sort(middle, keyed_.end(), less);
        helper.join();
        std::inplace_merge(keyed_.begin(), middle, keyed_.end(), less);
    } else {
        std::sort(keyed_.begin(), keyed_.end(), less);
    }
}

// Moves the entries into the order of `keyed_`, dropping all but the first of equal keys.
void ManifestEntries::place_entries()
{
    // Where each place takes its entry from: the kept entries in order, then the dropped ones.
    std::vector<std::size_t> from;
    from.reserve(entries_.size());
    std::vector<std::size_t> dropped;
    for (std::size_t i = 0; i < keyed_.size(); ++i) {
        if (i > 0 && key_of(keyed_[i]) == key_of(keyed_[i - 1]))
            dropped.push_back(keyed_[i].index);
        else
            from.push_back(keyed_[i].index);
    }
    const std::size_t kept = from.size();
    from.insert(from.end(), dropped.begin(), dropped.end());
    std::vector<Keyed>().swap(keyed_);
    std::string().swap(keys_);

    // Each cycle of the permutation is walked once; a place that has its entry points to itself.
    for (std::size_t start = 0; start < from.size(); ++start) {
        if (from[start] == start)
            continue;
        File held = std::move(entries_[start]);
        std::size_t at = start;
        while (from[at] != start) {
            const std::size_t next = from[at];
            entries_[at] = std::move(entries_[next]);
            from[at] = at;
            at = next;
        }
        entries_[at] = std::move(held);
        from[at] = at;
    }
    entries_.resize(kept);
}
