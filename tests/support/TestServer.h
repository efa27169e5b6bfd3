#pragma once
// A real update server for tests: nginx serving a folder over HTTP and HTTPS on 127.0.0.1, and
// PHP-FPM running server/download.php, both started for the test and stopped with it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/TempDir.h"

namespace testsupport {

class LineChannel;

struct ServerOptions {
    // Runs PHP-FPM with a private copy of server/download.php that serves the root (the root
    // is never written to). Without it every .php address answers 403.
    bool php = true;
    // Bytes per second every answer is sent at (nginx's limit_rate); 0: as fast as it goes.
    int rateLimit = 0;
};

class TestServer {
public:
    // Serves `root` (a folder the test owns) on 127.0.0.1: HTTP and HTTPS, each on a free port,
    // and PHP-FPM for download.php when options.php. Throws std::runtime_error with the tail of
    // the logs when start-up fails. Nothing may assume a server is already running.
    explicit TestServer(const std::filesystem::path& root, ServerOptions options = {});
    ~TestServer();  // stops both processes and waits for them
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    std::string HttpUrl() const;   // "http://127.0.0.1:PORT/"
    std::string HttpsUrl() const;  // "https://localhost:PORT/" (certificate names localhost and IP 127.0.0.1)
    std::string CaFile() const;    // PEM file of the CA made for this test run that signed the HTTPS certificate

    // Requests served so far, oldest first, as "METHOD URI STATUS" (e.g. "GET /files.xml 200"),
    // from the access log. URIs are as sent, percent-encoding included.
    std::vector<std::string> Requests() const;
    void ClearRequests();

    const std::filesystem::path& Root() const { return root_; }

private:
    struct Child {
        pid_t pid = -1;
        std::string name;
        std::filesystem::path output;  // its stdout and stderr
    };

    void Start();
    void WriteNginxConfig() const;
    void WritePhpFpmConfig() const;
    Child Spawn(const std::string& name, const std::vector<std::string>& argv) const;
    void WaitReady(Child& child, const std::vector<int>& ports) const;
    void Stop(Child& child) const;
    std::string LogTail() const;
    // Returns once nginx has finished logging every request answered before the call.
    void SyncLog() const;
    // The copy of download.php that PHP-FPM runs, outside the root.
    std::filesystem::path ScriptPath() const;

    std::filesystem::path root_;
    ServerOptions options_;
    TempDir dir_{"vantmoor-server"};
    int httpPort_ = 0;
    int httpsPort_ = 0;
    int fpmPort_ = 0;
    Child nginx_;
    Child fpm_;
    std::uintmax_t logOffset_ = 0;
    // The Windows form (TestServer_win32.cpp) has the servers run on this machine by the server
    // host (ServerHost.cpp), over this connection (shared: the other forms never complete its
    // type); the CA file is then the host's.
    std::shared_ptr<LineChannel> host_;
    std::string caFile_;
};

}  // namespace testsupport
