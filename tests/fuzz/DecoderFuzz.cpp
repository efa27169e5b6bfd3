// The answer decoder driven chunk by chunk, as libcurl hands data over, through one download
// pass: one to four entries whose digests are right or wrong, a name like the running
// executable's, a folder where a file goes, old copies in place; then one to three answers in a
// row, as the batch retry sends them after a "Missing" text, each built from the entries'
// compressed copies (whole, damaged, cut, with text or bytes added) or taken raw from the input.
//
// After each input: no temporary copy is left, no descriptor is leaked, and every file in the
// game folder is either an old copy or a copy whose digest was right.
//
// Input: byte 0 (entry and answer counts), then per entry a kind byte, a 2-byte length and the
// content (repeated when the kind asks), then per answer a mode byte, its bytes and a chunking
// byte. An input that ends early reads as zeros.

#include "FuzzSupport.h"

#include "Units/Decoder.h"
#include "Units/ParallelDecoder.h"
#include "Units/RunState.h"
#include "platform/core/Clock.h"
#include "platform/controls/Taskbar.h"
#include "platform/core/Exception.h"
#include "platform/core/MainQueue.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Process.h"
#include "window/ControlsRunView.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;
using fuzzsupport::ByteReader;
using fuzzsupport::Check;

namespace {

struct Entry {
    std::string name;
    std::string content;
    bool wrongDigest = false;
    bool noCopy = false;
    std::string old;  // the copy in place before the pass; empty for none
};

// Block size 1: the decoder reads any, and small blocks keep the fuzzer fast.
std::string Compress(const std::string& plain)
{
    unsigned int length = static_cast<unsigned int>(plain.size() + plain.size() / 100 + 600);
    std::string out(length, '\0');
    Check(BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(plain.data()),
                                   static_cast<unsigned int>(plain.size()), 1, 0, 0) == BZ_OK,
          "bzip2 compression failed");
    out.resize(length);
    return out;
}

std::string Md5Text(const std::string& bytes)
{
    Digest digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr);
    return hash_to_text(digest);
}

std::string ReadWhole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string NameOfKind(int kind)
{
    switch (kind) {
    case 0:
        return "a.txt";
    case 1:
        return "sub\\b.bin";
    case 2:
        return BaseName(platform::ExecutablePath());  // written as NAME.new when first in a pass
    case 3:
        return "taken";  // a folder stands there
    case 4:
        return "game.bin";  // the run target
    default:
        return "deep\\er\\c.dat";
    }
}

Entry ReadEntry(ByteReader& in)
{
    const std::uint8_t kind = in.Byte();
    Entry e;
    e.name = NameOfKind(kind % 6);
    e.wrongDigest = kind & 0x08;
    e.noCopy = kind & 0x10;
    if ((kind & 0x20) && kind % 6 != 3)
        e.old = "old copy of " + e.name;
    e.content = in.Bytes(in.Number(2) % 4096);
    if ((kind & 0x40) && !e.content.empty()) {
        // Long, compressible content: many output buffers and several bzip2 blocks.
        const std::size_t times = std::min<std::size_t>(1 + in.Byte() * 64u, 300000 / e.content.size());
        std::string longer;
        for (std::size_t i = 0; i < times; ++i)
            longer += e.content;
        e.content = std::move(longer);
    }
    return e;
}

// The answer to a request that starts at entry `from`: the copies of the entries that have one.
std::string BuiltAnswer(ByteReader& in, std::uint8_t mode, const std::vector<Entry>& entries, std::size_t from)
{
    std::vector<std::string> copies;
    std::vector<std::string> names;
    for (std::size_t i = from; i < entries.size(); ++i) {
        if (entries[i].noCopy)
            continue;
        copies.push_back(Compress(entries[i].content));
        names.push_back(entries[i].name);
    }
    std::string answer;
    const std::size_t missingAt = (mode & 0x02) ? in.Byte() % (copies.size() + 1) : copies.size() + 1;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (i == missingAt) {
            answer += "Missing " + to_utf8(names[i]) + ".bz2";
            break;
        }
        answer += copies[i];
    }
    if ((mode & 0x04) && !answer.empty()) {
        const std::size_t at = in.Number(3) % answer.size();
        answer[at] = static_cast<char>(answer[at] ^ (in.Byte() | 1));
    }
    if (mode & 0x08)
        answer.resize(in.Number(3) % (answer.size() + 1));
    if (mode & 0x10)
        answer += in.Bytes(in.Byte());
    return answer;
}

std::vector<std::size_t> ChunkSizes(std::uint8_t choice, std::size_t total)
{
    static const std::size_t largest[] = {1, 7, 100, 4096, 16384, 1u << 30};
    const std::size_t most = largest[choice % 6];
    std::uint32_t state = choice;
    std::vector<std::size_t> sizes;
    for (std::size_t done = 0; done < total;) {
        state = state * 1103515245u + 12345u;
        const std::size_t n = std::min(total - done, most == 1 ? 1 : 1 + (state >> 8) % most);
        sizes.push_back(n);
        done += n;
    }
    return sizes;
}

struct Window {
    platform::TLabel status, progress, speed;
    TALProgressBar fileBar, totalBar;
    TImgBtn start, check;
    platform::TRecordingTaskbar taskbarImpl;
    platform::TTaskbarProgress* taskbar = &taskbarImpl;
    ControlsRunView view{{status, progress, speed, fileBar, totalBar, start, check}, taskbar};
    double savedTimestamp = 0;

