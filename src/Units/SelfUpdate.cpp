// Self-update: when the manifest publishes a build of the launcher whose digest differs from
// the running one, fetch it through the decoder, write a script that swaps the executables once
// this process has ended, start the script and ask the application to end.

#include "Units/SelfUpdate.h"
#include "Units/Decoder.h"
#include "Units/RunState.h"
#include "Units/Transfer.h"

#include "platform/core/Clock.h"
#include "platform/core/Exception.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

std::string shell_quote(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

namespace {

// A relative path run as a command must not be looked up in PATH.
std::string command_path(const std::string& relative)
{
    return relative.find('/') == std::string::npos ? "./" + relative : relative;
}

} // namespace

std::string update_script_text(const UpdateScript& s)
{
    const std::string own = to_native_path(s.ownPath);
    std::string text = "#!/bin/sh\n";
    if (!s.folder.empty())
        text += "cd -- " + shell_quote(s.folder) + " || exit 1\n";
    // The old launcher is closing by itself: give it 2 s, ask it to end only if it is still there,
    // and give it 2 s more.
    const std::string pid = std::to_string(s.pid);
    text += "i=0\n";
    text += "while kill -0 " + pid + " 2>/dev/null; do\n";
    text += "  i=$((i+1))\n";
    text += "  [ $i -eq 20 ] && kill " + pid + " 2>/dev/null\n";
    text += "  [ $i -ge 40 ] && break\n";
    text += "  sleep 0.1\n";
    text += "done\n";
    text += "rm -f -- " + shell_quote(s.executable) + "\n";
    if (s.renameNew)
        text += "mv -f -- " + shell_quote(own + ".new") + " " + shell_quote(own) + "\n";
    text += "setsid " + shell_quote(command_path(own)) + " </dev/null >/dev/null 2>&1 &\n";
    text += "rm -f -- " + shell_quote(s.scriptPath) + "\n";
    return text;
}

void write_update_script(const std::string& path, const std::string& text)
{
    auto fail = [&](const char* what) {
        throw platform::Exception("Cannot " + std::string(what) + " file \"" + path + "\". " + std::strerror(errno));
    };
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        fail("replace");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0)
        fail("create");
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            ::close(fd);
            fail("write");
        }
        done += static_cast<std::size_t>(w);
    }
    ::fchmod(fd, 0700);  // whatever the umask took away
    if (::close(fd) != 0)
        fail("write");
}

void start_update_script(const std::string& path)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    const std::string shell = "/bin/sh";
    char* argv[] = {const_cast<char*>(shell.c_str()), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid;
    posix_spawn(&pid, shell.c_str(), &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
}

SelfUpdateResult self_update(RunState& run, const File& own)
{
    const std::string executable = platform::ExecutablePath();
    Digest digest{};
    // An executable that cannot be read counts as different.
    if (file_md5(executable, digest) && digest == own.hash)
        return SelfUpdateResult::upToDate;

    std::vector<File> list{own, File()};
    auto fail = [&] {
        run.decoder.discard();
        run.list = &list;
        run.report_transfer_failure();
        run.list = nullptr;
        return SelfUpdateResult::failed;
    };
    if (!own_path_allowed(own.path)) {
        run.current = 0;  // the box names the refused path
        run.transfer.failureReason.clear();
        return fail();
    }

    run.set_status(kStatusDownloading, own.path);
    run.push_notice();

    run.list = &list;
    run.current = 0;
    run.totalToFetch = own.size;
    run.decoder.clear_digest_result();
    run.prepare_transfer(run.handle, file_url(run.settings.address, own.path), &decode_chunk);
    run.lastSample = platform::PerformanceCounter();
    const bool fetched = run.perform_transfer(run.handle);
    run.raise_pending_error();
    if (!fetched || !run.decoder.digest_matched())
        return fail();
    run.list = nullptr;
    curl_easy_cleanup(run.handle);
    run.handle = nullptr;

    const std::string folder = run.launcher_folder();
    const std::string own_native = to_native_path(own.path);
    const std::string newBuild = folder + own_native + ".new";
    UpdateScript script;
    script.pid = platform::CurrentProcessId();
    script.executable = executable;
    script.ownPath = own.path;
    script.renameNew = ::access(newBuild.c_str(), F_OK) == 0;
    script.scriptPath = folder + "update.sh";
    script.folder = folder;
    // The build is started by the script: it must be executable whatever the server's copy was.
    ::chmod((folder + own_native + (script.renameNew ? ".new" : "")).c_str(), 0755);
    write_update_script(script.scriptPath, update_script_text(script));
    start_update_script(script.scriptPath);

    platform::Terminate();
    return SelfUpdateResult::restarting;
}
