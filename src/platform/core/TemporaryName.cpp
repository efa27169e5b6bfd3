// The unique part of a temporary copy's name, shared by both systems' OutputFile.

#include "platform/core/Files.h"

#include <random>

namespace platform {

std::string TemporaryUniquePart()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string out(kTemporaryUniqueLength, 'X');
    for (char& c : out)
        c = kLetters[pick(random)];
    return out;
}

}  // namespace platform
