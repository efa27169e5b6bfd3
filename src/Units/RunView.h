#pragma once
// RunView: what an update run shows, as its front end shows it. The run calls it on the main
// thread only (its notices are applied there), so an implementation needs no lock; problems are
// the exception: they are reported on the thread that met them (ProblemReporter).

#include "Units/ProblemReporter.h"

#include <cstdint>
#include <string>

// Status codes the run reports with its status line (the window keeps them in lblStatus.Tag):
// n > 0 shows text n, -n text n followed by a path.
enum StatusCode : int {
    kStatusChecking = 1,
    kStatusFailed = 3,
    kStatusDownloading = -4,
    kStatusReady = 6,
    kStatusUpToDate = 7,
    kStatusManifest = 8,
};

// Texts of the active language shown by number outside the status line.
enum TextId : int {
    kTextFileInUse = 11,     // "FILE IN USE!"
    kTextCaseHint = 12,      // "Path is case-sensitive - try to correct it."
    kTextNotInstalled = 13,  // "The game is not installed yet: " and the game's path (the window's Start)
};

class RunView : public ProblemReporter {
public:
    // The status line: its code (n > 0 shows text n, -n text n followed by a path) and its text.
    virtual void set_status_code(int code) = 0;
    virtual void set_status_text(const std::string& text) = 0;
    // The amounts ("5 MB of 20 MB (25%)") and the speed; both are shown or hidden together.
    virtual void set_progress_text(const std::string& text) = 0;
    virtual void set_speed_text(const std::string& text) = 0;
    virtual void show_amounts(bool visible) = 0;
    // The bar of the file being fetched and the bar of the whole run.
    virtual void set_file_position(std::int64_t position) = 0;
    virtual void set_file_max(std::int64_t max) = 0;
    virtual void set_total_position(std::int64_t position) = 0;
    virtual void set_total_max(std::int64_t max) = 0;
    virtual std::int64_t total_position() const = 0;
    virtual std::int64_t total_max() const = 0;
    // The start button and the full check button, enabled or disabled together.
    virtual void enable_buttons(bool enabled) = 0;
    // Progress on the window's task button: shown or not, and how far the run is.
    virtual void show_taskbar_progress(bool shown) = 0;
    virtual void set_taskbar_progress(std::uint64_t completed, std::uint64_t total) = 0;
};

// A bar's values for a front end that keeps them without drawing a bar; a new bar stands at 0
// of 100, as the window's bars do.
struct BarValues {
    std::int64_t position = 0;
    std::int64_t max = 100;
};
