// Self-update: replacing the launcher's own executable when the manifest publishes a new build.

#include "Units/DownloaderThread.h"

#include "platform/core/MessageBox.h"
#include "platform/core/Process.h"

SelfUpdateResult self_update(TDownloaderThread& run, const File& own)
{
    Digest digest{};
    if (file_md5(platform::ExecutablePath(), digest) && digest == own.hash)
        return SelfUpdateResult::upToDate;
    // Replacing the running build is not available yet: say so rather than run an old build
    // silently against a manifest that asks for a new one.
    run.set_status_code(kStatusFailed);
    platform::MessageBox("This launcher cannot replace itself yet: " + own.path, "Unable to download...",
                         platform::BoxIcon::Error);
    run.set_status_text(run.str(3));
    run.push_notice();
    return SelfUpdateResult::failed;
}
