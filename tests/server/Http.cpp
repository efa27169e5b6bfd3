/*
 * Runs each libcurl request on a fresh easy handle, with the body gathered into the result by a
 * write callback and the response code and content type read from the handle once the transfer has
 * ended, whether it succeeded or not. libcurl's global setup happens once, on the first Fetch,
 * through a function-local static that cleans up at program exit. FilesField and JoinNames build
 * the batch body: names joined by "*", bzip2-compressed, then percent-encoded behind "files=".
 */
#include "server/Http.h"

#include "support/Bytes.h"

#include <stdexcept>

namespace servertest {
namespace {

// libcurl write callback: appends each chunk to the std::string given as CURLOPT_WRITEDATA and
// returns the byte count it took. Returning any other count would make libcurl abort the transfer
// with a write error.
size_t Collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Pairs curl_global_init with curl_global_cleanup over the lifetime of one static instance.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

}  // namespace

HttpResult Fetch(const std::string& url, const HttpOptions& options)
{
    // Built on the first call only. C++ makes this initialisation thread-safe, so Fetch may first
    // be called from a worker thread.
    static CurlGlobal global;
    HttpResult result;
    CURL* curl = curl_easy_init();
    if (!curl)
        throw std::runtime_error("curl_easy_init failed");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    // Keeps libcurl from using signals, which it needs when Fetch runs on threads other than the
    // main one, as with std::async.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (options.post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // The size is given explicitly so the body is not cut at a NUL byte. CURLOPT_POSTFIELDS
        // does not copy the data, so options.post must stay alive until curl_easy_perform returns,
        // which it does as the caller's reference.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.post->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, options.post->data());
    }
    if (!options.caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
    // A value of 0 or below sets no limit, so a stalled transfer lasts until the server closes the
    // connection.
    if (options.timeoutMs > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.timeoutMs);
    result.code = curl_easy_perform(curl);
    // Read even when the transfer failed. It stays 0 when no response line arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    char* type = nullptr;
    // The string belongs to the handle, so it is copied before curl_easy_cleanup frees it.
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        result.contentType = type;
    curl_easy_cleanup(curl);
    return result;
}

// Compressing yields arbitrary bytes, and escaping turns each one outside the unreserved set into
// %XX so they survive form encoding. The buffer from curl_easy_escape must be released with
// curl_free, never with delete.
std::string FilesField(const std::string& list)
{
    const std::string compressed = testsupport::Bzip2(list);
    char* escaped = curl_easy_escape(nullptr, compressed.data(), static_cast<int>(compressed.size()));
    std::string field = std::string("files=") + escaped;
    curl_free(escaped);
    return field;
}

// For example, {"a", "b", "c"} gives "a*b*c", one name gives itself, and an empty vector gives "".
std::string JoinNames(const std::vector<std::string>& names)
{
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : "*") + names[i];
    return list;
}

}  // namespace servertest
