#pragma once
// The decoder's fixture: a game folder as the working folder and a pass over a list of copies,
// fed chunk by chunk as libcurl would. Shared by the rows every system has and those of one
// system, so it lives outside an unnamed namespace (one fixture type for the whole suite).

#include "Units/Decoder.h"
#include "Units/DownloaderThread.h"
#include "platform/core/MessageBox.h"
#include "support/Bytes.h"
#include "support/QuietBoxes.h"
#include "support/RunHarness.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace decodertest {

struct Copy {
    std::string path, content;
};

class Decoder : public ::testing::Test {
protected:
    testsupport::QuietBoxes quiet;  // the first member: quiet before SetUp, printing again after TearDown

    void SetUp() override
    {
        platform::TakeRecordedBoxes();
        cwd = std::make_unique<testsupport::ScopedCwd>(dir.Path());
    }
    void TearDown() override
    {
        run.reset();
        cwd.reset();
    }

    // A pass over `copies` (plus an end marker), ready for its first chunk.
    void Start(const std::vector<Copy>& copies, const std::vector<std::string>& wrongDigests = {})
    {
        run = std::make_unique<RunState>(h.Settings("http://127.0.0.1:1/", dir.Path()), h.savedTimestamp);
        list.clear();
        for (const auto& c : copies) {
            const bool wrong = std::find(wrongDigests.begin(), wrongDigests.end(), c.path) != wrongDigests.end();
            list.emplace_back(false, false, c.path, wrong ? std::string(32, '0') : testsupport::Md5Hex(c.content),
                              static_cast<std::int64_t>(testsupport::Bzip2(c.content).size()), 0);
        }
        list.emplace_back();
        run->pass.list = &list;
        run->pass.current = 0;
        for (const auto& f : list)
            run->totalToFetch += f.size;
    }

    std::size_t Feed(std::string bytes) { return decode_chunk(bytes.data(), 1, bytes.size(), run.get()); }

    static std::string Answer(const std::vector<Copy>& copies)
    {
        std::string out;
        for (const auto& c : copies)
            out += testsupport::Bzip2(c.content);
        return out;
    }

    // Files in the game folder other than the given ones (temporary copies left behind, say).
    std::vector<std::string> Strays(const std::vector<std::string>& expected)
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path())) {
            const std::string rel = std::filesystem::relative(e.path(), dir.Path()).generic_string();
            if (e.is_regular_file() && std::find(expected.begin(), expected.end(), rel) == expected.end())
                out.push_back(rel);
        }
        return out;
    }

    testsupport::TempDir dir;
    std::unique_ptr<testsupport::ScopedCwd> cwd;
    testsupport::RunHarness h;
    std::vector<File> list;
    std::unique_ptr<RunState> run;
};

}  // namespace decodertest
