#pragma once
// TDownloaderThread: the update worker. One run fetches the manifest, reads it, replaces the
// launcher when a new build is published, checks the game folder, fetches what is missing or
// stale, and saves the newest fetched timestamp. It never touches its front end itself: every
// change is written into the pending notice (RunState) and applied to its view on the main
// thread synchronously.

#include "Units/RunState.h"
#include "rules/DataDat.h"
#include "platform/core/Thread.h"

#include <optional>
#include <string>
#include <vector>

class TDownloaderThread : public platform::TThread, public RunState {
public:
    TDownloaderThread(bool createSuspended, const DownloadSettings& settings, double& savedTimestamp);
    ~TDownloaderThread() override;

    bool stopping() const override { return Terminated(); }

protected:
    void Execute() override;

private:
    // The steps, in order: run() calls the others.
    void run();
    // Fetches files.xml and reads it; false after the box (the run then ends).
    bool fetch_manifest(std::vector<File>& files, File& own);
    void end_of_run();
    void save_timestamp(double newest);
};

// The manifest transfer's callbacks (userdata: the RunState): the announced length sets the bars'
// maximum; the body goes to the run's manifest stream, refused past its limit.
std::size_t read_length_header(char* buffer, std::size_t size, std::size_t count, void* run);
std::size_t write_manifest_chunk(char* data, std::size_t size, std::size_t count, void* run);

// Run helpers (DownloaderThread.cpp).
void put_big_files_first(std::vector<File>& list);
std::optional<double> newest_timestamp(const std::vector<File>& list);
// "256 MiB" for whole mebibytes, "1000 bytes" otherwise.
std::string byte_size_text(std::int64_t bytes);
