// MD5 for tests on Windows, from the system's BCrypt through the platform layer (OpenSSL is not
// part of the Windows build).

#include "support/Bytes.h"
#include "platform/core/Hash.h"

namespace testsupport {

std::string Md5Hex(const std::string& bytes)
{
    platform::THasher hasher(platform::HashAlgorithm::Md5);
    hasher.Update(bytes.data(), bytes.size());
    const std::string digest = hasher.Final();
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (const char c : digest) {
        const auto b = static_cast<unsigned char>(c);
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

}  // namespace testsupport
