// The test servers for the Windows suite, which runs under Wine: nginx and PHP-FPM are programs
// of this machine, so the server host (ServerHost.cpp, started by the suite's fixture) runs them
// over folders this program writes, reached through Wine's mapping of Windows paths to the
// machine's own.

#include "support/TestServer.h"

#include "support/LineChannel.h"
#include "support/Wine.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The port of the server host, from the file its fixture wrote (VANTMOOR_SERVER_HOST names it).
int HostPort()
{
    const char* file = std::getenv("VANTMOOR_SERVER_HOST");
    if (!file || !*file)
        throw std::runtime_error("TestServer: VANTMOOR_SERVER_HOST names no server host's port file");
    int port = 0;
    if (!(std::ifstream(WindowsPath(file)) >> port))
        throw std::runtime_error(std::string("TestServer: no server host's port in ") + file);
    return port;
}

std::string Ask(LineChannel& host, const std::string& line)
{
    std::optional<std::string> answer;
    if (host.Send(line))
        answer = host.Receive(120s);
    if (!answer)
        throw std::runtime_error("TestServer: the server host did not answer \"" + line + "\"");
    if (answer->starts_with("error "))
        throw std::runtime_error("TestServer: " + answer->substr(6));
    return *answer;
}

}  // namespace

TestServer::TestServer(const fs::path& root, ServerOptions options) : root_(fs::absolute(root)), options_(options)
{
    if (!fs::is_directory(root_))
        throw std::runtime_error("TestServer: root is not a folder: " + root_.string());
    const int port = HostPort();
    const sockets::Socket s = sockets::Connect(port);
    if (s == sockets::kNone)
        throw std::runtime_error("TestServer: no server host answers on port " + std::to_string(port));
    host_ = std::make_shared<LineChannel>(s);
    std::istringstream answer(Ask(*host_, std::string("serve ") + (options_.php ? "1 " : "0 ") +
                                              std::to_string(options_.rateLimit) + " " + MachinePath(root_)));
    std::string ok, ca;
    answer >> ok >> httpPort_ >> httpsPort_;
    std::getline(answer >> std::ws, ca);
    if (ok != "ok" || ca.empty())
        throw std::runtime_error("TestServer: the server host answered \"" + answer.str() + "\"");
    caFile_ = WindowsPath(ca).string();
}

TestServer::~TestServer()
{
    // Waits until the servers have stopped: the test removes the root next.
    if (host_->Send("stop"))
        host_->Receive(120s);
}

std::string TestServer::HttpUrl() const
{
    return "http://127.0.0.1:" + std::to_string(httpPort_) + "/";
}

std::string TestServer::HttpsUrl() const
{
    return "https://localhost:" + std::to_string(httpsPort_) + "/";
}

std::string TestServer::CaFile() const
{
    return caFile_;
}

std::vector<std::string> TestServer::Requests() const
{
    const int count = std::stoi(Ask(*host_, "requests"));
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        auto line = host_->Receive(120s);
        if (!line)
            throw std::runtime_error("TestServer: the server host's list of requests ended early");
        lines.push_back(*line);
    }
    return lines;
}

void TestServer::ClearRequests()
{
    Ask(*host_, "clear");
}

}  // namespace testsupport
