// The launcher's window on a private X desktop (Xvfb, openbox, xcompmgr): the time from the
// program's start to the first painted frame of both windows, the resident memory of the
// window process once the update is over and it has idled, and the processor time it uses while idle, with the
// Start button animating (the game is ready) and without (the run waits for a server that does
// not answer, Start disabled); then the same launcher with a news page stamped: its first frame,
// the page on the screen, and the memory of the launcher with its web processes.
//
// The window's processor time is also measured minimised, with Start enabled.
//
//   window_bench [--idle-seconds=10] [benchmark flags]

#include "BenchSupport.h"

#include "support/Desktop.h"
#include "support/FaultServer.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

int idleSeconds = 10;
double firstFrameSeconds = -1, rssMiB = -1, cpuAnimated = -1, cpuStill = -1, cpuMinimised = -1;
// The same with a news page stamped: the first frame, the time until the page is shown, and the
// resident memory of the launcher with its web processes.
double newsFirstFrameSeconds = -1, newsShownSeconds = -1, newsRssMiB = -1, newsPssMiB = -1;
// Each process of the tree with its figures, for the notes.
std::string newsProcesses;

platform::TPngImage SkinPicture(const std::string& name)
{
    platform::TPngImage image;
    image.LoadFromFile((fs::path(VANTMOOR_BINARY_DIR) / "skin" / (name + ".png")).string());
    return image;
}

bool Near(std::uint32_t a, std::uint32_t b)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 4)
            return false;
    return true;
}

// A launcher stamped for `address` in a folder of its own, running on the desktop.
class Launcher {
public:
    Launcher(testsupport::Desktop& desktop, const std::string& address, const std::string& news = "")
    {
        const fs::path program = folder_ / "launcher";
        fs::copy_file(bench::Program("launcher"), program);
        std::vector<std::string> stamp{bench::Program("stamp"), program.string(), "--address",    address,
                                       "--run-target",          "game.bin",       "--no-shortcut"};
        if (!news.empty()) {
            stamp.push_back("--news");
            stamp.push_back(news);
        }
        const auto r = bench::RunChild(stamp);
        if (r.exitCode != 0)
            throw std::runtime_error("stamp failed");
        pid_ = testsupport::SpawnProgram({program.string()}, desktop.On({.cwd = folder_.Path()}), {});
    }
    ~Launcher()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    const fs::path& Folder() const { return folder_.Path(); }

    // Processor time (user and system) in seconds so far.
    double CpuSeconds() const
    {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string skip;
        for (int i = 0; i < 11; ++i)
            fields >> skip;
        long utime = 0, stime = 0;
        fields >> utime >> stime;
        return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    double ResidentMiB() const { return ResidentMiB(pid_); }
    static double ResidentMiB(pid_t pid)
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stod(line.substr(6)) / 1024.0;
        return -1;
    }
    // One process's memory: its resident set, and its proportional share (shared pages divided
    // among the processes that map them), in MiB.
    struct ProcessMemory {
        std::string name;
        double rssMiB = 0, pssMiB = 0;
    };
    static double KiBField(const fs::path& file, const std::string& field)
    {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(field, 0) == 0)
                return std::stod(line.substr(field.size())) / 1024.0;
        return 0;
    }
    // The launcher and every process below it (the web view's processes).
    std::vector<ProcessMemory> TreeMemory() const
    {
        std::map<pid_t, std::vector<pid_t>> children;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::ifstream in(entry.path() / "stat");
            std::string text((std::istreambuf_iterator<char>(in)), {});
            if (text.rfind(')') == std::string::npos)
                continue;
            std::istringstream fields(text.substr(text.rfind(')') + 2));
            std::string state;
            pid_t parent = 0;
            fields >> state >> parent;
            children[parent].push_back(static_cast<pid_t>(std::stol(name)));
        }
        std::vector<ProcessMemory> tree;
        std::vector<pid_t> open{pid_};
        while (!open.empty()) {
            const pid_t p = open.back();
            open.pop_back();
            const fs::path proc = "/proc/" + std::to_string(p);
            ProcessMemory m;
            std::ifstream comm(proc / "comm");
            std::getline(comm, m.name);
            m.rssMiB = KiBField(proc / "status", "VmRSS:");
            m.pssMiB = KiBField(proc / "smaps_rollup", "Pss:");
            tree.push_back(m);
            for (pid_t c : children[p])
                open.push_back(c);
        }
        return tree;
    }
    // The share of one processor the launcher uses over `seconds` of idling.
    double IdleCpuPercent(int seconds) const
    {
        const double before = CpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        return 100.0 * (CpuSeconds() - before) / seconds;
    }

