/*
 * Runs nginx, and PHP-FPM when options.php is set, as child processes on loopback ports the kernel
 * picks, with their configs, logs and temp files in a private TempDir. The constructor copies
 * download.php and calls Start. Start takes three free ports, writes each config, spawns each
 * program in its own process group and polls its ports until they accept connections, repeating
 * the whole start-up when a port turns out to be taken. Stop sends SIGTERM, waits, then kills the
 * whole process group. Requests and ClearRequests read the access log after SyncLog, and
 * logOffset_ hides lines logged before the last clear.
 */
#include "support/TestServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// WaitReady's error message states the same 10 s as text, so the two change together.
constexpr auto kStartDeadline = std::chrono::seconds(10);
constexpr auto kStopDeadline = std::chrono::seconds(5);
constexpr auto kPollStep = std::chrono::milliseconds(10);
// Start runs a whole start-up up to this many times, but repeats one only when the logs show a
// port was taken.
constexpr int kStartAttempts = 3;
// nginx answers this exact location with 204 and logs nothing for it, so SyncLog's own request
// never shows up in Requests.
constexpr const char* kSyncPath = "/.vantmoor-log-sync";

// A type of its own so that Start repeats or reports only readiness failures; errors such as a
// missing program stay plain std::runtime_error and pass straight through Start's catch.
class StartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Keeps only the last `bytes` bytes, marked by a leading "...": a 5000-byte log yields "..."
// followed by its final 3000 bytes.
std::string Tail(const fs::path& path, std::size_t bytes = 3000)
{
    std::string text = ReadFile(path);
    if (text.size() > bytes)
        text = "..." + text.substr(text.size() - bytes);
    return text;
}

