#pragma once
// A private desktop session for a program under test: its own HOME with XDG folders (a
// user-dirs.dirs naming a desktop folder, a mimeapps.list that sends http, https and mailto
// addresses and HTML and text files to a recording handler) and its own session bus. Nothing of the machine's own
// session or home is seen or changed.

#include "support/TempDir.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class DesktopSession {
public:
    // `bus`: start a private session bus. Throws std::runtime_error when it does not come up.
    explicit DesktopSession(bool bus = true);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // "NAME=value" for a program started in the session. Without a bus, no bus address: the
    // caller unsets DBUS_SESSION_BUS_ADDRESS (UnsetEnv).
    std::vector<std::string> Env() const;
    static std::vector<std::string> UnsetEnv()
    {
        return {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "GDK_BACKEND"};
    }
    std::filesystem::path Home() const { return home_.Path(); }
    std::filesystem::path DesktopFolder() const { return home_ / "Desktop"; }
    std::filesystem::path DataHome() const { return home_ / ".local/share"; }
    const std::string& BusAddress() const { return busAddress_; }

    // The addresses the recording handler was started with, in order.
    std::vector<std::string> Opened() const;

private:
    TempDir home_{"vantmoor-home"};
    pid_t bus_ = -1;
    std::string busAddress_;
};

}  // namespace testsupport
