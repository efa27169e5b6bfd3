#pragma once
// Files the resource, settings and tool tests build: small PNG pictures, image packs (whole or deliberately
// damaged) and stand-in executables with a bundle.

#include "platform/resources/ResourceBundle.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace restest {

// A real PNG of `width` x 1 pixels of one colour (signature, IHDR, IDAT, IEND).
std::string MakePng(std::uint8_t r, std::uint8_t g, std::uint8_t b, int width = 2);
// Length of the PNG at the start of `bytes` up to the end of its IEND chunk; 0 when there is none.
std::size_t PngLength(const std::string& bytes);

// Little-endian 32-bit word.
std::string Le32(std::uint32_t value);
// The bytes of a pack resource for a plain payload: payload XOR digest, then the digest.
std::string SealPack(const std::string& payload);
// A well-formed plain payload: pictures in order, then records (id, size, offset).
std::string PackPayload(const std::vector<std::pair<std::int32_t, std::string>>& pictures);

// A stand-in executable: some bytes followed by a bundle with these resources.
void WriteBundled(const std::filesystem::path& file, const std::vector<platform::Resource>& resources);
// The bytes WriteBundled puts before the bundle.
const std::string& FakeProgram();

}  // namespace restest
