// publish: turns a game folder into the folder an update server serves.

#include "Compressor.h"
#include "Progress.h"
#include "Publisher.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace {

// Printed as is by -h or --help; the option names and defaults it states match parse and
// PublishOptions.
const char kHelpText[] = R"(Usage: publish GAME_DIR SERVER_DIR [options]

Turns the game folder GAME_DIR into the folder an update server serves, SERVER_DIR:
one bzip2 copy per file at SERVER_DIR/<relative path>.bz2, the batch script
download.php, and last the manifest SERVER_DIR/files.xml that launchers fetch.

Options:
  --critical GLOB  launchers check matching files by their MD5 digest at every start,
                   not only in a full check (repeatable)
  --once GLOB      launchers fetch matching files only when they are missing and never
                   replace them, e.g. settings players edit (repeatable)
  --exclude GLOB   leave matching files out (repeatable)
  --self FILE      announce FILE as the current launcher build, so launchers replace
                   themselves with it; its path in the game folder is its path relative
                   to GAME_DIR when it lies there, else its file name
  --script FILE    the batch script to copy as download.php (default: server/download.php
                   of the source tree; skipped with a warning when that does not exist)
  --jobs N         compress with N threads (default: one per processor)
  -h, --help       show this text

GLOBs match the path relative to GAME_DIR with "/" between folders, case-sensitively;
"*" also matches "/", so "*.exe" matches executables in every folder and "config/*"
everything below config. A file matching both --critical and --once is published as
once (with a warning): launchers never replace a present once file anyway.

Timestamps: every manifest entry carries the moment its content was published, as
seconds since the Unix epoch (1970-01-01 00:00 UTC) in a double, written as the 16
hexadecimal digits of the double's bits. Launchers only compare timestamps: a quick
check trusts a file whose timestamp is not newer than their last update. So a file
published again keeps its timestamp, its size and its copy while its MD5 digest is
unchanged and its copy is still in SERVER_DIR; changed and new files get the time of
this publish, which is always later than every timestamp of the earlier manifest.
Files that left GAME_DIR leave the manifest, and their copies are deleted.

A launcher's own files are left out with a warning, since each player's launcher
keeps its own: data.dat and launcher.lock in any folder, update.sh and update.bat at
the top, and temporary copies .NAME.part-XXXXXX.

Refused, so that nothing is published: names with a backslash, ":", "*" or a control
character, names that are not UTF-8, two paths that differ only in letter case, and a
SERVER_DIR inside GAME_DIR or the other way round. Links are followed when they lead
to a regular file inside GAME_DIR; other links, and anything that is not a file or a
folder, are skipped with a warning.

Progress, warnings and a summary go to stderr. Exit status: 0 when published, 1 when
publishing failed, 2 for a wrong command line.
)";

// Exits with status 2 at once, so command-line errors never reach main's handler.
[[noreturn]] void usage_error(const std::string& message)
{
    std::cerr << "publish: " << message << "\nTry 'publish --help'.\n";
    std::exit(2);
}

// strtoul accepts a leading minus and wraps the value, so text[0] is checked as well; "4x" fails
// on *end, "0" and "300" on the range.
unsigned parse_jobs(const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < 1 || value > 256 || text[0] == '-')
        usage_error("--jobs takes a number from 1 to 256, not '" + text + "'");
    return static_cast<unsigned>(value);
}

publish::PublishOptions parse(int argc, char** argv)
{
    publish::PublishOptions options;
    // A script given with --script replaces this default.
    options.defaultScript = PUBLISH_DEFAULT_SCRIPT;
    // hardware_concurrency may return 0, and max keeps at least one thread.
    options.jobs = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::string> positional;
    bool optionsEnded = false;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "-" and anything not starting with "-" are positional; after "--", everything is.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            std::cout << kHelpText;
            std::exit(0);
        }
        std::string name = arg, value;
        bool hasValue = false;
        // Only long options take "=value". "--jobs=4" splits into name and value, while "-j=4"
        // stays whole and is rejected as unknown.
        if (size_t equals = arg.find('='); arg.starts_with("--") && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        }
        // Every known option takes a value; -h and --help were handled above.
        static const char* const withValue[] = {"--critical", "--once", "--exclude", "--self", "--script", "--jobs"};
        if (std::find(std::begin(withValue), std::end(withValue), name) == std::end(withValue))
            usage_error("unknown option '" + arg + "'");
        if (!hasValue) {
            if (i + 1 >= argc)
                usage_error(name + " needs a value");
            // The value may itself start with "-", so "--exclude -x" excludes "-x".
            value = argv[++i];
        }
        // Rejects "--exclude=" and an empty following argument alike.
        if (value.empty())
            usage_error(name + " needs a non-empty value");

        if (name == "--critical")
            options.critical.push_back(value);
        else if (name == "--once")
            options.once.push_back(value);
        else if (name == "--exclude")
            options.exclude.push_back(value);
        else if (name == "--self") {
            // A repeated --self is refused rather than keeping the last one.
            if (options.self)
                usage_error("--self given twice");
            options.self = value;
        } else if (name == "--script") {
            if (options.script)
                usage_error("--script given twice");
            options.script = value;
        } else
            options.jobs = parse_jobs(value);
    }

    // "publish a" reports both missing; "publish a b c" names "c".
    if (positional.size() != 2)
        usage_error(positional.size() < 2 ? "GAME_DIR and SERVER_DIR are required"
                                          : "too many arguments: '" + positional[2] + "'");
    options.gameDir = positional[0];
    options.serverDir = positional[1];
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    // Parsed before the try block, since parse exits by itself on errors or --help.
    publish::PublishOptions options = parse(argc, argv);
    publish::Reporter reporter(std::cerr);
    try {
        publish::PublishSummary s = publish::publish(options, reporter);
        char seconds[32];
        // One decimal place, e.g. 12.34 seconds prints as "12.3".
        std::snprintf(seconds, sizeof seconds, "%.1f", s.seconds);
        reporter.note("published " + std::to_string(s.files) + " files (" + publish::format_bytes(s.sourceBytes) +
                      ", copies " + publish::format_bytes(s.copyBytes) + "): " + std::to_string(s.recompressed) +
                      " compressed, " + std::to_string(s.unchanged) + " unchanged, " + std::to_string(s.removed) +
                      " removed, in " + seconds + " s");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "publish: error: " << e.what() << '\n';
        return 1;
    }
}
