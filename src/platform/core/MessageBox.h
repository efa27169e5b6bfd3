#pragma once
// Modal message boxes without an owner window, callable from any thread. The caller blocks
// until the box is closed. The front end installs a backend; without one, boxes are recorded
// and written to standard error (the headless backend).

#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class BoxIcon { None, Error, Warning, Info };

struct BoxRecord {
    std::string text;
    std::string caption;
    BoxIcon icon;
};

// Shows a box and returns when it has been closed.
void MessageBox(const std::string& text, const std::string& caption, BoxIcon icon);

using MessageBoxBackend = std::function<void(const BoxRecord&)>;
// Replaces the backend (null restores the headless one). Returns the previous backend.
MessageBoxBackend SetMessageBoxBackend(MessageBoxBackend backend);

// The headless backend: every box shown since the last call, oldest first; the list is emptied.
std::vector<BoxRecord> TakeRecordedBoxes();
// Whether the headless backend also prints boxes to standard error (default: yes).
void SetBoxesPrinted(bool printed);

// "[error|warning|info|none] CAPTION: TEXT", line breaks in the text written as "\n", other
// control characters escaped (PrintableText).
std::string FormatBoxLine(const BoxRecord& box);
const char* IconName(BoxIcon icon);

}  // namespace platform
