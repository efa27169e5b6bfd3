/*
 * Reads a file in fixed per-thread blocks, feeding each block to an OpenSSL MD5 digest and, for
 * the copy, to a bzip2 compressor whose output goes straight to the target. Fd closes descriptors
 * on every way out, read_block and write_all retry interrupted calls, and every failure becomes a
 * PublishError that names the file. Per-thread caches keep both I/O buffers and bzip2's large work
 * blocks alive between files. Both public functions read into the same thread's buffer 0, so a
 * progress callback must not call either of them on its own thread.
 */
#include "Compressor.h"

#include "rules/DigestText.h"

#include <bzlib.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace publish {

namespace {

// 1 MiB (1048576 bytes) per buffer. A 2.5 MiB file takes two full reads and one of 0.5 MiB, and
// then a read that returns 0 ends the loop.
constexpr size_t kBlockSize = 1 << 20;

std::string in_quotes(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

std::string system_error(const std::string& what, const std::filesystem::path& path, int error)
{
    return what + " " + in_quotes(path) + ": " + std::strerror(error);
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // The moved-from object is left at -1 so that its destructor closes nothing. This lets
    // open_source return an Fd by value without the descriptor being closed twice.
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closing is where a full disk may show up on some file systems, so it is checked.
    int close()
    {
        int result = ::close(fd_);
        // This is reset even when close failed, so the destructor never closes the number again,
        // since by then another open may have reused it.
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

Fd open_source(const std::filesystem::path& source)
{
    // O_CLOEXEC keeps the descriptor from being inherited by any program this process starts.
    Fd fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throw PublishError(system_error("cannot open", source, errno));
    return fd;
}

// Fills as much of the buffer as the file still has; 0 at its end.
size_t read_block(int fd, char* buffer, size_t size, const std::filesystem::path& source)
{
    size_t got = 0;
    // read() may return fewer bytes than asked. The loop joins short reads, so only the last block
    // of a file comes back shorter than size.
    while (got < size) {
        ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0) {
            // A call interrupted by a signal has read nothing and is simply retried.
            if (errno == EINTR)
                continue;
            throw PublishError(system_error("cannot read", source, errno));
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got;
}

void write_all(int fd, const char* data, size_t size, const std::filesystem::path& target)
{
    while (size > 0) {
        // write() may take only part of the data, so the loop advances past what was written until
        // nothing is left.
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw PublishError(system_error("cannot write", target, errno));
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

class Md5 {
public:
    // The context is created and initialised here, so update() can be called at once. hex()
    // finalises the digest, so all updates must come before it.
    Md5() : ctx_(EVP_MD_CTX_new())
    {
        if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_md5(), nullptr) != 1)
            throw PublishError("cannot start an MD5 digest (OpenSSL)");
    }
    void update(const char* data, size_t size)
    {
        if (EVP_DigestUpdate(ctx_.get(), data, size) != 1)
            throw PublishError("MD5 digest failed (OpenSSL)");
    }
    std::string hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(ctx_.get(), digest, &length) != 1)
            throw PublishError("MD5 digest failed (OpenSSL)");
        Digest out{};
        // An MD5 digest is 16 bytes, and any other length from OpenSSL is treated as failure
        // rather than copied into the fixed-size Digest.
        if (length != out.size())
            throw PublishError("MD5 digest failed (OpenSSL)");
        std::copy(digest, digest + length, out.begin());
        return hash_to_text(out);
    }

private:
    struct Free {
        void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> ctx_;
};

// Every bzip2 stream asks for the same few big blocks (about 7.6 MB at block size 9).
// A game has many small files, so each thread keeps its blocks for the next stream instead
// of having fresh memory mapped and faulted in for every file.
class BlockCache {
public:
    ~BlockCache()
    {
        for (const Block& block : blocks_)
            std::free(block.memory);
    }

    // bzip2 calls this as count × size. Both are widened to size_t before multiplying, so the
    // product cannot overflow int. A free block of exactly that size is reused; otherwise new
    // memory is taken and recorded as in use. At block size 9 every stream asks for the same
    // sizes, so the second file on a thread finds all its blocks cached. A failed malloc returns
    // null to bzip2 and is not recorded.
    static void* allocate(void*, int count, int size)
    {
        std::size_t bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(size);
        for (Block& block : mine().blocks_)
            if (!block.inUse && block.size == bytes) {
                block.inUse = true;
                return block.memory;
            }
        void* memory = std::malloc(bytes);
        if (memory)
            mine().blocks_.push_back({memory, bytes, true});
        return memory;
    }

    // The block is only marked free here. The memory itself is returned in ~BlockCache, when the
    // thread ends.
    static void release(void*, void* memory)
    {
        for (Block& block : mine().blocks_)
            if (block.memory == memory)
                block.inUse = false;
    }

private:
    struct Block {
        void* memory;
        std::size_t size;
        bool inUse;
    };

    static BlockCache& mine()
    {
        // This is one cache per thread, so allocate and release touch no shared state and need no
        // lock.
        thread_local BlockCache cache;
        return cache;
    }

    std::vector<Block> blocks_;
};

class Bzip2Stream {
public:
    Bzip2Stream()
    {
        // The hooks must be set before BZ2_bzCompressInit, because that call already allocates its
        // work blocks through bzalloc.
        stream_.bzalloc = &BlockCache::allocate;
        stream_.bzfree = &BlockCache::release;
        // The arguments are block size 9 (900 kB blocks), verbosity 0, and work factor 0, which
        // bzip2 takes to mean its default.
        int result = BZ2_bzCompressInit(&stream_, 9, 0, 0);
        if (result != BZ_OK)
            throw PublishError("cannot start bzip2 compression (error " + std::to_string(result) + ")");
    }
    // Ending the stream hands its blocks back through release, leaving them in the cache for the
    // next file.
    ~Bzip2Stream() { BZ2_bzCompressEnd(&stream_); }
    Bzip2Stream(const Bzip2Stream&) = delete;
    Bzip2Stream& operator=(const Bzip2Stream&) = delete;
    bz_stream* operator->() { return &stream_; }
    bz_stream* get() { return &stream_; }

private:
    bz_stream stream_{};
};

// Reading and compressing buffers, kept per thread for the same reason as the blocks above.
std::vector<char>& thread_buffer(int which)
{
    // Buffer 0 holds data read from the source, and buffer 1 holds compressed output waiting to be
    // written.
    thread_local std::vector<char> buffers[2]{std::vector<char>(kBlockSize), std::vector<char>(kBlockSize)};
    return buffers[which];
}

}  // namespace

std::string file_md5(const std::filesystem::path& source, const ReadProgress& progress)
{
    Fd fd = open_source(source);
    std::vector<char>& buffer = thread_buffer(0);
    Md5 md5;
    // The loop stops at the first zero-length read. An empty file therefore yields the MD5 of no
    // bytes.
    while (size_t got = read_block(fd.get(), buffer.data(), buffer.size(), source)) {
        md5.update(buffer.data(), got);
        if (progress)
            progress(got);
    }
    return md5.hex();
}

CopyResult write_bzip2_copy(const std::filesystem::path& source, const std::filesystem::path& target,
                            const ReadProgress& progress)
{
    Fd in = open_source(source);
    // O_TRUNC replaces an existing target, and 0644 applies only when the file is created. The
    // target's folder must already exist.
    Fd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.get() < 0)
        throw PublishError(system_error("cannot create", target, errno));

    std::vector<char>& input = thread_buffer(0);
    std::vector<char>& output = thread_buffer(1);
    Md5 md5;
    Bzip2Stream bz;
    CopyResult result;

    // With BZ_RUN, the lambda loops until bzip2 has consumed all pending input. With BZ_FINISH, it
    // loops until BZ_STREAM_END. Each pass reuses the whole output buffer and writes out
    // everything produced, counting it into copySize.
    auto drain = [&](int action) {
        int status;
        do {
            bz->next_out = output.data();
            bz->avail_out = static_cast<unsigned int>(output.size());
            status = BZ2_bzCompress(bz.get(), action);
            // The bzip2 success codes (BZ_RUN_OK, BZ_FINISH_OK, BZ_STREAM_END) are positive, and
            // its errors are negative.
            if (status < 0)
                throw PublishError("bzip2 compression of " + in_quotes(source) + " failed (error " +
                                   std::to_string(status) + ")");
            size_t produced = output.size() - bz->avail_out;
            write_all(out.get(), output.data(), produced, target);
            result.copySize += produced;
        } while (action == BZ_RUN ? bz->avail_in > 0 : status != BZ_STREAM_END);
    };

    while (size_t got = read_block(in.get(), input.data(), input.size(), source)) {
        md5.update(input.data(), got);
        bz->next_in = input.data();
        // got is at most kBlockSize, so it fits in unsigned int.
        bz->avail_in = static_cast<unsigned int>(got);
        drain(BZ_RUN);
        if (progress)
            progress(got);
    }
    // This flushes what bzip2 still holds. An empty source still yields a complete bzip2 stream
    // here.
    drain(BZ_FINISH);

    // The return of close is checked because a full disk may only show up at this point.
    if (out.close() != 0)
        throw PublishError(system_error("cannot write", target, errno));
    result.md5 = md5.hex();
    return result;
}

}  // namespace publish
