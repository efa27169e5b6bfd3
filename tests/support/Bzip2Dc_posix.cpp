// The bzip2 program itself.

#include "support/Bzip2Dc.h"

#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace testsupport {

Bzip2Result Bzip2Dc(const std::filesystem::path& scratch, const std::string& stream)
{
    WriteFile(scratch / "copy.bz2", stream);
    ProcessOptions options;
    // The shell's redirect creates `plain` before bzip2 runs, so whatever bzip2 wrote before a
    // failure is still read back along with the exit status.
    const auto r = RunProgram(
        {"sh", "-c", "bzip2 -dc '" + (scratch / "copy.bz2").string() + "' > '" + (scratch / "plain").string() + "'"},
        options);
    return {r.exitCode == 0, ReadFile(scratch / "plain")};
}

}  // namespace testsupport
