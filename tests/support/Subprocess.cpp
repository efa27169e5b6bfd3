/*
 * Finds the programs the tests run and runs them as child processes. SpawnProgram derives the
 * child's environment from this process's own, starts it with posix_spawnp with its standard
 * streams redirected to files, and leaves the waiting to the caller. RunProgram calls it with both
 * output files in a scratch folder, polls for the exit against a deadline and reads the files
 * back. Environment variables choose the launcher under test, and a name ending in .exe marks it
 * as the Windows build.
 */
#include "support/Subprocess.h"

#include "support/TempDir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace testsupport {

std::string BuiltProgram(const std::string& name)
{
    return std::string(VANTMOOR_BINARY_DIR) + "/bin/" + name;
}

namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::string LauncherUnderTest::Program()
{
    // An unset variable and an empty one both mean this build's own launcher.
    const std::string chosen = Environment("VANTMOOR_TEST_LAUNCHER");
    return chosen.empty() ? BuiltProgram("launcher") : chosen;
}

bool LauncherUnderTest::Windows()
{
    return Program().ends_with(".exe");
}

std::string LauncherUnderTest::FileName()
{
    return Windows() ? "launcher.exe" : "launcher";
}

std::vector<std::string> LauncherUnderTest::Command(const std::string& path)
{
    // With a runner set, the launcher's path becomes the runner's first argument, for example
    // {runner, "/tmp/x/launcher.exe"}.
    const std::string runner = Environment("VANTMOOR_TEST_LAUNCHER_RUNNER");
    if (runner.empty())
        return {path};
    return {runner, path};
}

std::string LauncherUnderTest::UpdateScript()
{
    return Windows() ? "update.bat" : "update.sh";
}

pid_t SpawnProgram(const std::vector<std::string>& argv, const ProcessOptions& options, const StandardStreams& streams)
{
    std::vector<std::string> env;
    // An inherited entry is dropped when its name is to be unset or is set anew; setEnv is
    // appended afterwards, so NAME=value replaces the inherited NAME rather than appearing twice.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // An entry with no '=' gives npos, so its whole text counts as the name.
        const std::string name = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const auto& u : options.unsetEnv)
            drop = drop || u == name;
        for (const auto& s : options.setEnv)
            drop = drop || s.substr(0, s.find('=')) == name;
        if (!drop)
            env.push_back(entry);
    }
    env.insert(env.end(), options.setEnv.begin(), options.setEnv.end());

    // The pointers point into argv and env, which outlive the spawn call; posix_spawnp takes
    // non-const arrays, hence the casts.
    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, streams.in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, streams.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, streams.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in order, so the streams are opened before the chdir and relative stream
    // paths resolve from the test's own folder.
    if (!options.cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
    pid_t pid = -1;
    // posix_spawnp reports failure in its return value, not in errno, hence strerror(rc).
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    return pid;
}

ProcessResult RunProgram(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    // The scratch folder and both files are removed when RunProgram returns, after the files have
    // been read.
    TempDir scratch("vantmoor-proc");
    const std::string outPath = (scratch / "out").string(), errPath = (scratch / "err").string();
    const pid_t pid = SpawnProgram(argv, options, {.out = outPath, .err = errPath});

    ProcessResult result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + options.deadline;
    for (;;) {
        // Polls every 10 ms instead of blocking, so the deadline can be checked between polls.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        // The blocking waitpid after SIGKILL reaps the child, so no zombie is left.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // The note comes first, and the child's own stderr is appended after it.
            result.err = "[killed at the deadline]\n";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // After a kill at the deadline the status shows a signal, so exitCode stays -1 and signal
    // becomes SIGKILL.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.out = ReadFile(outPath);
    result.err += ReadFile(errPath);
    return result;
}

}  // namespace testsupport
