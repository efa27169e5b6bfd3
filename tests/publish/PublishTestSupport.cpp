/*
 * Helpers for the publish tests. run_publish starts the built publish tool as a child process,
 * sending its standard output and error to files in a fresh temporary folder, then waits and
 * gathers the exit code and both texts. bunzip2 decodes an in-memory bzip2 stream and fails the
 * test unless it is exactly one complete stream. md5_hex gives a lower-case hexadecimal MD5.
 */
#include "PublishTestSupport.h"

#include "support/TempDir.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <cstring>

// Passed to posix_spawn so the tool inherits the test's environment.
extern char** environ;

namespace publishtest {

ToolResult run_publish(const std::vector<std::string>& args)
{
    testsupport::TempDir outputs("publish-run");
    std::string tool = std::string(VANTMOOR_BINARY_DIR) + "/bin/publish";
    std::string outFile = (outputs / "out").string(), errFile = (outputs / "err").string();

    std::vector<char*> argv{tool.data()};
    // posix_spawn takes non-const char pointers, so the arguments are copied, and the copies must
    // outlive the spawn.
    std::vector<std::string> copies = args;
    for (std::string& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are opened in the child only, truncating anything left from before.
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);

    ToolResult result;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << tool << ": " << std::strerror(spawned);
        // exitCode keeps its default of -1 and both texts stay empty.
        return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A tool killed by a signal reports 128 plus the signal number, so SIGKILL (9) gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = testsupport::ReadFile(outFile);
    result.err = testsupport::ReadFile(errFile);
    return result;
}

std::string bunzip2(const std::string& compressed)
{
    // Zeroed so the allocator fields are null and libbz2 uses its default allocation.
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) {
        ADD_FAILURE() << "BZ2_bzDecompressInit failed";
        return {};
    }
    std::string out;
    char buffer[1 << 16];
    stream.next_in = const_cast<char*>(compressed.data());
    stream.avail_in = static_cast<unsigned>(compressed.size());
    int status = BZ_OK;
    while (status == BZ_OK) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        status = BZ2_bzDecompress(&stream);
        out.append(buffer, sizeof buffer - stream.avail_out);
        // Input used up while output space is left means the decoder needs data that is not there.
        // Status is still BZ_OK, so the check below reports a cut stream.
        if (status == BZ_OK && stream.avail_in == 0 && stream.avail_out != 0)
            break;
    }
    EXPECT_EQ(status, BZ_STREAM_END) << "not one complete bzip2 stream";
    EXPECT_EQ(stream.avail_in, 0u) << "bytes after the bzip2 stream";
    BZ2_bzDecompressEnd(&stream);
    return out;
}

std::string md5_hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: a byte 0xA7 gives "a7".
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

} // namespace publishtest
