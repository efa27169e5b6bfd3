// Temporary copies left behind by a run that was killed (kill -9, power loss): the decoder names
// them ".NAME.part-XXXXXX" beside NAME, and only a run can tell them from the player's files.

#include "Units/StaleTemporaries.h"
#include "Units/RunState.h"
#include "platform/core/Files.h"

#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr std::string_view kPart = ".part-";
constexpr std::size_t kUniqueLength = platform::kTemporaryUniqueLength;

// NAME when `entry` is ".NAME.part-XXXXXX", else empty.
std::string_view temporary_of(std::string_view entry)
{
    const std::size_t suffix = kPart.size() + kUniqueLength;
    if (entry.size() < 2 + suffix || entry.front() != '.')
        return {};
    if (entry.substr(entry.size() - suffix, kPart.size()) != kPart)
        return {};
    return entry.substr(1, entry.size() - 1 - suffix);
}

std::mutex openMutex;
std::set<std::string> openTemporaries;

}  // namespace

int create_open_temporary(platform::OutputFile& out, const std::string& target, bool executable)
{
    std::lock_guard lock(openMutex);
    const int error = out.Create(target, executable);
    if (error == 0)
        openTemporaries.insert(out.TempPath());
    return error;
}

void drop_open_temporary(const std::string& path)
{
    std::lock_guard lock(openMutex);
    openTemporaries.erase(path);
}

void remove_open_temporary()
{
    // Never unlocked: the process ends right after, and a worker must not make a copy meanwhile.
    openMutex.lock();
    for (const std::string& path : openTemporaries)
        platform::RemoveFile(path);
}

void remove_stale_temporaries(const RunState& run, const std::vector<File>& list, const File& own)
{
    // Folder (relative, "/"-separated, ending with "/") -> the names of the run's files in it.
    std::unordered_map<std::string, std::unordered_set<std::string>> folders;
    auto add = [&](const std::string& manifestPath) {
        const std::string native = to_native_path(manifestPath);
        const auto slash = native.find_last_of('/');
        const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
        folders[native.substr(0, nameStart)].insert(native.substr(nameStart));
    };
    for (const File& f : list)
        if (!f.path.empty())
            add(f.path);
    if (!own.path.empty()) {
        add(own.path);
        add(own.path + ".new");
    }

    for (const auto& [folder, names] : folders) {
        const std::string path = run.game_file(folder);
        for (const platform::FolderEntry& e : platform::ListFolder(path)) {
            const std::string_view name = temporary_of(e.name);
            if (e.regularFile && !name.empty() && names.count(std::string(name)))
                platform::RemoveFile(path + e.name);
        }
    }
}
