// Cutting a bzip2 stream into its blocks, wrapping each as a stream of its own, and decoding one.

#include "Units/Bzip2Blocks.h"

#include <bzlib.h>

#include <array>
#include <cstring>
#include <functional>

namespace {

constexpr std::uint64_t kBlockMagic = 0x314159265359;
constexpr std::uint64_t kEndMagic = 0x177245385090;
constexpr std::uint64_t kMagicMask = (std::uint64_t{1} << 48) - 1;
constexpr std::uint64_t kHeaderBits = 32;  // "BZh" + level

constexpr std::uint64_t kEndBits = 48 + 32;  // the end magic and the combined CRC

// Wherever a magic (a block's or the end's) ends within a byte, the fifth and fourth bytes
// before that byte hold 16 of its bits: one of these pairs. Only four bytes after one of them
// can a magic end, so the bits are compared only there.
constexpr std::array<std::uint64_t, 1024> magic_pairs()
{
    std::array<std::uint64_t, 1024> table{};
    for (const std::uint64_t magic : {kBlockMagic, kEndMagic})
        for (unsigned k = 0; k < 8; ++k) {
            const auto pair = static_cast<unsigned>(((magic << k) >> 32) & 0xFFFF);
            table[pair / 64] |= std::uint64_t{1} << (pair % 64);
        }
    return table;
}
constexpr std::array<std::uint64_t, 1024> kMagicPairs = magic_pairs();

bool is_magic_pair(std::uint64_t window)
{
    const auto pair = static_cast<unsigned>(window & 0xFFFF);
    return (kMagicPairs[pair / 64] >> (pair % 64)) & 1u;
}

std::uint32_t combine_crc(std::uint32_t combined, std::uint32_t block)
{
    return ((combined << 1) | (combined >> 31)) ^ block;
}

// Appends bits, most significant first, as bzip2 writes them.
class BitWriter {
public:
    explicit BitWriter(std::string& out) : out_(out) {}
    void put(std::uint64_t value, unsigned count)
    {
        while (count > 0) {
            const unsigned take = count < 8 ? count : 8;
            count -= take;
            acc_ = (acc_ << take) | ((value >> count) & ((1u << take) - 1));
            used_ += take;
            if (used_ >= 8) {
                used_ -= 8;
                out_.push_back(static_cast<char>((acc_ >> used_) & 0xFF));
            }
        }
    }
    // `count` bits of `src` starting at bit `from`.
    void copy(const std::string& src, std::uint64_t from, std::uint64_t count)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(src.data());
        const unsigned shift = from % 8;
        std::size_t i = from / 8;
        out_.reserve(out_.size() + count / 8 + 16);
        if (used_ == 0 && count >= 8) {
            // The common case: the writer is on a byte boundary, each output byte is two input halves.
            const std::size_t whole = count / 8;
            const std::size_t at = out_.size();
            out_.resize(at + whole);
            auto* to = reinterpret_cast<unsigned char*>(out_.data() + at);
            if (shift == 0) {
                std::memcpy(to, bytes + i, whole);
            } else {
                for (std::size_t k = 0; k < whole; ++k)
                    to[k] = static_cast<unsigned char>((bytes[i + k] << shift) | (bytes[i + k + 1] >> (8 - shift)));
            }
            i += whole;
            count -= whole * 8;
        }
        for (; count >= 8; count -= 8, ++i)
            put(shift == 0 ? bytes[i] : ((bytes[i] << shift) | (bytes[i + 1] >> (8 - shift))) & 0xFF, 8);
        if (count > 0) {
            const unsigned next = i + 1 < src.size() ? bytes[i + 1] : 0;
            const unsigned byte = shift == 0 ? bytes[i] : ((bytes[i] << shift) | (next >> (8 - shift))) & 0xFF;
            put(byte >> (8 - count), static_cast<unsigned>(count));
        }
    }
    // Pads the last byte with zero bits.
    void flush()
    {
        if (used_ > 0)
            put(0, 8 - used_);
    }

private:
    std::string& out_;
    std::uint64_t acc_ = 0;
    unsigned used_ = 0;
};

