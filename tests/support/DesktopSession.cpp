/*
 * Builds a throwaway home for a program under test. It holds a user-dirs file naming a Desktop
 * folder, a recorder script, and a desktop entry plus mimeapps.list that make the recorder the
 * handler for web and mail addresses and HTML and text files. Optionally it also starts a private
 * dbus-daemon. Env points a child at this home and bus; Opened reads back what the recorder
 * logged.
 */
#include "support/DesktopSession.h"

#include "support/Subprocess.h"
#include "support/WaitUntil.h"

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>

#include <sstream>
#include <stdexcept>

namespace testsupport {

DesktopSession::DesktopSession(bool bus)
{
    const auto config = home_ / ".config";
    WriteFile(config / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    std::filesystem::create_directories(DesktopFolder());
    const auto recorder = home_ / "recorder";
    // Each run appends its first argument as one line to `opened`, so the lines keep the order the
    // handler was started in.
    WriteFile(recorder, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (home_ / "opened").string() + "'\n");
    ::chmod(recorder.c_str(), 0755);
    WriteFile(DataHome() / "applications/recorder.desktop",
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.string() +
                  " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;"
                  "text/html;text/plain;\n");
    WriteFile(
        config / "mimeapps.list",
        "[Default Applications]\nx-scheme-handler/http=recorder.desktop\nx-scheme-handler/https=recorder.desktop\n"
        "x-scheme-handler/mailto=recorder.desktop\ntext/html=recorder.desktop\ntext/plain=recorder.desktop\n");
    if (!bus)
        return;
    const auto addressFile = home_ / "bus-address";
    // --print-address=1 writes the address to standard output, which goes to the file; a trailing
    // newline marks it as complete.
    bus_ =
        SpawnProgram({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, {.out = addressFile.string()});
    if (!WaitUntil([&] {
            const std::string text = ReadFile(addressFile);
            return !text.empty() && text.back() == '\n';
        })) {
        ::kill(bus_, SIGKILL);
        ::waitpid(bus_, nullptr, 0);
        throw std::runtime_error("the private session bus did not start");
    }
    busAddress_ = ReadFile(addressFile);
    busAddress_.pop_back();
}

DesktopSession::~DesktopSession()
{
    if (bus_ > 0) {
        ::kill(bus_, SIGTERM);
        ::waitpid(bus_, nullptr, 0);
    }
}

std::vector<std::string> DesktopSession::Env() const
{
    std::vector<std::string> env{"HOME=" + Home().string(), "XDG_CONFIG_HOME=" + (home_ / ".config").string(),
                                 "XDG_DATA_HOME=" + DataHome().string(),
                                 "XDG_CACHE_HOME=" + (home_ / ".cache").string(),
                                 "XDG_RUNTIME_DIR=" + (home_ / "run").string()};
    // The runtime folder is created, with mode 0700, on each call.
    std::filesystem::create_directories(home_ / "run");
    ::chmod((home_ / "run").c_str(), 0700);
    if (!busAddress_.empty())
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress_);
    return env;
}

std::vector<std::string> DesktopSession::Opened() const
{
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(home_ / "opened"));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace testsupport
