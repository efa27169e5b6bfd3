#pragma once
// The decoder's fixture: a game folder as the working folder and a pass over a list of copies,
// fed chunk by chunk to the pass's decoder as libcurl would, on a run's state alone (no worker
// thread). Shared by the rows every system has and those of one
// system, so it lives outside an unnamed namespace (one fixture type for the whole suite).

#include "Units/Decoder.h"
#include "Units/ParallelDecoder.h"
#include "Units/RunState.h"
#include "platform/core/Clock.h"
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
        End();
        run.reset();
        cwd.reset();
    }

    // A pass over `copies` (plus an end marker), ready for its first chunk; `sizes` overrides
    // the list's size of a copy (a manifest whose sizes are wrong).
    void Start(const std::vector<Copy>& copies, const std::vector<std::string>& wrongDigests = {},
               const std::vector<std::pair<std::string, std::int64_t>>& sizes = {})
    {
        End();
        run = std::make_unique<RunState>(h.Settings("http://127.0.0.1:1/", dir.Path()), h.savedTimestamp);
        list.clear();
        for (const auto& c : copies) {
            const bool wrong = std::find(wrongDigests.begin(), wrongDigests.end(), c.path) != wrongDigests.end();
            auto size = static_cast<std::int64_t>(testsupport::Bzip2(c.content).size());
            for (const auto& [path, given] : sizes)
                if (path == c.path)
                    size = given;
            list.emplace_back(false, false, c.path, wrong ? std::string(32, '0') : testsupport::Md5Hex(c.content), size,
                              0);
        }
        list.emplace_back();
        run->pass.list = &list;
        run->pass.current = 0;
        for (const auto& f : list)
            run->totalToFetch += f.size;
        pool = std::make_unique<ParallelDecoder>(workers, splitThreshold);
        run->decodePool = pool.get();
    }

    std::size_t Feed(std::string bytes)
    {
        return ParallelDecoder::write_callback(bytes.data(), 1, bytes.size(), run.get());
    }

    // The answer has ended (`whole`: without a transfer error): the decoder's verdict, once
    // every copy it was given has been reported.
    AnswerVerdict End(bool whole = true)
    {
        if (!pool)
            return {};
        AnswerVerdict verdict = pool->end_answer(*run, whole);
        run->decodePool = nullptr;
        pool.reset();
        return verdict;
    }

    // Feeds `answer` in chunks of `chunk` bytes, as far as the decoder takes them, and ends it.
    AnswerVerdict Deliver(const std::string& answer, std::size_t chunk)
    {
        bool taken = true;
        for (std::size_t at = 0; at < answer.size() && taken; at += chunk) {
            const std::string part = answer.substr(at, chunk);
            taken = Feed(part) == part.size();
        }
        return End(taken);
    }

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
    unsigned workers = 2;
    std::int64_t splitThreshold = ParallelDecoder::kSplitThreshold;
    std::unique_ptr<RunState> run;
    std::unique_ptr<ParallelDecoder> pool;
};

}  // namespace decodertest
