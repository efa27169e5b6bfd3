// The sample site in server/ is what admins copy: nginx must accept it once its placeholders are
// filled in, and run as it stands it must serve the published folder and nothing outside it.

#include "server/Http.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace testsupport;
using servertest::Fetch;
namespace fs = std::filesystem;

namespace {

void Replace(std::string& text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

const std::string kNginx = "/usr/sbin/nginx";

// Writes dir/nginx.conf: the sample site with its own certificate, serving `root` with HTTP on
// 127.0.0.1:httpPort and HTTPS on 127.0.0.1:httpsPort. `run` adds what running it in the
// foreground from a test needs.
void WriteSampleSite(const TempDir& dir, const fs::path& root, int httpPort, int httpsPort, bool run)
{
    std::string site = ReadFile(std::string(VANTMOOR_SOURCE_DIR) + "/server/nginx-site.conf");
    ASSERT_FALSE(site.empty());
    const std::string cert = (dir / "cert.pem").string();
    const std::string key = (dir / "key.pem").string();
    ASSERT_EQ(std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost"
                           " -days 1 -keyout " +
                           key + " -out " + cert + " >/dev/null 2>&1")
                              .c_str()),
              0);
    Replace(site, "/etc/ssl/certs/updates.example.org.pem", cert);
    Replace(site, "/etc/ssl/private/updates.example.org.key", key);
    Replace(site, "/srv/vantmoor/published", root.string());
    // Everything on the loopback.
    Replace(site, "listen 80;", "listen 127.0.0.1:" + std::to_string(httpPort) + ";");
    Replace(site, "listen 443 ssl;", "listen 127.0.0.1:" + std::to_string(httpsPort) + " ssl;");
    Replace(site, "listen [::]:80;", "");
    Replace(site, "listen [::]:443 ssl;", "");
    // Relative to /etc/nginx in a real installation.
    Replace(site, "include fastcgi_params;", "include /etc/nginx/fastcgi_params;");
    WriteFile(dir / "site.conf", site);

    const std::string temp = (dir / "temp").string();
    WriteFile(dir / "nginx.conf", std::string(run ? "daemon off;\n" : "") +
                                      (run && geteuid() == 0 ? "user root;\n" : "") + "pid " +
                                      (dir / "nginx.pid").string() +
                                      ";\n"
                                      "events {}\n"
                                      "http {\n"
                                      "  client_body_temp_path " +
                                      temp + "-body; proxy_temp_path " + temp +
                                      "-proxy;\n"
                                      "  fastcgi_temp_path " +
                                      temp + "-fastcgi; uwsgi_temp_path " + temp +
                                      "-uwsgi;\n"
                                      "  scgi_temp_path " +
                                      temp +
                                      "-scgi;\n"
                                      "  access_log off;\n"
                                      "  include " +
                                      (dir / "site.conf").string() +
                                      ";\n"
                                      "}\n");
}

TEST(SampleSite, NginxAcceptsIt)
{
    TempDir dir;
    // Check the syntax only: nginx -t binds no ports.
    WriteSampleSite(dir, dir.Path(), 80, 443, false);
    const std::string log = (dir / "nginx-t.log").string();
    const int status =
        std::system((kNginx + " -t -q -p " + dir.Path().string() + " -e " + (dir / "error.log").string() + " -c " +
                     (dir / "nginx.conf").string() + " >" + log + " 2>&1")
                        .c_str());
    EXPECT_EQ(status, 0) << ReadFile(log);
}

// Two loopback ports free at the time of asking.
std::pair<int, int> FreePorts()
{
    int fds[2], ports[2];
    for (int i = 0; i < 2; ++i) {
        fds[i] = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        EXPECT_EQ(::bind(fds[i], reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::getsockname(fds[i], reinterpret_cast<sockaddr*>(&addr), &len);
        ports[i] = ntohs(addr.sin_port);
    }
    ::close(fds[0]);
    ::close(fds[1]);
    return {ports[0], ports[1]};
}

// The sample site run by nginx in the foreground, stopped when the object goes.
class SampleSiteServer {
public:
    explicit SampleSiteServer(const fs::path& root)
    {
        const auto [http, https] = FreePorts();
        WriteSampleSite(dir_, root, http, https, true);
        url_ = "http://127.0.0.1:" + std::to_string(http) + "/";
        pid_ = SpawnProgram({kNginx, "-p", dir_.Path().string(), "-e", (dir_ / "error.log").string(), "-c",
                             (dir_ / "nginx.conf").string()},
                            {}, {.err = (dir_ / "nginx.err").string()});
    }
    ~SampleSiteServer()
    {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

    // The base address once nginx answers on it; empty when it did not start within 10 s.
    std::string WaitReady()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Fetch(url_ + "files.xml").code == CURLE_OK)
                return url_;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }
    std::string Log() const { return ReadFile(dir_ / "nginx.err") + ReadFile(dir_ / "error.log"); }

private:
    TempDir dir_{"vantmoor-site"};
    std::string url_;
    pid_t pid_ = -1;
};

// Copies reached through a symbolic link are not served, whether the link leads out of the
// folder or stays in it; the sample site and the test servers built on it answer alike.
TEST(SampleSite, ServesNothingThroughSymbolicLinks)
{
    TempDir root("vantmoor-published");
    TempDir outside("vantmoor-outside");
    const std::string secret = "SECRET-OUTSIDE-THE-FOLDER";
    WriteFile(root / "files.xml", "<files/>");
    WriteFile(root / "data" / "in.bz2", "INSIDE-COPY");
    WriteFile(outside / "secret.bz2", secret);
    fs::create_symlink(outside / "secret.bz2", root / "out.bz2");
    fs::create_directory_symlink(outside.Path(), root / "outdir");
    fs::create_symlink("data/in.bz2", root / "alias.bz2");

    SampleSiteServer sample(root.Path());
    const std::string sampleUrl = sample.WaitReady();
    ASSERT_FALSE(sampleUrl.empty()) << sample.Log();
    TestServer test(root.Path(), {.php = false});

    for (const std::string& base : {sampleUrl, test.HttpUrl()}) {
        SCOPED_TRACE(base);
        EXPECT_EQ(Fetch(base + "files.xml").status, 200);
        EXPECT_EQ(Fetch(base + "data/in.bz2").body, "INSIDE-COPY");
        for (const char* linked : {"out.bz2", "outdir/secret.bz2", "alias.bz2"}) {
            SCOPED_TRACE(linked);
            const auto answer = Fetch(base + linked);
            EXPECT_EQ(answer.code, CURLE_OK);
            EXPECT_TRUE(answer.status == 403 || answer.status == 404) << answer.status;
            EXPECT_EQ(answer.body.find(secret), std::string::npos);
            EXPECT_EQ(answer.body.find("INSIDE-COPY"), std::string::npos) << answer.body;
        }
    }
}

}  // namespace
