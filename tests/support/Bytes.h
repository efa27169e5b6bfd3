#pragma once
// Byte helpers for tests: bzip2 copies and MD5 digests as the server publishes them.

#include <string>

namespace testsupport {

std::string Bzip2(const std::string& plain);
std::string Md5Hex(const std::string& bytes);
// Deterministic bytes that compress poorly (for realistic sizes).
std::string NoiseBytes(std::size_t size, unsigned seed);

}  // namespace testsupport