Bzip2Block wrap(char level, std::uint32_t crc, std::uint64_t bits, const std::function<void(BitWriter&)>& body)
{
    Bzip2Block block;
    block.bits = bits;
    block.crc = crc;
    block.stream = std::string("BZh") + level;
    BitWriter w(block.stream);
    body(w);
    w.put(kEndMagic, 48);
    w.put(crc, 32);
    w.flush();
    return block;
}

}  // namespace

Bzip2Block join_blocks(const Bzip2Block& first, const Bzip2Block& second)
{
    return wrap(first.stream[3], first.crc, first.bits + second.bits, [&](BitWriter& w) {
        w.copy(first.stream, kHeaderBits, first.bits);
        w.copy(second.stream, kHeaderBits, second.bits);
    });
}

int decode_block(const Bzip2Block& block, std::string& out, Bzip2Memory& memory)
{
    bz_stream strm{};
    memory.attach(strm);
    if (BZ2_bzDecompressInit(&strm, 0, 0) != BZ_OK)
        return BZ_MEM_ERROR;
    strm.next_in = const_cast<char*>(block.stream.data());
    strm.avail_in = static_cast<unsigned>(block.stream.size());
    int status = BZ_OK;
    std::size_t used = out.size();
    while (status == BZ_OK) {
        if (out.size() - used < 65536)
            out.resize(used + std::size_t{4} * 65536 + out.size() / 2);
        strm.next_out = out.data() + used;
        strm.avail_out = static_cast<unsigned>(out.size() - used);
        const unsigned before = strm.avail_out;
        status = BZ2_bzDecompress(&strm);
        used += before - strm.avail_out;
        if (status == BZ_OK && strm.avail_in == 0 && before == strm.avail_out)
            status = BZ_UNEXPECTED_EOF;  // all bits used, and no end: the block is cut short
    }
    out.resize(used);
    // A block that ends before its bits do was cut at a false start: what follows is not ours.
    if (status == BZ_STREAM_END)
        status = strm.avail_in == 0 ? BZ_OK : BZ_DATA_ERROR;
    BZ2_bzDecompressEnd(&strm);
    return status;
}

// --- Bzip2BlockSplitter ---

std::uint64_t Bzip2BlockSplitter::read_bits(std::uint64_t bitPos, unsigned count) const
{
    std::uint64_t v = 0;
    for (unsigned k = 0; k < count; ++k) {
        const std::uint64_t p = bitPos + k;
        const auto byte = static_cast<unsigned char>(buf_[p / 8 - base_]);
        v = (v << 1) | ((byte >> (7 - p % 8)) & 1u);
    }
    return v;
}

void Bzip2BlockSplitter::cut(std::uint64_t bitPos, std::vector<Bzip2Block>& out)
{
    if (!started_) {
        // The first block follows the header directly; anything else is not a stream we can cut.
        if (bitPos != kHeaderBits)
            failed_ = true;
        started_ = true;
        start_ = bitPos;
        return;
    }
    const std::uint64_t bits = bitPos - start_;
    const auto crc = static_cast<std::uint32_t>(bits >= 80 ? read_bits(start_ + 48, 32) : 0);
    combinedCrc_ = combine_crc(combinedCrc_, crc);
    out.push_back(wrap(level_, crc, bits, [&](BitWriter& w) { w.copy(buf_, start_ - base_ * 8, bits); }));
    start_ = bitPos;
    buf_.erase(0, static_cast<std::size_t>(start_ / 8 - base_));
    base_ = start_ / 8;
}

