// Writes the fuzz targets' starting inputs from what the project makes: a sample game published
// by the publisher (its files.xml in every encoding the launcher reads, its compressed copies),
// a bundle written by rcbundle, the skin's pictures and image pack as the build drew them.
//
//   fuzz_seedmaker OUT SKIN_DIR SKIN_PACK RCBUNDLE STRINGS_FILE
//
// writes OUT/manifest, OUT/decoder, OUT/bundle, OUT/pack and OUT/png.

#include "Progress.h"
#include "Publisher.h"

#include "platform/graphics/PngImage.h"

#include <glib.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Run passes this environment to posix_spawn, so rcbundle runs with the same variables as the seed
// maker.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Reads a file as raw bytes. A file that cannot be opened throws std::runtime_error, which main
// turns into exit status 1.
std::string ReadWhole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates any missing parent folders first and replaces an existing file. The stream is checked
// after the write, so a failed open and a short write both throw.
void WriteWhole(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

// Runs a program and waits for it, throwing unless it exits normally with status 0; a failed
// spawn, a failed wait or a signal all throw. posix_spawn does not search PATH, so args[0] must be
// a path to the program.
void Run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("running " + args[0] + " failed");
}

// Content bzip2 cannot shrink much.
std::string Noise(std::size_t size, std::uint32_t x)
{
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        // A linear congruential step that keeps only the top byte of the state, since the low bits
        // of such a generator cycle with short periods. The same x always gives the same bytes, so
        // the seeds repeat from build to build.
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

std::string Utf16(const std::string& utf8, bool bigEndian)
{
    glong units = 0;
    // Converts the whole manifest to UTF-16 code units. units receives the count without the
    // terminator, and input that is not valid UTF-8 gives null.
    gunichar2* text = g_utf8_to_utf16(utf8.c_str(), static_cast<glong>(utf8.size()), nullptr, &units, nullptr);
    if (!text)
        throw std::runtime_error("the manifest is not UTF-8");
    // Each copy starts with the byte order mark of its order, then every code unit in that order:
    // U+00E9 gives E9 00 little-endian and 00 E9 big-endian.
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (glong i = 0; i < units; ++i) {
        const char hi = static_cast<char>(text[i] >> 8), lo = static_cast<char>(text[i] & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    g_free(text);
    return out;
}

// ---- the sample game ----------------------------------------------------------------------

struct Sample {
    std::vector<std::pair<std::string, std::string>> files;  // relative path, content
    fs::path server;
};

Sample PublishSample(const fs::path& work)
{
    Sample s;
    // The order is relied on. DecoderSeeds takes contents by index (2 the config, 3 the accented
    // text, 5 the noise, 6 the level), so inserting or reordering entries changes what each
    // decoder seed carries.
    s.files = {
        {"bin/game.exe", "MZ a game\n"},
        {"bin/vantmoor-launcher", "launcher build 7\n"},
        {"config/user.ini", "volume=5\nname=player\n"},
        {"Données/é.txt", "bonjour\n"},
        {"empty.dat", ""},
        {"sound/theme.ogg", Noise(3000, 7)},
        {"data/level.txt", std::string(2000, 'x') + "end"},
    };
    fs::remove_all(work);
    const fs::path game = work / "game";
    s.server = work / "server";
    for (const auto& [rel, content] : s.files)
        WriteWhole(game / rel, content);
    fs::create_directories(s.server);

    publish::PublishOptions options;
    options.gameDir = game;
    options.serverDir = s.server;
    options.critical = {"*.exe"};
    options.once = {"config/*"};
    options.self = game / "bin/vantmoor-launcher";
    options.defaultScript = work / "no-script";
    std::ostringstream quiet;
    publish::Reporter reporter(quiet);
    publish::publish(options, reporter);
    return s;
}

void ManifestSeeds(const Sample& sample, const fs::path& out)
{
    const std::string xml = ReadWhole(sample.server / "files.xml");
    WriteWhole(out / "utf8.xml", xml);
    WriteWhole(out / "utf8-bom.xml", "\xEF\xBB\xBF" + xml);
    WriteWhole(out / "utf16le.xml", Utf16(xml, false));
    WriteWhole(out / "utf16be.xml", Utf16(xml, true));
    // A path long enough for the conversion limits ("Too long").
    const auto at = xml.find("path=\"") + 6;
    std::string longPath;
    while (longPath.size() < 9000)
        longPath += "folder\\";
    WriteWhole(out / "long-path.xml", xml.substr(0, at) + longPath + xml.substr(xml.find('"', at)));
    // An entry with more attributes than any entry has, and elements nested deeper than any
    // manifest needs, both just past what is taken.
    const auto entryEnd = xml.find("/>", at);
    std::string attributes;
    for (int i = 0; i < 70; ++i)
        attributes += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    WriteWhole(out / "many-attributes.xml", xml.substr(0, entryEnd) + attributes + xml.substr(entryEnd));
    std::string deep;
    for (int i = 0; i < 20; ++i)
        deep = "<a>" + deep + "</a>";
    // The first entry's element name runs from just after the < that precedes its path up to the
    // first space. The self-closing entry can then be reopened around the nesting and closed with
    // its own name.
    const auto open = xml.rfind('<', at) + 1;
    const std::string element = xml.substr(open, xml.find(' ', open) - open);
    WriteWhole(out / "deep.xml",
               xml.substr(0, entryEnd) + ">" + deep + "</" + element + ">" + xml.substr(entryEnd + 2));
    // Entries naming the launcher's own files, and timestamps no publish makes.
    WriteWhole(out / "state-file.xml", xml.substr(0, at) + "bin\\launcher.lock" + xml.substr(xml.find('"', at)));
    // The 16 characters after the first timestamp=" are swapped for 16 others. The rest of the
    // text lines up only when the published value is itself 16 characters wide.
    const auto stamp = xml.find("timestamp=\"") + 11;
    WriteWhole(out / "largest-timestamp.xml", xml.substr(0, stamp) + "7FEFFFFFFFFFFFFF" + xml.substr(stamp + 16));
}

// ---- decoder inputs (the layout DecoderFuzz.cpp reads) ------------------------------------

struct DecoderInput {
    std::string bytes;

    // Both counts are stored less one: entries in the two low bits, answers from bit 2 up.
    // Header(3, 2) writes 2 | 1 << 2 = 6, and entry counts from 1 to 4 fit.
    void Header(int entries, int answers) { bytes += static_cast<char>((entries - 1) | (answers - 1) << 2); }
    // An entry is its kind byte, the content length as two little-endian bytes, then the content.
    // The 2003-byte level text gives length bytes D3 07.
    void Entry(int kind, const std::string& content)
    {
        bytes += static_cast<char>(kind);
        bytes += static_cast<char>(content.size() & 0xFF);
        bytes += static_cast<char>(content.size() >> 8);
        bytes += content;
    }
    void Built(int mode, const std::string& modeBytes, int chunking)
    {
        bytes += static_cast<char>(mode);
        bytes += modeBytes;
        bytes += static_cast<char>(chunking);
    }
    // A verbatim answer is mode byte 1, a two-byte little-endian length, the bytes, then the
    // chunking byte. Built writes a mode's own bytes in place of the length and content.
    void Raw(const std::string& answer, int chunking)
    {
        bytes += '\x01';
        bytes += static_cast<char>(answer.size() & 0xFF);
        bytes += static_cast<char>(answer.size() >> 8);
        bytes += answer;
        bytes += static_cast<char>(chunking);
    }
};

void DecoderSeeds(const Sample& sample, const fs::path& out)
{
    const std::string& config = sample.files[2].second;
    const std::string& text = sample.files[3].second;
    const std::string& sound = sample.files[5].second;
    const std::string& level = sample.files[6].second;

    DecoderInput whole;  // three files in one answer, in small chunks
    whole.Header(3, 1);
    whole.Entry(0, config);
    whole.Entry(1, text);
    whole.Entry(5, level);
    whole.Built(0, "", 2);
    WriteWhole(out / "three-files", whole.bytes);

    DecoderInput retry;  // "Missing" at the second file, then the batch again from there
    retry.Header(3, 2);
    retry.Entry(0, config);
    retry.Entry(4, sound);
    retry.Entry(1, text);
    retry.Built(0x02, "\x01", 3);
    retry.Built(0, "", 5);
    WriteWhole(out / "missing-then-retry", retry.bytes);

    DecoderInput spoiled;  // wrong digest over an old copy, a folder in the way, a damaged answer
    spoiled.Header(4, 1);
    spoiled.Entry(0x28, config);
    spoiled.Entry(2, text);
    spoiled.Entry(3, level);
    spoiled.Entry(0x10, "");
    // The mode bytes get an explicit length of 4 because they hold a zero byte, where a C string
    // would end.
    spoiled.Built(0x04, std::string("\x40\x00\x00\x55", 4), 1);
    WriteWhole(out / "spoiled", spoiled.bytes);

    DecoderInput repeated;  // long content: several output buffers and blocks
    repeated.Header(1, 1);
    repeated.Entry(0x40, level.substr(0, 100));
    repeated.bytes += '\x20';
    repeated.Built(0, "", 4);
    WriteWhole(out / "long-content", repeated.bytes);

    DecoderInput raw;  // the publisher's own copies, as the server sends them
    raw.Header(2, 1);
    raw.Entry(0, config);
    raw.Entry(1, text);
    raw.Raw(ReadWhole(sample.server / "config/user.ini.bz2") + ReadWhole(sample.server / "Données/é.txt.bz2"), 3);
    WriteWhole(out / "published-copies", raw.bytes);
}

// ---- pictures, packs, bundles -------------------------------------------------------------

void Collect(png_structp png, png_bytep data, size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

bool WriteLayout(png_structp png, png_infop info, int colorType, int bitDepth, bool interlaced, png_bytepp rows)
{
    // setjmp is taken in a function of its own, so a libpng error jumps back here to return false.
    // OtherLayout still destroys the structs afterwards.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, 4, 3, bitDepth, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    static png_color palette[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
    // Three alpha values for a four-colour palette. By the PNG rules, entries past the tRNS count
    // are opaque.
    static png_byte paletteAlpha[] = {255, 0, 128};
    static png_color_16 transparent{0, 1, 1, 1, 1};
    // Grey and RGB get one transparent colour instead; the colour types with alpha take no tRNS
    // chunk.
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette, 4);
        png_set_tRNS(png, info, paletteAlpha, 3, nullptr);
    } else if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_RGB) {
        png_set_tRNS(png, info, nullptr, 0, &transparent);
    }
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

// A 4 x 3 picture in a layout the skin does not use: palette, grey, 16-bit, interlaced.
std::string OtherLayout(int colorType, int bitDepth, bool interlaced)
{
    // Three rows of 32 bytes, more than the widest row needs: 4 RGB pixels at 16 bits take 24
    // bytes.
    std::vector<std::vector<png_byte>> data(3, std::vector<png_byte>(4 * 8, 0));
    // The palette masks keep indices inside the four entries. At x=5, y=0 the value is 185: masked
    // to 0 to 3 it becomes 1 for 8-bit, and 0x55 makes it 0x11 for 2-bit, pixels 0 1 0 1.
    for (std::size_t y = 0; y < data.size(); ++y)
        for (std::size_t x = 0; x < data[y].size(); ++x)
            data[y][x] = static_cast<png_byte>(x * 37 + y * 11) & (colorType != PNG_COLOR_TYPE_PALETTE ? 0xFF
                                                                   : bitDepth == 8                     ? 0x03
                                                                                                       : 0x55);
    std::vector<png_bytep> rows;
    for (auto& row : data)
        rows.push_back(row.data());
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, Collect, nullptr);
    const bool ok = WriteLayout(png, info, colorType, bitDepth, interlaced, rows.data());
    png_destroy_write_struct(&png, &info);
    if (!ok)
        throw std::runtime_error("cannot encode a seed picture");
    return out;
}

std::string Le32(std::uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

constexpr std::size_t kSmallPicture = 16384;

void PictureSeeds(const fs::path& skinDir, const fs::path& skinPack, const fs::path& out)
{
    std::vector<std::string> small;
    for (const auto& entry : fs::directory_iterator(skinDir)) {
        if (entry.path().extension() != ".png" || fs::file_size(entry.path()) > kSmallPicture)
            continue;
        const std::string bytes = ReadWhole(entry.path());
        WriteWhole(out / "png" / entry.path().filename(), bytes);
        // Up to three pictures under 2048 bytes are kept for the small pack. Directory order is
        // unspecified, so which three depends on the file system.
        if (small.size() < 3 && fs::file_size(entry.path()) < 2048)
            small.push_back(bytes);
    }
    const struct {
        const char* name;
        int colorType, bitDepth;
        bool interlaced;
    } layouts[] = {
        {"palette.png", PNG_COLOR_TYPE_PALETTE, 8, false}, {"palette-2bit.png", PNG_COLOR_TYPE_PALETTE, 2, false},
        {"grey-1bit.png", PNG_COLOR_TYPE_GRAY, 1, false},  {"grey-alpha.png", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
        {"rgb-16bit.png", PNG_COLOR_TYPE_RGB, 16, false},  {"rgba-interlaced.png", PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
    };
    for (const auto& l : layouts)
        WriteWhole(out / "png" / l.name, OtherLayout(l.colorType, l.bitDepth, l.interlaced));

    // The skin's pack, unsealed: the pack target seals what it is given.
    const std::string sealed = ReadWhole(skinPack);
    // Each byte before the last 20 is XORed with one of those 20 bytes in turn, byte i with byte i
    // % 20 of them, so byte 25 uses the sixth. Packs shorter than 20 bytes or over 65536 are
    // skipped.
    if (sealed.size() >= 20 && sealed.size() <= 4 * kSmallPicture) {
        std::string payload = sealed.substr(0, sealed.size() - 20);
        for (std::size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>(payload[i] ^ sealed[sealed.size() - 20 + i % 20]);
        WriteWhole(out / "pack" / "skin", std::string(1, '\0') + payload);
    }
    // A small pack of the skin's smallest pictures, laid out as the pack builder lays it out.
    std::string payload, table;
    // The table follows the payload, one 12-byte record per picture: id counting from 50, size,
    // offset into the payload. Pictures of 100 and 200 bytes give (50, 100, 0) and (51, 200, 100).
    std::int32_t id = 50;
    for (const std::string& picture : small) {
        table += Le32(static_cast<std::uint32_t>(id++)) + Le32(static_cast<std::uint32_t>(picture.size())) +
                 Le32(static_cast<std::uint32_t>(payload.size()));
        payload += picture;
    }
    WriteWhole(out / "pack" / "small", std::string(1, '\0') + payload + table);
}

void BundleSeeds(const fs::path& rcbundle, const fs::path& strings, const fs::path& work, const fs::path& out)
{
    const fs::path data = work / "data.bin";
    WriteWhole(data, "settings or pictures");
    const fs::path texts = work / "program-with-texts";
    WriteWhole(texts, "\x7f"
                      "ELF a small program");
    // rcbundle rewrites the program file in place, so each program is read back only after it has
    // run.
    Run({rcbundle.string(), texts.string(), "--strings", strings.string(), "--rcdata", "1=" + data.string()});
    WriteWhole(out / "texts-and-data", ReadWhole(texts));
    const fs::path named = work / "program-with-names";
    WriteWhole(named, "#!/bin/sh\n");
    Run({rcbundle.string(), named.string(), "--rcdata", "1=" + data.string(), "--rcdata",
         "NotoKufiArabic=" + data.string(), "--rcdata", "CloseBtn.UpPict=" + strings.string()});
    WriteWhole(out / "named", ReadWhole(named));
}

}  // namespace

int main(int argc, char** argv)
{
    // Exactly five arguments are required; a wrong count exits with 2, and any failure while
    // writing seeds exits with 1.
    if (argc != 6) {
        std::cerr << "usage: fuzz_seedmaker OUT SKIN_DIR SKIN_PACK RCBUNDLE STRINGS_FILE\n";
        return 2;
    }
    try {
        const fs::path out = argv[1];
        const fs::path work = out / "work";
        // Everything under OUT is removed first, so no seed from an earlier run lingers. The work
        // folder lies inside OUT and is removed only when every step succeeds.
        fs::remove_all(out);
        const Sample sample = PublishSample(work);
        ManifestSeeds(sample, out / "manifest");
        DecoderSeeds(sample, out / "decoder");
        PictureSeeds(argv[2], argv[3], out);
        BundleSeeds(argv[4], argv[5], work, out / "bundle");
        fs::remove_all(work);
    } catch (const std::exception& e) {
        std::cerr << "fuzz_seedmaker: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
