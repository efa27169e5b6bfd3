/*
 * Implements THasher with Windows BCrypt. The algorithm provider is opened once per hasher and
 * closed in the destructor, and the hash object is destroyed and recreated on every Reset. The
 * digest length read once from BCRYPT_HASH_LENGTH sizes Final's output.
 */
#include "platform/core/Hash.h"

#include "platform/core/Exception.h"

#include <windows.h>

#include <bcrypt.h>

namespace platform {

struct THasher::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    DWORD length = 0;
};

THasher::THasher(HashAlgorithm algorithm) : state_(std::make_unique<State>())
{
    const wchar_t* id = algorithm == HashAlgorithm::Md5 ? BCRYPT_MD5_ALGORITHM : BCRYPT_SHA1_ALGORITHM;
    PLATFORM_CHECK(BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&state_->algorithm, id, nullptr, 0)));
    DWORD got = 0;
    PLATFORM_CHECK(
        BCRYPT_SUCCESS(::BCryptGetProperty(state_->algorithm, BCRYPT_HASH_LENGTH,
                                           reinterpret_cast<PUCHAR>(&state_->length), sizeof state_->length, &got, 0)));
    Reset();
}

THasher::~THasher()
{
    // The hash object is destroyed before the provider it was created from is closed.
    if (state_->hash)
        ::BCryptDestroyHash(state_->hash);
    ::BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

void THasher::Reset()
{
    // Destroys the previous hash object, so Reset after Final or partway through input drops the
    // earlier state.
    if (state_->hash)
        ::BCryptDestroyHash(state_->hash);
    state_->hash = nullptr;
    PLATFORM_CHECK(BCRYPT_SUCCESS(::BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0)));
}

void THasher::Update(const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        // BCryptHashData takes a ULONG length, so input is fed in chunks of at most 1 GiB: 3 GiB
        // takes three calls.
        const ULONG chunk = static_cast<ULONG>(size < (1u << 30) ? size : (1u << 30));
        // The const_cast is only there because the API's input parameter is not const.
        PLATFORM_CHECK(BCRYPT_SUCCESS(::BCryptHashData(state_->hash, const_cast<PUCHAR>(p), chunk, 0)));
        p += chunk;
        size -= chunk;
    }
}

std::string THasher::Final()
{
    std::string digest(state_->length, '\0');
    PLATFORM_CHECK(
        BCRYPT_SUCCESS(::BCryptFinishHash(state_->hash, reinterpret_cast<PUCHAR>(digest.data()), state_->length, 0)));
    Reset();
    return digest;
}

}  // namespace platform
