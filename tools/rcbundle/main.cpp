// rcbundle: puts resources into the bundle at the end of an executable. The build runs it on
// the launcher after linking; it can also be run by hand on a built executable.

#include "StringsFile.h"
#include "ToolOptions.h"
#include "platform/core/FileIO.h"
#include "platform/resources/ResourceBundle.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "Usage: rcbundle EXECUTABLE [--strings FILE] [--rcdata KEY=FILE]... [--remove KEY]... [--list]\n"
    "\n"
    "Rewrites the resource bundle at the end of EXECUTABLE (written to a temporary file and\n"
    "renamed into place). Resources it already holds are kept unless replaced or removed.\n"
    "\n"
    "  --strings FILE     replace the whole string table with the texts of FILE\n"
    "                     (lines of ID \"TEXT\"; see resources/strings.txt)\n"
    "  --rcdata KEY=FILE  add or replace RCDATA resource KEY with the bytes of FILE; a KEY of\n"
    "                     decimal digits is an integer id, any other KEY a name (names are\n"
    "                     matched without regard to ASCII letter case)\n"
    "  --remove KEY       remove RCDATA resource KEY\n"
    "  --list             print every resource afterwards: type, key, size in bytes\n"
    "  --help             show this text\n"
    "\n"
    "Exit status: 0 on success, 1 on any error, 2 on a usage error.\n";

// The key is parsed while the options are read; the file itself is read only after every option
// has been accepted.
struct RcData {
    platform::ResourceKey key;
    std::string file;
};

}  // namespace

int main(int argc, char** argv)
{
    std::string executable;
    std::string stringsFile;
    std::vector<RcData> rcdata;
    std::vector<platform::ResourceKey> removals;
    bool list = false;

    // Each value callback returns a message for an item it rejects and an empty string once the
    // item is taken.
    ToolOptions options("rcbundle", kUsage);
    options.value("--strings", stringsFile, "--strings needs a file");
    options.values(
        "--rcdata",
        [&](const std::string& item) {
            // The item is split at its first '='. "=f", "k=" and "k" are rejected, and "a=b=c"
            // gives key a with the file "b=c".
            const std::size_t eq = item.find('=');
            if (eq == std::string::npos || eq == 0 || eq + 1 == item.size())
                return "--rcdata " + item + ": expected KEY=FILE";
            rcdata.push_back({platform::ResourceKey::Parse(item.substr(0, eq)), item.substr(eq + 1)});
            return std::string();
        },
        "--rcdata needs KEY=FILE");
    options.values(
        "--remove",
        [&](const std::string& key) {
            removals.push_back(platform::ResourceKey::Parse(key));
            return std::string();
        },
        "--remove needs a KEY");
    options.flag("--list", list);
    // Exactly one operand is taken as the executable; a second one is reported together with the
    // first.
    options.operands([&](const std::string& word) {
        if (!executable.empty())
            return "more than one executable given: " + executable + ", " + word;
        executable = word;
        return std::string();
    });
    // A status returned by parse ends the program with that value, before the executable is
    // touched.
    if (const auto status = options.parse(argc, argv))
        return *status;
    if (executable.empty())
        return options.usage_error("no executable given");

    try {
        platform::ResourceWriter writer(executable);
        // Worked out before any step runs, so a run with only --list reads and prints the bundle
        // without rewriting the file.
        const bool changes = !stringsFile.empty() || !rcdata.empty() || !removals.empty();

        if (!stringsFile.empty()) {
            std::string content;
            // Any read failure returns 1 before Save, so none of the changes made to the writer so
            // far are written.
            if (!platform::ReadWholeFile(stringsFile, content)) {
                std::cerr << "rcbundle: cannot read the string table " << stringsFile << "\n";
                return 1;
            }
            // A malformed line throws StringsFileError, which the catch below prints as "rcbundle:
            // FILE:LINE: reason".
            const auto texts = rcbundle::parse_strings_file(content, stringsFile);
            // Clearing the table first means ids missing from the new file do not survive. The map
            // is ordered, so Set is called in ascending id order.
            writer.RemoveAll(platform::ResourceType::String);
            for (const auto& [id, text] : texts)
                writer.Set(platform::ResourceType::String, id, text);
        }
        for (const RcData& item : rcdata) {
            std::string bytes;
            if (!platform::ReadWholeFile(item.file, bytes)) {
                std::cerr << "rcbundle: cannot read " << item.file << " (for RCDATA " << item.key.ToString() << ")\n";
                return 1;
            }
            writer.Set(platform::ResourceType::RCData, item.key, std::move(bytes));
        }
        // Removals run after all --rcdata items, so a key given to both ends up removed. A key
        // that is absent fails the run with 1 before Save.
        for (const auto& key : removals) {
            if (!writer.Remove(platform::ResourceType::RCData, key)) {
                std::cerr << "rcbundle: " << executable << " has no RCDATA resource " << key.ToString() << "\n";
                return 1;
            }
        }
        // Save is reached only when every earlier step has succeeded.
        if (changes)
            writer.Save(executable);
        // The list follows Save and so shows the resulting bundle. Name keys are printed in double
        // quotes and integer ids bare.
        if (list) {
            for (const auto& r : writer.Resources())
                std::cout << (r.type == platform::ResourceType::String ? "STRING " : "RCDATA ")
                          << (r.key.IsId() ? "" : "\"") << r.key.ToString() << (r.key.IsId() ? "" : "\"") << " "
                          << r.data.size() << "\n";
        }
    } catch (const std::exception& e) {
        // Any exception from the writer, the parser or Save ends the run with status 1.
        std::cerr << "rcbundle: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