private:
    TempDir folder_{"vantmoor-bench-window"};
    pid_t pid_ = -1;
};

void BM_Window(benchmark::State& state)
{
    const bench::PublishedGame& game = bench::PublishGame(2);
    testsupport::TestServer server(game.server);
    testsupport::Desktop desktop;
    // A skin pixel of MainForm at the screen's centre (both windows are centred) and one of
    // CloseBtn on MainFormFG, where both pictures are opaque.
    const platform::TPngImage skin = SkinPicture("pack.-1"), close = SkinPicture("CloseBtn.UpPict");
    const int left = (1024 - skin.Width()) / 2, top = (768 - skin.Height()) / 2;
    const std::uint32_t skinPixel = skin.Pixel(400, 300) & 0xFFFFFF, closePixel = close.Pixel(19, 12) & 0xFFFFFF;
    if ((skin.Pixel(400, 300) >> 24) != 0xFF || (close.Pixel(19, 12) >> 24) != 0xFF) {
        bench::Fail(state, "the probed skin pixels are not opaque");
        return;
    }
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        Launcher ready(desktop, server.HttpUrl());
        while (!(Near(desktop.PixelAt(left + 400, top + 300), skinPixel) &&
                 Near(desktop.PixelAt(left + 741, top + 101), closePixel))) {
            if (std::chrono::steady_clock::now() - started > std::chrono::seconds(60)) {
                bench::Fail(state, "the window did not appear");
                return;
            }
        }
        firstFrameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(firstFrameSeconds);
        if (!testsupport::WaitUntil([&] { return fs::exists(ready.Folder() / "data.dat"); },
                                    std::chrono::seconds(60))) {
            bench::Fail(state, "the update did not end");
            return;
        }
        cpuAnimated = ready.IdleCpuPercent(idleSeconds);
        // Once it has idled: right at the end of the run the pass's buffers are still held.
        rssMiB = ready.ResidentMiB();
        // Minimised: nobody sees Start's shine.
        const auto windows = desktop.Windows("vantmoor-launcher");
        if (windows.size() != 2) {
            bench::Fail(state, "the launcher's two windows are not there");
            return;
        }
        desktop.Xdotool({"windowminimize", std::to_string(windows[0].id)});
        if (!testsupport::WaitUntil([&] {
                const auto w = desktop.Windows("vantmoor-launcher");
                return w.size() == 2 && !w[0].viewable && !w[1].viewable;
            })) {
            bench::Fail(state, "the window was not minimised");
            return;
        }
        cpuMinimised = ready.IdleCpuPercent(idleSeconds);
    }
    {
        // The manifest never comes: the window waits with Start disabled.
        testsupport::FaultServer stalling([](const testsupport::FaultServer::Request&) {
            return testsupport::FaultServer::Reply{.bytes = "", .end = testsupport::FaultServer::Reply::End::Stall};
        });
        Launcher waiting(desktop, stalling.Url());
        testsupport::WaitUntil([&] { return !stalling.Requests().empty(); });
        testsupport::WaitUntil([&] { return Near(desktop.PixelAt(left + 741, top + 101), closePixel); });
        cpuStill = waiting.IdleCpuPercent(idleSeconds);
    }
    state.counters["rss_MiB"] = rssMiB;
    state.counters["idle_cpu_animated_pct"] = cpuAnimated;
    state.counters["idle_cpu_still_pct"] = cpuStill;
    state.counters["idle_cpu_minimised_pct"] = cpuMinimised;
}

