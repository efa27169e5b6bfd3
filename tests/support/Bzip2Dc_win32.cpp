// Windows has no bzip2 program: the library does what the program does with a file of one or
// more streams back to back. Every stream must end; bytes after a complete stream that do not
// begin another are trailing garbage, which the program ignores with a warning.

#include "support/Bzip2Dc.h"

#include <bzlib.h>

namespace testsupport {

Bzip2Result Bzip2Dc(const std::filesystem::path&, const std::string& stream)
{
    std::string out;
    std::size_t at = 0;
    for (bool first = true; at < stream.size() || first; first = false) {
        bz_stream s{};
        if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK)
            return {false, out};
        s.next_in = const_cast<char*>(stream.data() + at);
        s.avail_in = static_cast<unsigned int>(stream.size() - at);
        int status = BZ_OK;
        char buffer[65536];
        while (status == BZ_OK) {
            s.next_out = buffer;
            s.avail_out = sizeof buffer;
            status = BZ2_bzDecompress(&s);
            out.append(buffer, sizeof buffer - s.avail_out);
            if (status == BZ_OK && s.avail_in == 0 && s.avail_out > 0)
                status = BZ_UNEXPECTED_EOF;  // all input taken, room left, and no end
        }
        BZ2_bzDecompressEnd(&s);
        if (status == BZ_DATA_ERROR_MAGIC && !first)
            return {true, out};
        if (status != BZ_STREAM_END)
            return {false, out};
        at = stream.size() - s.avail_in;
    }
    return {true, out};
}

}  // namespace testsupport
