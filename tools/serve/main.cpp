// serve: a local update server for trying a published folder. nginx serves the folder over
// HTTP and HTTPS on 127.0.0.1 (free ports) and PHP-FPM runs download.php, until interrupted.

#include "support/TestServer.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The handler touches only this flag, and volatile sig_atomic_t is the type the C and C++
// standards allow a signal handler to write.
volatile std::sig_atomic_t stopRequested = 0;

void on_signal(int)
{
    stopRequested = 1;
}

void usage(std::FILE* to)
{
    std::fputs("Usage: serve SERVER_DIR\n"
               "\n"
               "Serves a published folder (files.xml, the .bz2 copies, download.php) on 127.0.0.1\n"
               "with nginx and PHP-FPM, on free ports, until interrupted (Ctrl-C or SIGTERM).\n"
               "Prints the HTTP address on the first line of standard output, then the HTTPS\n"
               "address and the file of the certificate authority made for this run.\n"
               "For trying a publish locally; deploy real servers with server/nginx-site.conf.\n",
               to);
}

}  // namespace

int main(int argc, char** argv)
{
    // Help is recognised only as the single argument; any other argument count is a usage error
    // with status 2.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        usage(stdout);
        return 0;
    }
    if (argc != 2) {
        usage(stderr);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    if (!std::filesystem::is_directory(root)) {
        std::fprintf(stderr, "serve: %s is not a folder\n", argv[1]);
        return 1;
    }
    // A missing files.xml only produces a warning, and serving goes ahead.
    if (!std::filesystem::exists(root / "files.xml"))
        std::fprintf(stderr, "serve: warning: %s has no files.xml (publish into it first)\n", argv[1]);

    // The handlers are installed before the server starts. An interrupt during startup still sets
    // the flag, and the loop below then ends at once.
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    try {
        testsupport::TestServer server(std::filesystem::absolute(root));
        // The three lines are flushed right away, because standard output is fully buffered when
        // it goes to a pipe and a reader waiting for the addresses would otherwise stall.
        std::printf("%s\n%s\n%s\n", server.HttpUrl().c_str(), server.HttpsUrl().c_str(), server.CaFile().c_str());
        std::fflush(stdout);
        // pause returns after any caught signal; the loop checks the flag again and keeps waiting
        // unless SIGINT or SIGTERM set it.
        while (!stopRequested)
            ::pause();
        // Leaving the try block destroys the server object before main returns 0.
        std::fputs("serve: stopping\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "serve: %s\n", e.what());
        return 1;
    }
    return 0;
}
