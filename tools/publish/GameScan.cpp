/*
 * Walks the game folder depth first, building each relative path with "/" and judging each entry
 * by its own type rather than by what a link points to. Folders recurse, regular files go to take,
 * links go to follow and then to take, and other types get a warning. take drops the skip path,
 * excluded globs and launcher files, records paths that path_problem rejects as problems, and
 * keeps the rest as GameFile. Any error while listing or examining a folder throws PublishError.
 */
#include "GameScan.h"

#include "Compressor.h"
#include "PathRules.h"
#include "Progress.h"
#include "rules/StateFiles.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace publish {

namespace {

std::string in_quotes(const std::string& text)
{
    return "'" + text + "'";
}

// The check compares whole components, so "/g/x" contains "/g/x/a" but not "/g/xy". It is correct
// only when both paths are canonical.
bool inside(const fs::path& folder, const fs::path& path)
{
    auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

class Walker {
public:
    Walker(const fs::path& gameDir, const ScanRules& rules, Reporter& reporter)
        : gameDir_(gameDir),
          rules_(rules),
          reporter_(reporter)
    {}

    ScanResult run()
    {
        walk(gameDir_, "");
        return std::move(result_);
    }

private:
    void walk(const fs::path& folder, const std::string& prefix)
    {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        // increment reports failure through ec and the loop condition then stops. The check after
        // the loop turns that into an error instead of a silently partial listing.
        for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            const fs::path& path = it->path();
            std::string rel = prefix + path.filename().string();
            // symlink_status does not follow links, so a link shows up as a link here and can be
            // judged by follow.
            fs::file_status own = it->symlink_status(ec);
            if (ec)
                throw PublishError("cannot examine " + in_quotes(path.string()) + ": " + ec.message());
            if (own.type() == fs::file_type::directory) {
                walk(path, rel + "/");
            } else if (own.type() == fs::file_type::regular) {
                // An error from file_size is left in ec and thrown by the check below.
                take(rel, path, fs::file_size(path, ec));
            } else if (own.type() == fs::file_type::symlink) {
                follow(rel, path);
            } else if (!excluded(rel)) {
                reporter_.warning("skipping " + in_quotes(rel) + ": not a regular file");
            }
            if (ec)
                throw PublishError("cannot examine " + in_quotes(path.string()) + ": " + ec.message());
        }
        if (ec)
            throw PublishError("cannot list the folder " + in_quotes(folder.string()) + ": " + ec.message());
    }

    void follow(const std::string& rel, const fs::path& link)
    {
        if (excluded(rel))
            return;
        std::error_code ec;
        // canonical resolves every link in the chain and fails for a dangling one.
        fs::path target = fs::canonical(link, ec);
        if (ec) {
            reporter_.warning("skipping the link " + in_quotes(rel) + ": it leads nowhere");
            return;
        }
        if (!inside(gameDir_, target)) {
            reporter_.warning("skipping the link " + in_quotes(rel) + ": it leads outside the game folder");
            return;
        }
        if (!fs::is_regular_file(target, ec)) {
            reporter_.warning("skipping the link " + in_quotes(rel) + ": it does not lead to a regular file");
            return;
        }
        // The link's own path is kept as the source, and the file is published under the link's
        // name, not the target's.
        take(rel, link, fs::file_size(target, ec));
    }

    void take(const std::string& rel, const fs::path& source, std::uint64_t size)
    {
        // skip is compared as an exact string, while exclude uses globs.
        if (rel == rules_.skip || excluded(rel))
            return;
        // An admin who plays from the folder has a launcher's files in it: published, they
        // would be written over every player's own.
        if (const std::string kind = launcher_file_kind(rel); !kind.empty()) {
            reporter_.warning("leaving out " + in_quotes(rel) + ": it is " + kind +
                              ", which each launcher keeps for itself");
            return;
        }
        std::string problem = path_problem(rel);
        if (!problem.empty()) {
            result_.problems.push_back(in_quotes(rel) + ": " + problem);
            return;
        }
        result_.files.push_back({rel, source, size});
    }

    bool excluded(const std::string& rel) const { return matches_any(rules_.exclude, rel); }

    // These are references, so a Walker must not outlive its arguments. scan_game_folder keeps it
    // alive only for the one call.
    const fs::path& gameDir_;
    const ScanRules& rules_;
    Reporter& reporter_;
    ScanResult result_;
};

}  // namespace

ScanResult scan_game_folder(const fs::path& gameDir, const ScanRules& rules, Reporter& reporter)
{
    return Walker(gameDir, rules, reporter).run();
}

}  // namespace publish
