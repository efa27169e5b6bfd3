// The sample site in server/ is what admins copy; it must at least be a configuration nginx
// accepts once its placeholders are filled in.

#include "support/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

void Replace(std::string& text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

TEST(SampleSite, NginxAcceptsIt)
{
    TempDir dir;
    std::string site = ReadFile(std::string(VANTMOOR_SOURCE_DIR) + "/server/nginx-site.conf");
    ASSERT_FALSE(site.empty());
    const std::string cert = (dir / "cert.pem").string();
    const std::string key = (dir / "key.pem").string();
    ASSERT_EQ(std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost"
                           " -days 1 -keyout " + key + " -out " + cert + " >/dev/null 2>&1").c_str()),
              0);
    Replace(site, "/etc/ssl/certs/updates.example.org.pem", cert);
    Replace(site, "/etc/ssl/private/updates.example.org.key", key);
    Replace(site, "/srv/vantmoor/published", dir.path().string());
    // Check the syntax only: nginx -t binds no ports, but keep everything on the loopback.
    Replace(site, "listen 80;", "listen 127.0.0.1:80;");
    Replace(site, "listen 443 ssl;", "listen 127.0.0.1:443 ssl;");
    Replace(site, "listen [::]:80;", "");
    Replace(site, "listen [::]:443 ssl;", "");
    // Relative to /etc/nginx in a real installation.
    Replace(site, "include fastcgi_params;", "include /etc/nginx/fastcgi_params;");
    WriteFile(dir / "site.conf", site);

    const std::string temp = (dir / "temp").string();
    WriteFile(dir / "nginx.conf",
              "pid " + (dir / "nginx.pid").string() + ";\n"
              "events {}\n"
              "http {\n"
              "  client_body_temp_path " + temp + "-body; proxy_temp_path " + temp + "-proxy;\n"
              "  fastcgi_temp_path " + temp + "-fastcgi; uwsgi_temp_path " + temp + "-uwsgi;\n"
              "  scgi_temp_path " + temp + "-scgi;\n"
              "  access_log off;\n"
              "  include " + (dir / "site.conf").string() + ";\n"
              "}\n");
    const std::string log = (dir / "nginx-t.log").string();
    const int status = std::system(("PATH=\"$PATH:/usr/sbin\" nginx -t -q -p " + dir.path().string() + " -e " + (dir / "error.log").string()
                                    + " -c " + (dir / "nginx.conf").string() + " >" + log + " 2>&1").c_str());
    EXPECT_EQ(status, 0) << ReadFile(log);
}

} // namespace
