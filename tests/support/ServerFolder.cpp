/*
 * Lays out a server folder. Each published file with copy set gets a bzip2 copy at its path plus
 * ".bz2". files.xml lists every file with its kind, path, the compressed copy's size plus
 * sizeError, an MD5 and a timestamp. The MD5 is of the uncompressed content unless a claimed one
 * is given. CompressAll caches copies by content MD5 for the whole process, so equal contents are
 * compressed once, and the manifest and the written copies come from the same list.
 */
#include "support/ServerFolder.h"

#include "support/Bytes.h"
#include "support/TempDir.h"

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <map>

namespace testsupport {

// Backslashes become forward slashes: "a\\b.dat" gives "a/b.dat.bz2".
std::string CopyPath(const std::string& manifestPath)
{
    std::string out = manifestPath;
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out + ".bz2";
}

namespace {

// Only &, " and < are replaced, which is enough for values inside double-quoted attributes.
std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '<')
            out += "&lt;";
        else
            out += c;
    }
    return out;
}

std::string ManifestXml(const std::vector<Published>& files, const std::vector<std::string>& copies,
                        const std::string& selfXml)
{
    // selfXml goes in verbatim, ahead of the file entries.
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<files>\n" + selfXml;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Published& f = files[i];
        char ts[32];
        // The timestamp is the double's bit pattern as 16 upper-case hex digits: 1.0 gives
        // 3FF0000000000000.
        std::snprintf(ts, sizeof ts, "%016" PRIX64, std::bit_cast<std::uint64_t>(f.timestamp));
        // copies[i] must belong to files[i]. A nonzero sizeError shifts the advertised size by
        // that many bytes, and a non-empty claimedMd5 replaces the real hash.
        xml += std::string("  <") + (f.critical ? "critical" : "normal") + " path=\"" + Escape(f.path) + "\" size=\"" +
               std::to_string(static_cast<std::int64_t>(copies[i].size()) + f.sizeError) + "\" hash=\"" +
               (f.claimedMd5.empty() ? Md5Hex(f.content) : f.claimedMd5) + "\" timestamp=\"" + ts + "\"" +
               (f.once ? " once=\"once\"" : "") + " />\n";
    }
    return xml + "</files>\n";
}

// Tests publish the same contents again and again; compressing large ones once is enough.
std::vector<std::string> CompressAll(const std::vector<Published>& files)
{
    // Never cleared; every call in the process shares it.
    static std::map<std::string, std::string> cache;  // by MD5 of the content
    std::vector<std::string> copies;
    for (const auto& f : files) {
        const std::string key = Md5Hex(f.content);
        auto it = cache.find(key);
        if (it == cache.end())
            it = cache.emplace(key, Bzip2(f.content)).first;
        copies.push_back(it->second);
    }
    return copies;
}

}  // namespace

std::string ManifestXml(const std::vector<Published>& files, const std::string& selfXml)
{
    return ManifestXml(files, CompressAll(files), selfXml);
}

std::vector<std::string> Copies(const std::vector<Published>& files)
{
    return CompressAll(files);
}

void PublishFolder(const std::filesystem::path& root, const std::vector<Published>& files, const std::string& selfXml)
{
    const std::vector<std::string> copies = CompressAll(files);
    // Files without copy set are still listed in the manifest, but no copy of them is written.
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i].copy)
            WriteFile(root / Utf8Path(CopyPath(files[i].path)), copies[i]);
    // The manifest is written last, after all the copies.
    WriteFile(root / "files.xml", ManifestXml(files, copies, selfXml));
}

}  // namespace testsupport
