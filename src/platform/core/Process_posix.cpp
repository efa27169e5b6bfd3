/*
 * POSIX process services: an exit that flushes the C streams and then skips destructors, the
 * executable path read from /proc/self/exe, and script launching through /bin/sh in a new session.
 */
#include "platform/core/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace platform {

void ExitProcess(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

int CurrentProcessId()
{
    return static_cast<int>(getpid());
}

std::string ExecutablePath()
{
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, the result is an empty path.
    return ec ? std::string() : path.string();
}

std::string SelfExecutableFile()
{
    return "/proc/self/exe";
}

void StartScriptDetached(const std::string& path)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, descriptors 0, 1 and 2 are reopened on /dev/null: standard input read-only,
    // the others write-only.
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // POSIX_SPAWN_SETSID gives the script its own session, so it is not tied to this process's
    // terminal.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    const std::string shell = "/bin/sh";
    char* argv[] = {const_cast<char*>(shell.c_str()), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid;
    posix_spawn(&pid, shell.c_str(), &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
}

void PrepareConsoleOutput()
{}

}  // namespace platform
