#pragma once
// libcurl requests the way the launcher makes them, and the batch body it posts to download.php.

#include <curl/curl.h>
#include <optional>
#include <string>
#include <vector>

namespace servertest {

struct HttpResult {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::string contentType;
};

struct HttpOptions {
    std::optional<std::string> post;  // POST with this body instead of GET
    std::string caFile;               // trust this CA instead of the system store
    long timeoutMs = 0;               // 0: none, as in the launcher
};

HttpResult Fetch(const std::string& url, const HttpOptions& options = {});

// "files=" followed by the percent-encoded bzip2 compression of the names joined by "*".
std::string FilesField(const std::string& list);
std::string JoinNames(const std::vector<std::string>& names);

}  // namespace servertest