    DownloadSettings Settings(const fs::path& folder)
    {
        DownloadSettings s;
        s.address = "http://127.0.0.1:1/";
        s.runTarget = "game.bin";
        s.launcherFolder = folder.string() + "/";
        s.view = &view;
        s.strings = {"", "Checking", "Checking ", "Could not update files", "Downloading ",          "", "", "",
                     "", "",         "",          "FILE IN USE!",           "Path is case-sensitive"};
        s.closeProgram = [] {};
        return s;
    }
};

fs::path gameFolder;

void EmptyGameFolder()
{
    for (const auto& entry : fs::directory_iterator(gameFolder))
        fs::remove_all(entry.path());
}

// Files left in the game folder: no temporary, and nothing that is neither an old copy nor a
// copy whose digest was right.
void CheckGameFolder(const std::vector<Entry>& entries)
{
    std::set<std::string> allowed;
    for (const Entry& e : entries) {
        if (!e.old.empty())
            allowed.insert(e.old);
        if (!e.wrongDigest)
            allowed.insert(e.content);
    }
    for (const auto& file : fs::recursive_directory_iterator(gameFolder)) {
        const std::string name = file.path().filename().string();
        Check(name.find(".part-") == std::string::npos, "a temporary copy was left behind");
        if (file.is_regular_file())
            Check(allowed.count(ReadWhole(file.path())) == 1, "a file holds bytes whose digest did not match");
    }
}

// One pass over the entries the input describes; returns them.
std::vector<Entry> RunPass(ByteReader& in)
{
    const std::uint8_t counts = in.Byte();
    std::vector<Entry> entries(1 + counts % 4);
    for (Entry& e : entries)
        e = ReadEntry(in);
    const int answers = 1 + (counts >> 2) % 3;

    fs::create_directories(gameFolder / "sub");
    fs::create_directories(gameFolder / "deep/er");
    fs::create_directories(gameFolder / "taken");
    std::vector<File> list;
    for (const Entry& e : entries) {
        if (!e.old.empty())
            std::ofstream(gameFolder / to_native_path(e.name), std::ios::binary) << e.old;
        const std::int64_t size = e.noCopy ? 0 : static_cast<std::int64_t>(e.content.size() / 2 + 1);
        list.emplace_back(false, false, e.name, e.wrongDigest ? std::string(32, '0') : Md5Text(e.content), size, 0);
    }
    list.emplace_back();  // the end marker
    const std::size_t end = entries.size();

    Window window;
    RunState run(window.Settings(gameFolder), window.savedTimestamp);
    // Two workers, and copies of a few kilobytes already cut into blocks: both ways of decoding.
    ParallelDecoder pool(2, 4096);
    run.decodePool = &pool;
    run.pass.list = &list;
    run.pass.current = 0;
    for (const File& f : list)
        run.totalToFetch += f.size;

    bool delivered = false;
    for (int a = 0; a < answers && !delivered; ++a) {
        const std::uint8_t mode = in.Byte();
        std::string answer =
            (mode & 0x01) ? in.Bytes(in.Number(2)) : BuiltAnswer(in, mode, entries, std::min(run.pass.current, end));
        bool aborted = false;
        std::size_t at = 0;
        for (const std::size_t n : ChunkSizes(in.Byte(), answer.size())) {
            if (ParallelDecoder::write_callback(answer.data() + at, 1, n, &run) != n) {
                aborted = true;
                break;
            }
            at += n;
        }
        const AnswerVerdict verdict = pool.end_answer(run, !aborted);
        delivered = !aborted && verdict.kind == AnswerVerdict::Kind::done && run.pass.current >= end;
        // Only a text where data belongs is sent again from the file it stopped at.
        if (!delivered && verdict.kind != AnswerVerdict::Kind::serverText)
            break;
    }
    run.decodePool = nullptr;
    run.pass.list = nullptr;
    return entries;
}

int descriptors = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    platform::MainQueue::BindToCurrentThread();
    platform::SetBoxesPrinted(false);
    // Each run initialises libcurl and cleans it up again; one reference held for good keeps
    // that from loading and unloading the TLS library for every input.
    Check(curl_global_init(CURL_GLOBAL_DEFAULT) == 0, "libcurl cannot be initialised");
    char folder[] = "/tmp/vantmoor-fuzz-decoder-XXXXXX";
    Check(::mkdtemp(folder) != nullptr, "cannot make the game folder");
    gameFolder = folder;
    fs::current_path(gameFolder);  // the decoder writes relative to the working folder
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(gameFolder, ec);
    });
    // A first pass opens what the libraries keep open for good.
    ByteReader nothing(nullptr, 0);
    RunPass(nothing);
    EmptyGameFolder();
    platform::TakeRecordedBoxes();
    descriptors = fuzzsupport::OpenDescriptorsUnder(gameFolder.string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ByteReader in(data, size);
    CheckGameFolder(RunPass(in));
    Check(fuzzsupport::OpenDescriptorsUnder(gameFolder.string()) == descriptors, "a descriptor was leaked");
    EmptyGameFolder();
    platform::TakeRecordedBoxes();
    return 0;
}