// The window with a news page stamped: the web view comes after the first frame, so the frame
// should come as soon as without one; then the time until the page is on the screen and the
// memory of the launcher with its web processes once the page is shown and the update over.
void BM_WindowWithNews(benchmark::State& state)
{
    const bench::PublishedGame& game = bench::PublishGame(2);
    testsupport::TempDir pages("vantmoor-bench-news");
    testsupport::WriteFile(pages / "news.html",
                           "<!DOCTYPE html><html><body style='margin:0;background:#336699'>News</body></html>");
    testsupport::TestServer server(game.server);
    testsupport::TestServer newsServer(pages.Path(), {.php = false});
    testsupport::Desktop desktop;
    const platform::TPngImage skin = SkinPicture("pack.-1"), close = SkinPicture("CloseBtn.UpPict");
    const int left = (1024 - skin.Width()) / 2, top = (768 - skin.Height()) / 2;
    const std::uint32_t skinPixel = skin.Pixel(400, 300) & 0xFFFFFF, closePixel = close.Pixel(19, 12) & 0xFFFFFF;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        Launcher ready(desktop, server.HttpUrl(), newsServer.HttpUrl() + "news.html");
        auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
        while (!(Near(desktop.PixelAt(left + 400, top + 300), skinPixel) &&
                 Near(desktop.PixelAt(left + 741, top + 101), closePixel))) {
            if (since() > 60) {
                bench::Fail(state, "the window did not appear");
                return;
            }
        }
        newsFirstFrameSeconds = since();
        state.SetIterationTime(newsFirstFrameSeconds);
        // The middle of the news area, inside the window.
        while (!Near(desktop.PixelAt(left + 480, top + 132), 0x336699)) {
            if (since() > 60) {
                bench::Fail(state, "the news page did not appear");
                return;
            }
        }
        newsShownSeconds = since();
        if (!testsupport::WaitUntil([&] { return fs::exists(ready.Folder() / "data.dat"); },
                                    std::chrono::seconds(60))) {
            bench::Fail(state, "the update did not end");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        newsRssMiB = newsPssMiB = 0;
        newsProcesses.clear();
        for (const Launcher::ProcessMemory& m : ready.TreeMemory()) {
            newsRssMiB += m.rssMiB;
            newsPssMiB += m.pssMiB;
            char line[160];
            std::snprintf(line, sizeof line, "%s%s %.1f/%.1f", newsProcesses.empty() ? "" : ", ", m.name.c_str(),
                          m.rssMiB, m.pssMiB);
            newsProcesses += line;
        }
    }
    state.counters["rss_MiB"] = newsRssMiB;
    state.counters["pss_MiB"] = newsPssMiB;
    state.counters["news_shown_s"] = newsShownSeconds;
}

}  // namespace

int main(int argc, char** argv)
{
    idleSeconds = std::stoi(bench::TakeFlag(argc, argv, "idle-seconds", "10"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RegisterBenchmark("window/start_to_first_frame", BM_Window)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("window/start_to_first_frame_with_news", BM_WindowWithNews)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    std::printf("%s\n", bench::MachineNote().c_str());
    benchmark::RunSpecifiedBenchmarks();

    char text[160];
    std::snprintf(text, sizeof text, "%.0f ms", firstFrameSeconds * 1000);
    bench::PrintResult("window: start to first painted frame (both windows)", text, "< 1 s",
                       firstFrameSeconds >= 0 && firstFrameSeconds < 1);
    std::snprintf(text, sizeof text, "%.1f MiB", rssMiB);
    bench::PrintResult("window: resident memory, game ready and idle", text, "-", rssMiB >= 0);
    std::snprintf(text, sizeof text, "%.2f %%", cpuAnimated);
    bench::PrintResult("window: processor idle " + std::to_string(idleSeconds) + " s, Start animating", text, "< 1 %",
                       cpuAnimated >= 0 && cpuAnimated < 1);
    std::snprintf(text, sizeof text, "%.2f %%", cpuMinimised);
    bench::PrintResult("window: processor idle " + std::to_string(idleSeconds) + " s, minimised with Start enabled",
                       text, "< 0.5 %", cpuMinimised >= 0 && cpuMinimised < 0.5);
    std::snprintf(text, sizeof text, "%.2f %%", cpuStill);
    bench::PrintResult("window: processor idle " + std::to_string(idleSeconds) + " s, nothing animating", text,
                       "< 0.5 %", cpuStill >= 0 && cpuStill < 0.5);
    std::snprintf(text, sizeof text, "%.0f ms", newsFirstFrameSeconds * 1000);
    bench::PrintResult("window with a news page: start to first painted frame", text, "< 1 s",
                       newsFirstFrameSeconds >= 0 && newsFirstFrameSeconds < 1);
    std::snprintf(text, sizeof text, "%.0f ms", newsShownSeconds * 1000);
    bench::PrintResult("window with a news page: start to the page on the screen", text, "-", newsShownSeconds >= 0);
    std::snprintf(text, sizeof text, "%.1f MiB", newsRssMiB);
    bench::PrintResult("window with a news page: resident memory with the web processes, idle", text, "-",
                       newsRssMiB >= 0);
    // Resident sets count the libraries every process maps once per process; the proportional
    // share counts each page once in all, which is what the page costs the machine.
    std::snprintf(text, sizeof text, "%.1f MiB", newsPssMiB);
    bench::PrintResult("window with a news page: proportional memory with the web processes, idle", text, "< 250 MiB",
                       newsPssMiB >= 0 && newsPssMiB < 250);
    std::printf("  processes (resident/proportional MiB): %s\n", newsProcesses.c_str());
    benchmark::Shutdown();
    return bench::ExitCode();
}
