#pragma once
// The 512 bytes every settings block is XORed with (byte i with table byte i mod 512). The
// launcher that reads the block and the stamper that writes it both compile SettingsTable.cpp,
// so they cannot drift apart.

#include <array>
#include <cstdint>

extern const std::array<std::uint8_t, 512> kSettingsTable;
