/*
 * Sends each message box to an installed backend, or, when none is set, records it in a list and
 * can also echo it to standard error. One mutex guards the backend, the list and the print flag.
 * MessageBox copies the backend while holding the lock and calls the copy after the lock is
 * released, so a backend that blocks until its box closes never holds the lock. TakeRecordedBoxes
 * empties the list by swapping it out.
 */
#include "platform/core/MessageBox.h"

#include "platform/core/PrintableText.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

std::mutex boxMutex;
MessageBoxBackend backend;        // guarded by boxMutex
std::vector<BoxRecord> recorded;  // guarded by boxMutex
// Printing starts on; turning it off still records boxes but writes no line.
bool printed = true;              // guarded by boxMutex

}  // namespace

const char* IconName(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Error:
        return "error";
    case BoxIcon::Warning:
        return "warning";
    case BoxIcon::Info:
        return "info";
    case BoxIcon::None:
        break;
    }
    return "none";
}

std::string FormatBoxLine(const BoxRecord& box)
{
    std::string text;
    // A line break becomes a backslash and "n", so each box stays on one output line; a carriage
    // return is dropped, so CR LF gives a single "\n".
    for (char c : box.text) {
        if (c == '\n')
            text += "\\n";
        else if (c != '\r')
            text += c;
    }
    return std::string("[") + IconName(box.icon) + "] " + PrintableText(box.caption) + ": " + PrintableText(text);
}

void MessageBox(const std::string& text, const std::string& caption, BoxIcon icon)
{
    BoxRecord box{text, caption, icon};
    MessageBoxBackend current;
    {
        std::lock_guard lock(boxMutex);
        current = backend;
        if (!current) {
            recorded.push_back(box);
            if (printed) {
                std::string line = FormatBoxLine(box) + "\n";
                std::fputs(line.c_str(), stderr);
                std::fflush(stderr);
            }
            return;
        }
    }
    // Runs outside the lock, so the backend may itself call SetMessageBoxBackend or MessageBox.
    current(box);
}

MessageBoxBackend SetMessageBoxBackend(MessageBoxBackend next)
{
    std::lock_guard lock(boxMutex);
    MessageBoxBackend previous = std::move(backend);
    backend = std::move(next);
    return previous;
}

std::vector<BoxRecord> TakeRecordedBoxes()
{
    std::lock_guard lock(boxMutex);
    std::vector<BoxRecord> out;
    out.swap(recorded);
    return out;
}

void SetBoxesPrinted(bool on)
{
    std::lock_guard lock(boxMutex);
    printed = on;
}

}  // namespace platform
