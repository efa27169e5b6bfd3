/*
 * Reads the launcher's settings from a block stored as a resource in an executable. The block is
 * XORed with a 512-byte table, then parsed as six fields, each a two-byte little-endian count
 * followed by that many UTF-16LE units; encodeSettingsBlock writes the same layout, and the same
 * XOR scrambles it back. loadSettings fills the global launcherSettings and, when data.dat exists
 * in the run target's folder, takes savedTimestamp from it; any failure becomes a false return
 * instead of an exception.
 */
#include "window/Settings.h"

#include "SettingsTable.h"
#include "platform/core/Exception.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Process.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

// Assigned only once a whole Settings has been built, so a bad block leaves it as it was. A
// data.dat that cannot be read leaves it assigned with savedTimestamp 0.0, even though
// loadSettings returns false.
Settings launcherSettings;

namespace {

constexpr int kFieldCount = 6;

void AppendUtf8(std::string& out, char32_t cp)
{
    // Standard UTF-8 lengths of one to four bytes; for example U+00E9 becomes C3 A9. Callers pass
    // at most U+10FFFF and never a surrogate.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// `count` UTF-16LE units at `p`. A lone surrogate, which a stamper on another system might
// write, becomes U+FFFD rather than failing the whole block.
std::string Utf16LeToUtf8(const unsigned char* p, std::size_t count)
{
    std::string out;
    out.reserve(count);
    // Low byte first: the bytes 41 00 give U+0041.
    auto unit = [p](std::size_t i) { return static_cast<char32_t>(p[2 * i] | p[2 * i + 1] << 8); };
    for (std::size_t i = 0; i < count; ++i) {
        char32_t u = unit(i);
        // A high surrogate followed by a low one makes one code point. For example D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

// UTF-16 units of a UTF-8 text; raises on bytes that are not UTF-8.
std::u16string Utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    std::size_t i = 0;
    auto bad = [&text]() -> std::u16string { throw platform::Exception("Not UTF-8: " + text); };
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        int extra;
        char32_t cp;
        if (b < 0x80) {
            extra = 0;
            cp = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            cp = b & 0x07;
        } else {
            // Rejects continuation bytes (80–BF), the overlong leads C0 and C1, and leads from F5
            // up.
            return bad();
        }
        // Written as a subtraction, which cannot wrap because i < size. A sequence cut short at
        // the end of the text is rejected.
        if (text.size() - i - 1 < static_cast<std::size_t>(extra))
            return bad();
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80)
                return bad();
            cp = cp << 6 | (c & 0x3F);
        }
        // Rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800.
        const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return bad();
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += 1 + static_cast<std::size_t>(extra);
    }
    return out;
}

void PutField(std::string& block, const std::string& text)
{
    const std::u16string units = Utf8ToUtf16(text);
    // The count prefix has two bytes and counts UTF-16 units, not bytes, so 65535 is the limit.
    if (units.size() > 0xFFFF)
        throw platform::Exception("Too long for the settings block: " + text.substr(0, 40) + "...");
    block += static_cast<char>(units.size() & 0xFF);
    block += static_cast<char>(units.size() >> 8);
    for (char16_t u : units) {
        block += static_cast<char>(u & 0xFF);
        block += static_cast<char>(u >> 8);
    }
}

// The exception is caught in LoadFrom, so the user sees the box and loadSettings returns false.
[[noreturn]] void NoSettings()
{
    platform::MessageBox("No settings. Please use Stampel.exe", "Error", platform::BoxIcon::Error);
    throw platform::Exception("No resource!");
}

std::string ErrnoText() { return std::strerror(errno); }

// Up to 8 bytes of data.dat over 0.0. A short file fills the low-order bytes only, which is
// what a partly written timestamp gave before.
double ReadSavedTimestamp(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw platform::Exception("Cannot open file \"" + path + "\". " + ErrnoText());
    // Zeroed, so a short file leaves the high-order bytes at zero.
    unsigned char buffer[8] = {};
    std::size_t got = 0;
    while (got < sizeof buffer) {
        ssize_t n = read(fd, buffer + got, sizeof buffer - got);
        // A read interrupted by a signal is retried rather than reported.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::string reason = ErrnoText();
            close(fd);
            throw platform::Exception("Cannot read file \"" + path + "\". " + reason);
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    // Builds the value with buffer[0] as the lowest byte, then reinterprets the 64 bits as a
    // double.
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | buffer[i];
    return std::bit_cast<double>(bits);
}

} // namespace

