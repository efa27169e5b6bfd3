#pragma once
// A bzip2 stream cut into its blocks, so that the blocks of one big copy can be decoded on
// several threads. Each block starts with a 48-bit magic at any bit offset and carries its own
// CRC; a block is decoded by wrapping it as a stream of its own ("BZh" + level, the block's
// bits, the end marker with the block's CRC as the stream's CRC), which libbz2 checks whole.
// The magic may also occur by chance inside a block's data: such a false cut makes a wrapped
// block fail, and the caller joins it with the next one (join_blocks).

#include "Units/Bzip2Memory.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// One block (or several joined) wrapped as a stream of its own.
struct Bzip2Block {
    std::string stream;      // "BZh" + level, the block's bits, the end marker, padding
    std::uint64_t bits = 0;  // how many of the stream's bits, after its 4-byte header, are the block's
    std::uint32_t crc = 0;   // the CRC the block's header declares
};

// The block [first, second) as one wrapped stream, keeping the first one's CRC.
Bzip2Block join_blocks(const Bzip2Block& first, const Bzip2Block& second);

// Decodes a wrapped block into `out` (appended); BZ_OK when it decoded whole, used every bit it
// was given and its CRC matched, else the libbz2 status that says why not (BZ_DATA_ERROR for a
// block that ends before its bits do). The stream's memory comes from `memory`.
int decode_block(const Bzip2Block& block, std::string& out, Bzip2Memory& memory);

class Bzip2BlockSplitter {
public:
    // Bits that may follow a block's start within the end of the stream (end marker, CRC,
    // padding): a magic seen this close to the end may lie in the trailer and is kept back.
    static constexpr std::uint64_t kTrailerBits = 48 + 32 + 7 + 48;
    // No true block is this long compressed (900 000 symbols of at most 20 bits, plus tables).
    static constexpr std::size_t kMaxBlockBytes = 3u << 20;

    // Takes the next bytes of the stream, from its first byte ("BZh" + level) on, and appends
    // the blocks it can now cut to `out`. False when the stream cannot be cut (no block where
    // the first must begin, or a block longer than any true one). Once the stream's end marker
    // has come, whose CRC is the combination of the blocks' own, the stream has ended: the
    // bytes after it are not taken (taken() says how many of the last feed's were).
    bool feed(const char* data, std::size_t size, std::vector<Bzip2Block>& out);
    bool ended() const { return ended_; }
    std::size_t taken() const { return taken_; }
    // Bytes of the stream, up to its end when it has ended.
    std::uint64_t total() const { return total_; }
    // No more bytes will come: cuts the last block before the end marker. False when the stream
    // does not end with one.
    bool finish(std::vector<Bzip2Block>& out);
    // The stream's combined CRC, as its trailer gives it (after finish).
    std::uint32_t stored_crc() const { return storedCrc_; }

private:
    std::uint64_t read_bits(std::uint64_t bitPos, unsigned count) const;
    void cut(std::uint64_t bitPos, std::vector<Bzip2Block>& out);
    bool is_end(std::uint64_t marker) const;
    void end_at(std::uint64_t marker, std::vector<Bzip2Block>& out);

    std::string buf_;               // the stream's bytes from byte base_ on
    std::uint64_t base_ = 0;        // absolute index of buf_[0]
    std::uint64_t total_ = 0;       // bytes seen
    std::uint64_t window_ = 0;      // the last 64 bits seen
    std::uint64_t checkUntil_ = 0;  // the last byte near enough to a possible magic to look at
    char level_ = '9';
    bool started_ = false;               // a block start has been seen
    std::uint64_t start_ = 0;            // bit position of the block being gathered
    std::deque<std::uint64_t> pending_;  // block magics seen, not yet far enough from the end
    std::deque<std::uint64_t> ends_;     // end magics seen whose CRC has not all arrived
    std::uint32_t combinedCrc_ = 0;      // of the blocks cut so far
    bool failed_ = false;
    bool ended_ = false;
    std::size_t taken_ = 0;
    std::uint32_t storedCrc_ = 0;
};
