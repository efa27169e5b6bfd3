#pragma once
// The update run's fixture: a game folder with its launcher folder, started from another folder,
// and the boxes a run showed. Shared by the rows every system has and those of one system, so it
// lives outside an unnamed namespace (one fixture type for the whole suite).

#include "Units/DownloaderThread.h"
#include "platform/core/MessageBox.h"
#include "support/QuietBoxes.h"
#include "support/RunHarness.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace runtest {

const std::string kManifestStatus = "Downloading updates list";
const std::string kChecking = "Checking files, please wait...";
const std::string kUpToDate = "All files are up to date";
const std::string kReady = "You may start the game";
const std::string kFailed = "Could not update files";

// One game folder with its launcher folder, and the boxes a run showed.
class Run : public ::testing::Test {
protected:
    testsupport::QuietBoxes quiet;  // the first member: quiet before SetUp, printing again after TearDown

    void SetUp() override
    {
        platform::TakeRecordedBoxes();
        // Started from another folder: nothing may land there.
        cwd = std::make_unique<testsupport::ScopedCwd>(elsewhere.Path());
    }
    void TearDown() override
    {
        cwd.reset();
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path())) << "the run wrote into the working folder";
    }

    // Runs one update; returns the harness (statuses, controls) after the run.
    std::unique_ptr<testsupport::RunHarness> Update(const std::string& address, const std::string& ca = {},
                                                    bool fullCheck = false)
    {
        auto h = testsupport::RunHarness::Update(address, game.Path(), saved, [&](DownloadSettings& s) {
            s.caBundle = ca;
            s.fullCheck = fullCheck;
            s.connectTimeout = connectLimit;
            s.manifestLimit = manifestLimit;
        });
        // What the run reported to its view; the boxes the headless backend also recorded go.
        boxes = h->TakeProblems();
        platform::TakeRecordedBoxes();
        return h;
    }

    std::string Read(const std::string& rel) { return testsupport::ReadFile(game / rel); }
    std::optional<double> DataDat()
    {
        const std::string bytes = testsupport::ReadFile(game / "data.dat");
        if (bytes.size() != 8)
            return std::nullopt;
        std::uint64_t bits = 0;
        std::memcpy(&bits, bytes.data(), 8);
        return std::bit_cast<double>(bits);
    }

    testsupport::TempDir server{"vantmoor-server"};
    testsupport::TempDir game{"vantmoor-game"};  // the launcher's folder
    testsupport::TempDir elsewhere{"vantmoor-cwd"};
    std::unique_ptr<testsupport::ScopedCwd> cwd;
    double saved = 0.0;
    std::vector<platform::BoxRecord> boxes;
    std::int64_t manifestLimit = kManifestLimit;
    // The run's own limit, unless a row tests the limit itself: a TLS handshake counts toward it,
    // and under Wine on a busy machine one can take seconds.
    std::chrono::seconds connectLimit{30};
};

}  // namespace runtest
