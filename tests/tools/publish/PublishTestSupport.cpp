/*
 * Decompresses bzip2 data in memory for assertions, reporting bad input as test failures rather
 * than throwing, so a test can go on checking other files.
 */
#include "PublishTestSupport.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstring>

namespace publishtest {

std::string Bunzip2(const std::string& compressed)
{
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) {
        ADD_FAILURE() << "BZ2_bzDecompressInit failed";
        return {};
    }
    std::string out;
    // 64 KiB of output per call; the loop drains the buffer again until the stream ends.
    char buffer[1 << 16];
    stream.next_in = const_cast<char*>(compressed.data());
    stream.avail_in = static_cast<unsigned>(compressed.size());
    int status = BZ_OK;
    while (status == BZ_OK) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        status = BZ2_bzDecompress(&stream);
        // Appends only what this call produced: the buffer size minus the room left.
        out.append(buffer, sizeof buffer - stream.avail_out);
        // All input has been used and the output was not filled, yet the stream has not ended, so
        // the data is cut short. Without this break the loop would repeat forever; status stays
        // BZ_OK, which makes the check below fail.
        if (status == BZ_OK && stream.avail_in == 0 && stream.avail_out != 0)
            break;
    }
    EXPECT_EQ(status, BZ_STREAM_END) << "not one complete bzip2 stream";
    // Bytes left over after the end of the stream are also a failure.
    EXPECT_EQ(stream.avail_in, 0u) << "bytes after the bzip2 stream";
    BZ2_bzDecompressEnd(&stream);
    return out;
}

}  // namespace publishtest
