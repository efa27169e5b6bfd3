#pragma once
// Bzip2Memory: the memory of libbz2's decoding streams, kept from one stream to the next.
// Each stream allocates its state and a block table of up to 3.6 MB and frees both at its end,
// and a game of many small files, or a big file cut into its blocks, starts thousands of
// streams. Handing the same memory back saves the allocations and, above all, the page faults
// of memory the allocator had returned to the system in between.

#include <bzlib.h>

#include <cstddef>
#include <vector>

class Bzip2Memory {
public:
    Bzip2Memory() = default;
    ~Bzip2Memory();
    Bzip2Memory(const Bzip2Memory&) = delete;
    Bzip2Memory& operator=(const Bzip2Memory&) = delete;

    // Makes `strm` allocate here; call before BZ2_bzDecompressInit. The stream must end
    // (BZ2_bzDecompressEnd) before this object does, on the same thread as every other stream
    // using it.
    void attach(bz_stream& strm);

private:
    struct Block {
        void* address;
        std::size_t size;
    };
    static void* allocate(void* self, int items, int size);
    static void release(void* self, void* address);

    std::vector<Block> inUse_;
    std::vector<Block> spare_;  // freed by a stream, kept for the next
};
