#pragma once
// Message digests (MD5 for the game's files, SHA-1 for the image pack), computed by the
// system's cryptography: OpenSSL on Linux, BCrypt on Windows.

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

enum class HashAlgorithm { Md5, Sha1 };

class THasher {
public:
    explicit THasher(HashAlgorithm algorithm);
    ~THasher();
    THasher(const THasher&) = delete;
    THasher& operator=(const THasher&) = delete;

    // Starts a new digest, dropping what was fed before.
    void Reset();
    void Update(const void* data, std::size_t size);
    // The digest's bytes (16 for MD5, 20 for SHA-1); the hasher then starts anew.
    std::string Final();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
