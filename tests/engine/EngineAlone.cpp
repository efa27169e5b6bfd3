// A program that links the update engine and nothing of the window: prints the MD5 digest of
// the file named on its command line, as the local check computes it.

#include "Units/DownloaderThread.h"
#include "Units/Decoder.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: engine_alone FILE\n");
        return 2;
    }
    Digest digest;
    if (!file_md5(argv[1], digest)) {
        std::fprintf(stderr, "engine_alone: cannot read %s\n", argv[1]);
        return 1;
    }
    std::printf("%s\n", hash_to_text(digest).c_str());
    return 0;
}
