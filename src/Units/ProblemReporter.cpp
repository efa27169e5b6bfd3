/*
 * The default reporter shows a box and waits for it; one shared reporter serves work outside a
 * run.
 */
#include "Units/ProblemReporter.h"

void ProblemReporter::report_problem(const std::string& text, const std::string& caption, platform::BoxIcon icon)
{
    platform::MessageBox(text, caption, icon);
}

ProblemReporter& shown_boxes()
{
    // Built once on the first call; every later call returns this same object.
    static ProblemReporter boxes;
    return boxes;
}
