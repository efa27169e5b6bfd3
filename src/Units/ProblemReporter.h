#pragma once
// Where the update engine reports a problem the player must see: a text, a caption and an
// icon, as a box shows them. The thread that met the problem reports it and waits until the
// report returns (a box stays open until it is closed), so only that thread is held up; the
// window stays usable. Several threads may report at once (the checker threads do).

#include "platform/core/MessageBox.h"

#include <string>

class ProblemReporter {
public:
    virtual ~ProblemReporter() = default;

    // Shows the problem as a box without an owner window (platform::MessageBox).
    virtual void report_problem(const std::string& text, const std::string& caption, platform::BoxIcon icon);
};

// A reporter for work outside a run (a tool, a digest asked for on its own): every problem is a box.
ProblemReporter& shown_boxes();
