#pragma once
// While a QuietBoxes lives, the headless message boxes are only recorded, not printed; printing
// comes back when it goes away, however the test ends (a failed ASSERT returns early).

#include "platform/core/MessageBox.h"

namespace testsupport {

class QuietBoxes {
public:
    QuietBoxes() { platform::SetBoxesPrinted(false); }
    ~QuietBoxes() { platform::SetBoxesPrinted(true); }
    QuietBoxes(const QuietBoxes&) = delete;
    QuietBoxes& operator=(const QuietBoxes&) = delete;
};

}  // namespace testsupport
