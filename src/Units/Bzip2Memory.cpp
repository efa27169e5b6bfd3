// Bzip2Memory: libbz2's allocation hooks, serving a stream from what earlier streams freed.

#include "Units/Bzip2Memory.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A decoding stream holds two blocks (its state and its block table); a few more cover streams
// of other block sizes without holding memory no stream will ask for again.
constexpr std::size_t kSpareBlocks = 4;

}  // namespace

Bzip2Memory::~Bzip2Memory()
{
    for (const Block& b : spare_)
        std::free(b.address);
    for (const Block& b : inUse_)
        std::free(b.address);  // a stream that never ended
}

void Bzip2Memory::attach(bz_stream& strm)
{
    strm.bzalloc = &Bzip2Memory::allocate;
    strm.bzfree = &Bzip2Memory::release;
    strm.opaque = this;
}

void* Bzip2Memory::allocate(void* self, int items, int size)
{
    auto& memory = *static_cast<Bzip2Memory*>(self);
    const std::size_t bytes = static_cast<std::size_t>(items) * static_cast<std::size_t>(size);
    const auto it =
        std::find_if(memory.spare_.begin(), memory.spare_.end(), [&](const Block& b) { return b.size == bytes; });
    Block block{};
    if (it != memory.spare_.end()) {
        block = *it;
        memory.spare_.erase(it);
    } else {
        block = {std::malloc(bytes), bytes};
        if (!block.address)
            return nullptr;
    }
    memory.inUse_.push_back(block);
    return block.address;
}

void Bzip2Memory::release(void* self, void* address)
{
    auto& memory = *static_cast<Bzip2Memory*>(self);
    const auto it =
        std::find_if(memory.inUse_.begin(), memory.inUse_.end(), [&](const Block& b) { return b.address == address; });
    if (it == memory.inUse_.end())
        return;
    const Block block = *it;
    memory.inUse_.erase(it);
    if (memory.spare_.size() == kSpareBlocks) {
        std::free(memory.spare_.front().address);  // the one unused the longest
        memory.spare_.erase(memory.spare_.begin());
    }
    memory.spare_.push_back(block);
}
