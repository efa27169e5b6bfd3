/*
 * Implements THasher with OpenSSL's EVP interface. The digest type is chosen once, and one context
 * is reused for every digest. Final writes out the digest and reinitialises the context, so the
 * same object can hash the next input. Each OpenSSL call is checked with PLATFORM_CHECK.
 */
#include "platform/core/Hash.h"

#include "platform/core/Exception.h"

#include <openssl/evp.h>

namespace platform {

struct THasher::State {
    const EVP_MD* md = nullptr;
    EVP_MD_CTX* ctx = nullptr;
};

THasher::THasher(HashAlgorithm algorithm) : state_(std::make_unique<State>())
{
    state_->md = algorithm == HashAlgorithm::Md5 ? EVP_md5() : EVP_sha1();
    state_->ctx = EVP_MD_CTX_new();
    PLATFORM_CHECK(state_->ctx != nullptr);
    Reset();
}

THasher::~THasher()
{
    EVP_MD_CTX_free(state_->ctx);
}

void THasher::Reset()
{
    PLATFORM_CHECK(EVP_DigestInit_ex(state_->ctx, state_->md, nullptr) == 1);
}

void THasher::Update(const void* data, std::size_t size)
{
    PLATFORM_CHECK(EVP_DigestUpdate(state_->ctx, data, size) == 1);
}

std::string THasher::Final()
{
    // EVP_MAX_MD_SIZE fits any digest; `length` gives the real size, 16 for MD5 and 20 for SHA-1.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    PLATFORM_CHECK(EVP_DigestFinal_ex(state_->ctx, digest, &length) == 1);
    Reset();
    return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace platform
