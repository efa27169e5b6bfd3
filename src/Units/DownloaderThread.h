#pragma once
// TDownloaderThread: the update worker. One run fetches the manifest, reads it, replaces the
// launcher when a new build is published, checks the game folder, fetches what is missing or
// stale, and saves the newest fetched timestamp. It never touches its front end itself: every
// change is written into the pending notice of its state (RunState) and applied to its view on
// the main thread synchronously. Front ends drive it through UpdateRun.

#include "Units/Manifest.h"
#include "Units/RunState.h"
#include "Units/SpeedMeter.h"
#include "rules/DataDat.h"
#include "platform/core/Thread.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TDownloaderThread : public platform::TThread {
public:
    TDownloaderThread(bool createSuspended, const DownloadSettings& settings, double& savedTimestamp);
    ~TDownloaderThread() override;

    // Asks the run to stop: the steps that look (the local check) end early.
    void stop();

protected:
    void Execute() override;

private:
    // The steps, in order: run() calls the others.
    void run();
    // Fetches files.xml and reads it; false after the box (the run then ends).
    bool fetch_manifest(std::vector<File>& files, File& own);
    void end_of_run();
    void save_timestamp(double newest);

    RunState state_;
};

// What the manifest's transfer keeps while it runs: the reader fed as the text arrives (the
// whole text is never held), the bytes so far and how fast they come, and whether the text
// passed the run's limit.
struct ManifestFetch {
    explicit ManifestFetch(RunState& r, std::string address = {}, std::string runTarget = {})
        : run(r),
          reader(std::make_unique<ManifestReader>(std::move(address), std::move(runTarget)))
    {}

    RunState& run;
    std::unique_ptr<ManifestReader> reader;
    std::int64_t bytes = 0;
    bool tooLarge = false;
    SpeedMeter meter;
};

// The manifest transfer's callbacks (userdata: the ManifestFetch): the announced length sets the
// bars' maximum; the body goes to the reader, refused past the run's limit.
std::size_t read_length_header(char* buffer, std::size_t size, std::size_t count, void* fetch);
std::size_t write_manifest_chunk(char* data, std::size_t size, std::size_t count, void* fetch);

// Run helpers (DownloaderThread.cpp).
void put_big_files_first(std::vector<File>& list);
std::optional<double> newest_timestamp(const std::vector<File>& list);
// "256 MiB" for whole mebibytes, "1000 bytes" otherwise.
std::string byte_size_text(std::int64_t bytes);
