// Runs test servers (nginx + PHP-FPM, TestServer) on this machine for test programs that cannot
// start them themselves: the Windows suite under Wine. Started once before those tests and
// stopped after them; each test connects, asks for a server over a folder, and the server lives
// as long as that connection.
//
//   server_host start PORT_FILE    starts the host in the background; PORT_FILE gets its port
//   server_host stop PORT_FILE     stops it, and every server it still runs
//
// Over a connection, one line each way:
//   serve PHP RATE ROOT  ->  ok HTTP_PORT HTTPS_PORT CA_FILE   (PHP: 1 or 0; RATE: bytes a second,
//                            0 for no limit), or "error TEXT"
//   requests           ->  N, then the N requests served since the last "clear"
//   clear              ->  ok
//   stop               ->  stopped (the server is gone)
//   quit               ->  the host stops

#include "support/LineChannel.h"
#include "support/Sockets.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <list>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

using namespace testsupport;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A host nobody has talked to for this long has lost its CTest run: it ends itself.
constexpr auto kIdleLimit = 30min;

std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

class Host {
public:
    explicit Host(int& port) : listener_(sockets::Listen(64, port)) {}

    void Serve()
    {
        auto lastActive = std::chrono::steady_clock::now();
        while (!quit_) {
            sockets::Waiting list[2] = {{listener_, sockets::kReadable}, {wake_.Handle(), sockets::kReadable}};
            sockets::Poll(list, 2, 60000);
            if (list[1].ready)
                break;
            if (list[0].ready) {
                const sockets::Socket s = sockets::Accept(listener_);
                if (s != sockets::kNone) {
                    std::lock_guard lock(mutex_);
                    connections_.emplace_back([this, s] { Talk(s); });
                    ++active_;
                }
            }
            if (active_ > 0)
                lastActive = std::chrono::steady_clock::now();
            else if (std::chrono::steady_clock::now() - lastActive > kIdleLimit)
                break;
        }
        quit_ = true;
        wake_.Wake();
        std::lock_guard lock(mutex_);
        for (std::thread& t : connections_)
            t.join();
        sockets::Close(listener_);
    }

private:
    void Talk(sockets::Socket s)
    {
        LineChannel channel(s);
        std::unique_ptr<TestServer> server;
        while (const auto line = channel.Receive(-1ms, wake_.Handle())) {
            std::istringstream words(*line);
            std::string command;
            words >> command;
            if (command == "serve" && !server) {
                int php = 1, rateLimit = 0;
                words >> php >> rateLimit;
                std::string root;
                std::getline(words >> std::ws, root);
                try {
                    server = std::make_unique<TestServer>(root, ServerOptions{.php = php != 0, .rateLimit = rateLimit});
                    const std::string http = server->HttpUrl(), https = server->HttpsUrl();
                    const auto port = [](const std::string& url) {
                        return url.substr(url.rfind(':') + 1, url.size() - url.rfind(':') - 2);
                    };
                    channel.Send("ok " + port(http) + " " + port(https) + " " + server->CaFile());
                } catch (const std::exception& error) {
                    channel.Send("error " + OneLine(error.what()));
                }
            } else if (command == "requests" && server) {
                const auto requests = server->Requests();
                channel.Send(std::to_string(requests.size()));
                for (const auto& r : requests)
                    channel.Send(r);
            } else if (command == "clear" && server) {
                server->ClearRequests();
                channel.Send("ok");
            } else if (command == "stop") {
                server.reset();
                channel.Send("stopped");
            } else if (command == "quit") {
                quit_ = true;
                wake_.Wake();
                break;
            } else {
                channel.Send("error unknown command: " + OneLine(*line));
            }
        }
        server.reset();
        --active_;
    }

    sockets::Socket listener_;
    sockets::Waker wake_;
    std::atomic<bool> quit_{false};
    std::atomic<int> active_{0};
    std::mutex mutex_;
    std::list<std::thread> connections_;
};

int Start(const fs::path& portFile)
{
    fs::remove(portFile);
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("server_host: fork");
        return 1;
    }
    if (child == 0) {
        // Away from CTest's session and its output pipe, which would otherwise stay open and
        // keep CTest waiting for this test to end.
        ::setsid();
        const int devNull = ::open("/dev/null", O_RDWR);
        const int log = ::open((portFile.string() + ".log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(devNull, 0);
        ::dup2(log >= 0 ? log : devNull, 1);
        ::dup2(log >= 0 ? log : devNull, 2);
        try {
            int port = 0;
            Host host(port);
            {
                std::ofstream(portFile.string() + ".new") << port << "\n";
                fs::rename(portFile.string() + ".new", portFile);
            }
            host.Serve();
        } catch (const std::exception& error) {
            std::cerr << "server_host: " << error.what() << "\n";
            ::_exit(1);
        }
        ::_exit(0);
    }
    if (!WaitUntil([&] { return fs::exists(portFile); }, 30s)) {
        std::cerr << "server_host: the host did not start; see " << portFile.string() << ".log\n";
        return 1;
    }
    return 0;
}

int Stop(const fs::path& portFile)
{
    int port = 0;
    if (!(std::ifstream(portFile) >> port))
        return 0;  // no host runs
    fs::remove(portFile);
    const sockets::Socket s = sockets::Connect(port);
    if (s == sockets::kNone)
        return 0;
    {
        LineChannel channel(s);
        channel.Send("quit");
    }
    // The host stops listening once every server it ran has stopped.
    const auto listening = [port] {
        const sockets::Socket probe = sockets::Connect(port);
        sockets::Close(probe);
        return probe != sockets::kNone;
    };
    if (!WaitUntil([&] { return !listening(); }, 120s)) {
        std::cerr << "server_host: the host on port " << port << " did not stop\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc == 3 ? argv[1] : "";
    if (command == "start")
        return Start(argv[2]);
    if (command == "stop")
        return Stop(argv[2]);
    std::cerr << "usage: server_host start|stop PORT_FILE\n";
    return 2;
}
