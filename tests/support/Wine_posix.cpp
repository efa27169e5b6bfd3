/*
 * Outside Windows there is no Wine, so UnderWine always answers false.
 */
#include "support/Wine.h"

namespace testsupport {

bool UnderWine()
{
    return false;
}

}  // namespace testsupport
