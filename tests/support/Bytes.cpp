/*
 * Test helpers that make byte strings: a bzip2 copy of given bytes and reproducible pseudo-random
 * filler.
 */
#include "support/Bytes.h"

#include <bzlib.h>

#include <random>
#include <stdexcept>

namespace testsupport {

std::string Bzip2(const std::string& plain)
{
    // Room for the worst case of 1% more than the input plus 600 bytes, so 1000 bytes get 1610; on
    // return `length` holds the compressed size, to which the string is cut.
    unsigned int length = static_cast<unsigned int>(plain.size() + plain.size() / 100 + 600);
    std::string out(length, '\0');
    if (BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(plain.data()),
                                 static_cast<unsigned int>(plain.size()), 9, 0, 0) != BZ_OK)
        throw std::runtime_error("bzip2 compression failed");
    out.resize(length);
    return out;
}

std::string NoiseBytes(std::size_t size, unsigned seed)
{
    // A fixed seed gives the same bytes on every run, so sizes and digests stay stable between
    // runs.
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (auto& c : out)
        c = static_cast<char>(gen() & 0xFF);
    return out;
}

}  // namespace testsupport