// Whether an end magic at `marker` ends the stream: the CRC after it combines the CRCs of the
// blocks before it. One found inside a block's data by chance fails this but for 1 in 2^32.
bool Bzip2BlockSplitter::is_end(std::uint64_t marker) const
{
    auto next = pending_.begin();
    std::uint64_t blockStart = start_;
    if (!started_) {
        // The first block, when there is one, follows the header.
        if (next == pending_.end() || *next != kHeaderBits || *next + 48 > marker)
            return marker == kHeaderBits;
        blockStart = *next++;
    }
    if (marker < blockStart + 80)
        return false;
    std::uint32_t combined = combinedCrc_;
    for (; next != pending_.end() && *next + 48 <= marker; ++next) {
        combined = combine_crc(combined, static_cast<std::uint32_t>(read_bits(blockStart + 48, 32)));
        blockStart = *next;
    }
    combined = combine_crc(combined, static_cast<std::uint32_t>(read_bits(blockStart + 48, 32)));
    return combined == static_cast<std::uint32_t>(read_bits(marker + 48, 32));
}

void Bzip2BlockSplitter::end_at(std::uint64_t marker, std::vector<Bzip2Block>& out)
{
    storedCrc_ = static_cast<std::uint32_t>(read_bits(marker + 48, 32));
    for (const std::uint64_t pos : pending_)
        if (pos + 48 <= marker)
            cut(pos, out);
    pending_.clear();
    ends_.clear();
    if (started_)
        cut(marker, out);
    ended_ = true;
}

bool Bzip2BlockSplitter::feed(const char* data, std::size_t size, std::vector<Bzip2Block>& out)
{
    taken_ = 0;
    if (failed_ || ended_)
        return !failed_;
    if (total_ < 4 && total_ + size >= 4)
        level_ = data[3 - total_];
    buf_.append(data, size);
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        window_ = (window_ << 8) | byte;
        ++total_;
        // An end marker is known once its CRC has arrived; the stream's padding ends this byte.
        while (!ends_.empty() && total_ * 8 >= ends_.front() + kEndBits) {
            const std::uint64_t marker = ends_.front();
            ends_.pop_front();
            if (total_ * 8 - (marker + kEndBits) < 8 && is_end(marker)) {
                end_at(marker, out);
                taken_ = i + 1;
                buf_.resize(static_cast<std::size_t>(total_ - base_));
                return !failed_;
            }
        }
        if (is_magic_pair(window_))
            checkUntil_ = total_ + 5;
        if (total_ < 6 || total_ > checkUntil_)
            continue;
        // The magic may end at any of the eight bits just taken in, the earliest first.
        for (int k = 7; k >= 0; --k) {
            const std::uint64_t magic = (window_ >> k) & kMagicMask;
            const std::uint64_t pos = total_ * 8 - static_cast<std::uint64_t>(k) - 48;
            if (pos < kHeaderBits)
                continue;
            if (magic == kBlockMagic)
                pending_.push_back(pos);
            else if (magic == kEndMagic)
                ends_.push_back(pos);
        }
    }
    taken_ = size;
    while (!pending_.empty() && total_ * 8 - pending_.front() >= kTrailerBits) {
        cut(pending_.front(), out);
        pending_.pop_front();
    }
    if (buf_.size() > kMaxBlockBytes)
        failed_ = true;
    return !failed_;
}

bool Bzip2BlockSplitter::finish(std::vector<Bzip2Block>& out)
{
    if (ended_)
        return !failed_;
    if (failed_ || total_ < 14)
        return false;
    // The end marker and the combined CRC end the stream, padded to a whole byte.
    const std::uint64_t end = total_ * 8;
    std::uint64_t marker = 0;
    bool found = false;
    for (std::uint64_t pad = 0; pad < 8 && !found; ++pad) {
        marker = end - pad - 80;
        found = marker >= kHeaderBits && marker >= base_ * 8 && read_bits(marker, 48) == kEndMagic;
    }
    if (!found)
        return false;
    storedCrc_ = static_cast<std::uint32_t>(read_bits(marker + 48, 32));
    for (const std::uint64_t pos : pending_)
        if (pos + 48 <= marker)
            cut(pos, out);
    pending_.clear();
    if (started_)
        cut(marker, out);
    else if (marker != kHeaderBits)
        return false;
    return !failed_;
}