fs::path FindProgram(const std::string& name)
{
    std::string dirs = getenv("PATH") ? getenv("PATH") : "";
    // The system folders are searched after PATH, so programs in sbin folders are found even when
    // PATH leaves those out; empty entries are skipped rather than standing for the current
    // folder.
    dirs += ":/usr/sbin:/usr/bin:/sbin:/bin";
    std::stringstream in(dirs);
    for (std::string dir; std::getline(in, dir, ':');) {
        if (dir.empty())
            continue;
        fs::path candidate = fs::path(dir) / name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    throw std::runtime_error("TestServer: " + name + " is not installed (see scripts/install-deps.sh)");
}

// Starts a program in its own process group, so that stopping it can also reach workers it
// left behind, with no descriptors of the test process but the output file.
pid_t SpawnProcess(const std::vector<std::string>& argv, const fs::path& output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin reads /dev/null, stdout appends to the output file and stderr is a copy of stdout;
    // appending means a repeated start-up adds to the same .out file rather than overwriting what
    // the earlier attempt wrote.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with no blocked signals and every signal at its default action, whatever
    // the test process blocked or ignored, so the SIGTERM from Stop reaches it.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Group 0 together with POSIX_SPAWN_SETPGROUP makes the child the leader of a new group whose
    // id equals its pid, which kill(-pid) in Stop relies on.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a full path, as FindProgram gives; it
    // returns an error number instead of setting errno, hence strerror(rc) below.
    int rc = posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        throw std::runtime_error("TestServer: cannot start " + argv[0] + ": " + std::strerror(rc));
    return pid;
}

// For example, a normal exit with 1 gives "exit code 1" and a child killed by SIGKILL gives
// "signal 9".
std::string DescribeStatus(int status)
{
    if (WIFEXITED(status))
        return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

int RunToEnd(const std::vector<std::string>& argv, const fs::path& output)
{
    pid_t pid = SpawnProcess(argv, output);
    int status = 0;
    // Blocks until the child ends, waiting again whenever a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

// Returns a connected descriptor, or -1 when no socket can be made or nothing accepts on the port.
int ConnectLocal(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Ports the kernel hands out for port 0. Held together so that they differ; another process
// may still take one before the server binds it, which start-up handles by trying again.
std::vector<int> FreePorts(int count)
{
    std::vector<int> fds, ports;
    for (int i = 0; i < count; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // Binding to port 0 lets the kernel choose the port, and getsockname reads the chosen one
        // back into addr.
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error(std::string("TestServer: no free port: ") + std::strerror(errno));
        fds.push_back(fd);
        ports.push_back(ntohs(addr.sin_port));
    }
    for (int fd : fds)
        close(fd);
    return ports;
}

// Paths go into nginx and PHP-FPM configuration files inside double quotes.
std::string Quoted(const fs::path& path)
{
    const std::string text = path.string();
    // Rejects quotes, backslashes, dollar signs, semicolons, newlines and braces, which would end
    // the quoted string or be read as a variable or syntax; a folder named a;b throws here instead
    // of producing a broken config.
    if (text.find_first_of("\"\\$;\n{}") != std::string::npos)
        throw std::runtime_error("TestServer: unusable character in path " + text);
    return "\"" + text + "\"";
}

// The CA and the server certificate, made once per test process: generating keys for every
// server would slow every test down for nothing. The folder goes away when the process ends.
struct Certificates {
    // dir is declared first, so it is built before the paths below that are derived from it.
    TempDir dir{"vantmoor-ca"};
    fs::path ca = dir / "ca.pem";
    fs::path cert = dir / "server.pem";
    fs::path key = dir / "server.key";

    // Five openssl runs make a CA key, a self-signed CA certificate, a server key, a request for
    // localhost, and the server certificate signed by the CA with the extensions from server.ext;
    // each run appends its output to openssl.log.
    Certificates()
    {
        const fs::path log = dir / "openssl.log";
        const fs::path caKey = dir / "ca.key";
        const fs::path csr = dir / "server.csr";
        const fs::path ext = dir / "server.ext";
        WriteFile(ext, "basicConstraints = critical, CA:FALSE\n"
                       "keyUsage = critical, digitalSignature\n"
                       "extendedKeyUsage = serverAuth\n"
                       "subjectAltName = DNS:localhost, IP:127.0.0.1\n");
        const std::string openssl = FindProgram("openssl").string();
        const std::vector<std::vector<std::string>> steps = {
            {openssl, "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", caKey.string()},
            {openssl, "req", "-x509", "-new", "-key", caKey.string(), "-sha256", "-days", "2", "-subj",
             "/CN=Vantmoor test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
             "keyUsage=critical,keyCertSign,cRLSign", "-out", ca.string()},
            {openssl, "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", key.string()},
            {openssl, "req", "-new", "-key", key.string(), "-subj", "/CN=localhost", "-out", csr.string()},
            {openssl, "x509", "-req", "-in", csr.string(), "-CA", ca.string(), "-CAkey", caKey.string(),
             "-CAcreateserial", "-days", "2", "-sha256", "-extfile", ext.string(), "-out", cert.string()},
        };
        for (const auto& step : steps) {
            int status = RunToEnd(step, log);
            // A step that exits with anything but 0, or is killed by a signal, ends construction
            // with the tail of openssl.log in the message.
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                throw std::runtime_error("TestServer: openssl " + step[1] + " failed (" + DescribeStatus(status) +
                                         "):\n" + Tail(log));
        }
    }
};

const Certificates& TestCertificates()
{
    // A function-local static is built on the first call only; if its constructor throws, the next
    // call tries again.
    static Certificates certificates;
    return certificates;
}

}  // namespace

TestServer::TestServer(const fs::path& root, ServerOptions options) : root_(fs::absolute(root)), options_(options)
{
    // root_ is absolute, so the root written into both configs does not depend on the test's
    // current folder.
    if (!fs::is_directory(root_))
        throw std::runtime_error("TestServer: root is not a folder: " + root_.string());
    // PHP-FPM runs a copy of the script that lives in the server's own folder and is told which
    // folder to serve, so the root is only ever read: a published folder keeps its own
    // download.php, and nothing is left behind or taken away when the server stops.
    if (options_.php)
        fs::copy_file(fs::path(VANTMOOR_SOURCE_DIR) / "server" / "download.php", ScriptPath());
    try {
        Start();
    } catch (...) {
        // No destructor runs for a constructor that throws.
        Stop(nginx_);
        Stop(fpm_);
        throw;
    }
}

TestServer::~TestServer()
{
    // nginx goes first, so it has stopped before the PHP-FPM it passes requests to.
    Stop(nginx_);
    Stop(fpm_);
}

fs::path TestServer::ScriptPath() const
{
    return dir_ / "download.php";
}

void TestServer::Start()
{
    // The temp folder for nginx's temp paths must exist before nginx starts; it is made once and
    // serves every attempt.
    fs::create_directories(dir_ / "temp");
    for (int attempt = 1;; ++attempt) {
        // Fresh ports for every attempt, since an attempt is repeated only after a port was taken.
        const std::vector<int> ports = FreePorts(3);
        httpPort_ = ports[0];
        httpsPort_ = ports[1];
        fpmPort_ = ports[2];
        try {
            if (options_.php) {
                WritePhpFpmConfig();
                fpm_ = Spawn("php-fpm", {FindProgram("php-fpm8.2").string(), "-R", "--nodaemonize", "-y",
                                         (dir_ / "php-fpm.conf").string()});
                // PHP-FPM must accept connections before nginx starts, so the first request for
                // download.php already finds it.
                WaitReady(fpm_, {fpmPort_});
            }
            WriteNginxConfig();
            nginx_ = Spawn("nginx", {FindProgram("nginx").string(), "-p", dir_.Path().string(), "-e",
                                     (dir_ / "error.log").string(), "-c", (dir_ / "nginx.conf").string()});
            WaitReady(nginx_, {httpPort_, httpsPort_});
            return;
        } catch (const StartError& error) {
            std::string logs = LogTail();
            // Both children are stopped before an attempt is repeated, so the next one starts with
            // no processes running; Stop does nothing for a child never started.
            Stop(nginx_);
            Stop(fpm_);
            // Only a readiness failure whose logs say "Address already in use" is repeated, up to
            // kStartAttempts attempts in all; anything else throws with the logs appended.
            if (attempt < kStartAttempts && logs.find("Address already in use") != std::string::npos)
                continue;
            throw std::runtime_error(std::string(error.what()) + "\n" + logs);
        }
    }
}

void TestServer::WriteNginxConfig() const
{
    const Certificates& certs = TestCertificates();
    const fs::path temp = dir_ / "temp";
    std::ostringstream conf;
    // The access log holds one "METHOD URI STATUS" line per request, which Requests returns as it
    // stands, and every temp path points inside dir_, so nginx writes nothing outside its own
    // folder.
    conf << "daemon off;\n"
            // One worker: a request to it is handled only after it has logged every request it
            // finished before, which SyncLog relies on.
            "worker_processes 1;\n"
         << (geteuid() == 0 ? "user root;\n" : "")  // test roots are 0700 folders of root
         << "pid " << Quoted(dir_ / "nginx.pid") << ";\n"
         << "error_log " << Quoted(dir_ / "error.log") << " notice;\n"
         << "events { worker_connections 256; }\n"
         << "http {\n"
            "  types { text/html html htm; text/plain txt; application/xml xml; application/octet-stream bz2; }\n"
            "  default_type application/octet-stream;\n"
            "  log_format vantmoor '$request_method $request_uri $status';\n"
         << "  access_log " << Quoted(dir_ / "access.log") << " vantmoor;\n"
         << "  client_body_temp_path " << Quoted(temp / "client_body") << ";\n"
         << "  proxy_temp_path " << Quoted(temp / "proxy") << ";\n"
         << "  fastcgi_temp_path " << Quoted(temp / "fastcgi") << ";\n"
         << "  uwsgi_temp_path " << Quoted(temp / "uwsgi") << ";\n"
         << "  scgi_temp_path " << Quoted(temp / "scgi") << ";\n"
         << "  sendfile on;\n"
            "  gzip off;\n"
            "  server_tokens off;\n"
            "  client_max_body_size 8m;\n"
            "  server {\n"
         << "    listen 127.0.0.1:" << httpPort_ << ";\n"
         << "    listen 127.0.0.1:" << httpsPort_ << " ssl;\n"
         << "    server_name localhost 127.0.0.1;\n"
         << "    ssl_certificate " << Quoted(certs.cert) << ";\n"
         << "    ssl_certificate_key " << Quoted(certs.key) << ";\n"
         << "    root " << Quoted(root_) << ";\n"
         << "    disable_symlinks on from=$document_root;\n"  // as server/nginx-site.conf
         << "    location = " << kSyncPath << " { access_log off; return 204; }\n";
    // Small writes, each followed by its share of a second: the bytes come at an even pace
    // rather than a second's worth at a time.
    if (options_.rateLimit > 0)
        conf << "    limit_rate " << options_.rateLimit << ";\n    sendfile_max_chunk 8k;\n";
    // An exact-match location takes precedence over the regex location below, so download.php goes
    // to PHP-FPM while every other .php address answers 403; SCRIPT_FILENAME names the copy
    // outside the root.
    if (options_.php) {
        conf << "    location = /download.php {\n"
             << "      fastcgi_pass 127.0.0.1:" << fpmPort_
             << ";\n"
             // nginx keeps to limit_rate only for answers it buffers, download.php's included.
             << (options_.rateLimit > 0
                     ? "      fastcgi_buffering on;\n      fastcgi_ignore_headers X-Accel-Buffering;\n"
                     : "      fastcgi_buffering off;\n")
             << "      fastcgi_param SCRIPT_FILENAME " << Quoted(ScriptPath()) << ";\n"
             << "      fastcgi_param VANTMOOR_PUBLISHED_DIR " << Quoted(root_) << ";\n"
             << "      fastcgi_param SCRIPT_NAME /download.php;\n"
                "      fastcgi_param REQUEST_METHOD $request_method;\n"
                "      fastcgi_param CONTENT_TYPE $content_type;\n"
                "      fastcgi_param CONTENT_LENGTH $content_length;\n"
                "      fastcgi_param QUERY_STRING $query_string;\n"
                "      fastcgi_param REQUEST_URI $request_uri;\n"
                "      fastcgi_param DOCUMENT_ROOT $document_root;\n"
                "      fastcgi_param SERVER_PROTOCOL $server_protocol;\n"
                "      fastcgi_param REQUEST_SCHEME $scheme;\n"
                "      fastcgi_param HTTPS $https if_not_empty;\n"
                "      fastcgi_param GATEWAY_INTERFACE CGI/1.1;\n"
                "      fastcgi_param REMOTE_ADDR $remote_addr;\n"
                "      fastcgi_param SERVER_ADDR $server_addr;\n"
                "      fastcgi_param SERVER_PORT $server_port;\n"
                "      fastcgi_param SERVER_NAME $server_name;\n"
                "      fastcgi_param REDIRECT_STATUS 200;\n"
                "    }\n";
    }
    // Without PHP this is the only .php location, so download.php answers 403 as well.
    conf << "    location ~ \\.php$ { return 403; }\n"
            "  }\n"
            "}\n";
    WriteFile(dir_ / "nginx.conf", conf.str());
}

void TestServer::WritePhpFpmConfig() const
{
    std::ostringstream conf;
    // PHP-FPM stays in the foreground with a static pool of two workers on the loopback port;
    // clear_env keeps the test process's environment away from the script.
    conf << "[global]\n"
         << "pid = " << Quoted(dir_ / "php-fpm.pid") << "\n"
         << "error_log = " << Quoted(dir_ / "php-fpm.log") << "\n"
         << "daemonize = no\n"
            "\n"
            "[vantmoor]\n"
         << (geteuid() == 0 ? "user = root\ngroup = root\n" : "") << "listen = 127.0.0.1:" << fpmPort_ << "\n"
         << "listen.allowed_clients = 127.0.0.1\n"
            "pm = static\n"
            "pm.max_children = 2\n"
            "catch_workers_output = yes\n"
            "clear_env = yes\n"
         << "php_admin_value[error_log] = " << Quoted(dir_ / "php-errors.log") << "\n"
         << "php_admin_flag[log_errors] = on\n"
            "php_admin_flag[display_errors] = off\n"
            // Lower than Debian's 128M so that a script holding a large copy in memory fails
            // the large-file test instead of passing it.
            "php_admin_value[memory_limit] = 64M\n";
    WriteFile(dir_ / "php-fpm.conf", conf.str());
}

TestServer::Child TestServer::Spawn(const std::string& name, const std::vector<std::string>& argv) const
{
    // The output file is named after the child, for example nginx.out, which LogTail reads back.
    Child child;
    child.name = name;
    child.output = dir_ / (name + ".out");
    child.pid = SpawnProcess(argv, child.output);
    return child;
}

void TestServer::WaitReady(Child& child, const std::vector<int>& ports) const
{
    const auto deadline = Clock::now() + kStartDeadline;
    for (;;) {
        int status = 0;
        // Each pass first checks whether the child has already ended, so a program that dies at
        // once fails at once instead of after the deadline; the reaped child gets pid -1, so Stop
        // skips it.
        if (waitpid(child.pid, &status, WNOHANG) == child.pid) {
            child.pid = -1;
            throw StartError("TestServer: " + child.name + " ended during start-up (" + DescribeStatus(status) + ")");
        }
        bool ready = true;
        // Ready only when every listed port accepts a connection; each probe connection is closed
        // at once.
        for (int port : ports) {
            int fd = ConnectLocal(port);
            if (fd < 0) {
                ready = false;
                break;
            }
            close(fd);
        }
        if (ready)
            return;
        // The deadline is checked after the probe, so a child that opens its ports right at the
        // limit still counts as ready.
        if (Clock::now() > deadline)
            throw StartError("TestServer: " + child.name + " did not open its ports within 10 s");
        std::this_thread::sleep_for(kPollStep);
    }
}

void TestServer::Stop(Child& child) const
{
    if (child.pid <= 0)
        return;
    // SIGTERM reaches the group leader only, letting it stop its workers itself; the SIGKILL to
    // the whole group below follows either way.
    kill(child.pid, SIGTERM);
    const auto deadline = Clock::now() + kStopDeadline;
    siginfo_t info{};
    // WNOWAIT leaves the exited master unreaped, so its process group id cannot be reused
    // before the sweep below reaches any worker it left behind.
    for (;;) {
        // si_pid is zeroed before each call because, when WNOHANG finds no exited child, the rest
        // of info is left to the implementation; a nonzero si_pid means the child has exited.
        info.si_pid = 0;
        if (waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
            break;
        if (Clock::now() > deadline)
            break;
        std::this_thread::sleep_for(kPollStep);
    }
    // A negative pid signals the whole process group, so workers left behind die even when the
    // leader stopped cleanly; the waitpid below then reaps the leader.
    kill(-child.pid, SIGKILL);
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {}
    child.pid = -1;
}

std::string TestServer::LogTail() const
{
    std::string text;
    // Logs are read in the order a failing start-up writes them; missing and empty ones are
    // skipped, and each shows at most its last 3000 bytes.
    for (const char* name : {"nginx.out", "error.log", "php-fpm.out", "php-fpm.log", "php-errors.log"}) {
        const fs::path path = dir_ / name;
        if (fs::exists(path) && fs::file_size(path) > 0)
            text += "--- " + std::string(name) + " ---\n" + Tail(path) + "\n";
    }
    return text;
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
    // The same file serves every server in this process, because TestCertificates builds it only
    // once.
    return TestCertificates().ca.string();
}

void TestServer::SyncLog() const
{
    int fd = ConnectLocal(httpPort_);
    if (fd < 0)
        throw std::runtime_error("TestServer: nginx does not answer:\n" + LogTail());
    const std::string request = std::string("GET ") + kSyncPath + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    // MSG_NOSIGNAL keeps a closed connection from raising SIGPIPE in the test process; a short
    // send counts as a failure and skips the read loop.
    bool ok = send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    // The answer is complete when nginx closes the connection (HTTP/1.0).
    const auto deadline = Clock::now() + kStopDeadline;
    while (ok) {
        pollfd p{fd, POLLIN, 0};
        // The time left is recomputed on each pass, so kStopDeadline limits the whole read, not
        // each poll: after 4.2 s, only 800 ms remain.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
            ok = false;
            break;
        }
        char buffer[512];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n == 0)
            break;
        // A read interrupted by a signal just loops again; any other error ends the loop through
        // ok, and the bytes read are discarded.
        if (n < 0 && errno != EINTR)
            ok = false;
    }
    close(fd);
    if (!ok)
        throw std::runtime_error("TestServer: no answer to the log sync request:\n" + LogTail());
}

std::vector<std::string> TestServer::Requests() const
{
    SyncLog();
    std::string log = ReadFile(dir_ / "access.log");
    std::vector<std::string> lines;
    // Lines before logOffset_ were logged before the last ClearRequests and are dropped; a log
    // shorter than the offset yields no lines.
    std::istringstream in(log.size() > logOffset_ ? log.substr(logOffset_) : std::string());
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

void TestServer::ClearRequests()
{
    SyncLog();
    std::error_code ec;
    const auto size = fs::file_size(dir_ / "access.log", ec);
    // A missing access log gives offset 0 instead of throwing, so the next Requests reads from the
    // start.
    logOffset_ = ec ? 0 : size;
}

}  // namespace testsupport