Settings::Settings(std::uint32_t resourceId, double timestamp, const std::string& file)
    : savedTimestamp(timestamp)
{
    std::optional<std::string> stored = platform::FindResource(platform::ResourceType::RCData, resourceId, file);
    if (!stored)
        NoSettings();
    // Decodes in place; the stored block is kept only in its scrambled form.
    scrambleSettingsBlock(*stored);
    std::optional<Settings> parsed = parseSettingsBlock(*stored);
    if (!parsed)
        NoSettings();
    spareText = std::move(parsed->spareText);
    address = std::move(parsed->address);
    shortcutName = std::move(parsed->shortcutName);
    runTarget = std::move(parsed->runTarget);
    noShortcut = parsed->noShortcut;
    spareFlag = parsed->spareFlag;
}

void scrambleSettingsBlock(std::string& block)
{
    // The table index wraps every 512 bytes. Because the operation is XOR, applying it twice
    // restores the input.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(static_cast<unsigned char>(block[i]) ^ settingsTable[i & 511]);
}

std::string encodeSettingsBlock(const Settings& s)
{
    std::string block;
    PutField(block, s.spareText);
    PutField(block, s.address);
    PutField(block, s.shortcutName);
    PutField(block, s.noShortcut ? "1" : "0");
    PutField(block, s.spareFlag ? "1" : "0");
    PutField(block, s.runTarget);
    return block;
}

std::optional<Settings> parseSettingsBlock(const std::string& plain)
{
    // An empty block fails before anything is read.
    if (plain.empty())
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(plain.data());
    std::size_t pos = 0;
    std::string fields[kFieldCount];
    for (std::string& field : fields) {
        // Each field needs its two-byte count before any text.
        if (plain.size() - pos < 2)
            return std::nullopt;
        const std::size_t count = static_cast<std::size_t>(p[pos] | p[pos + 1] << 8);
        pos += 2;
        // Halving the remaining length avoids overflow in 2 * count. A trailing odd byte, and
        // anything after the sixth field, are ignored.
        if ((plain.size() - pos) / 2 < count)
            return std::nullopt;
        field = Utf16LeToUtf8(p + pos, count);
        pos += 2 * count;
    }
    Settings s;
    s.spareText = fields[0];
    s.address = fields[1];
    s.shortcutName = fields[2];
    // Only the exact text "0" means "no"; anything else, the empty text included, means "yes".
    s.noShortcut = fields[3] != "0";
    s.spareFlag = fields[4] != "0";
    s.runTarget = fields[5];
    return s;
}

std::string dataFilePath(const std::string& launcherFolder, const std::string& runTarget)
{
    // Keeps the run target's folder with its trailing separator. For example "bin\game.exe" gives
    // "bin/", so the file is launcherFolder + "bin/data.dat"; a target with no separator gives
    // launcherFolder + "data.dat".
    const std::size_t last = runTarget.find_last_of("\\/:");
    std::string folder = last == std::string::npos ? std::string() : runTarget.substr(0, last + 1);
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    return launcherFolder + folder + "data.dat";
}

namespace {

bool LoadFrom(const std::string& bundleFile, const std::string& launcherFolder)
{
    try {
        // Starts the timestamp at 0.0, which stays unless data.dat exists.
        launcherSettings = Settings(kSettingsResourceId, 0.0, bundleFile);
        const std::string path = dataFilePath(launcherFolder, launcherSettings.runTarget);
        std::error_code ec;
        // This overload does not throw; an error in the check counts as the file being absent.
        if (std::filesystem::exists(path, ec))
            launcherSettings.savedTimestamp = ReadSavedTimestamp(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool loadSettings()
{
    // The block comes through /proc/self/exe, which still names the right file after a rename;
    // data.dat is looked for beside the path the executable has now.
    return LoadFrom(platform::kSelfExecutable, platform::ExecutableFolder());
}

bool loadSettings(const std::string& executable)
{
    // The folder keeps its slash. A bare name gives an empty folder, so data.dat is then looked up
    // relative to the current directory.
    const std::size_t slash = executable.rfind('/');
    return LoadFrom(executable, slash == std::string::npos ? std::string() : executable.substr(0, slash + 1));
}
