// The desktop shortcut: its Exec and string values as desktop entries spell them, read back by
// GLib's own parser, and the cases in which no file is written.

#include "desktop/DesktopShortcut.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>

#include <cstdlib>

using namespace testsupport;
namespace fs = std::filesystem;

TEST(DesktopShortcut, ExecAndStringValuesAreEscaped)
{
    // Within the double quotes, `"`, `$`, the backtick and the backslash each take a backslash,
    // and `%` is doubled because desktop entries read it as a field code. So the second row's
    // `100%` becomes `100%%` and `\x` becomes `\\x`, while `;&|*?'` and non-ASCII letters stay as
    // they are.
    const std::pair<std::string, std::string> exec[] = {
        {"/opt/game/launcher", "\"/opt/game/launcher\""},
        {"/a b/\"q\"/$HOME/`id`/100%/\\x", "\"/a b/\\\"q\\\"/\\$HOME/\\`id\\`/100%%/\\\\x\""},
        {"/g/\u062f\u0644\u064a\u0644;&|*?'", "\"/g/\u062f\u0644\u064a\u0644;&|*?'\""},
    };
    for (const auto& [argument, quoted] : exec)
        EXPECT_EQ(desktop_exec_argument(argument), quoted);
    // String values escape a leading space as `\s`, a backslash as `\\`, and newline, tab and
    // carriage return as `\n`, `\t` and `\r`.
    const std::pair<std::string, std::string> strings[] = {
        {"Vantmoor", "Vantmoor"},
        {" lead\\back\nnew\ttab\rcr", "\\slead\\\\back\\nnew\\ttab\\rcr"},
    };
    for (const auto& [text, value] : strings)
        EXPECT_EQ(desktop_string_value(text), value);
}

TEST(DesktopShortcut, WrittenOnlyWithANameAndADesktopFolder)
{
    TempDir home("vantmoor-home");
    // GLib reads the home and the XDG folders once; the user-dirs file is read again on request.
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    // Both XDG folders lie inside the temporary home, so the user-dirs file each row writes is the
    // one GLib reads.
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    // The space, quotes, `$HOME` and backticks in this path make the Exec round trip below
    // exercise every escape on a real file.
    const std::string target = (home / "a b/\"q\" $HOME `id`/launcher").string();
    struct Row {
        const char* what;
        std::string userDirs;  // the desktop folder line
        bool makeFolder;
        std::string name;
        bool written;
    };
    // A desktop folder equal to the home folder means none is configured, so nothing is written
    // there either.
    const Row rows[] = {
        {"a desktop folder and a name", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", true, "Vantmoor \"Test\"", true},
        {"an empty name", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", true, "", false},
        {"the desktop is the home folder (none configured)", "XDG_DESKTOP_DIR=\"$HOME/\"\n", false, "Vantmoor", false},
        {"the configured folder does not exist", "XDG_DESKTOP_DIR=\"$HOME/Gone\"\n", false, "Vantmoor", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Without this, the previous row's file would still be found by the recursive scan below.
        fs::remove_all(home / "Desktop");
        WriteFile(home / ".config/user-dirs.dirs", row.userDirs);
        if (row.makeFolder)
            fs::create_directories(home / "Desktop");
        // GLib caches the special folders, so without a reload every row would see the first row's
        // user-dirs file.
        g_reload_user_special_dirs_cache();
        const std::string written = CreateDesktopIcon(target, row.name, "/a b/", "Play Vantmoor");
        std::vector<fs::path> files;
        // Scanning the whole home catches a shortcut written anywhere, such as straight into the
        // home folder.
        for (const auto& entry : fs::recursive_directory_iterator(home.Path()))
            if (entry.path().extension() == ".desktop")
                files.push_back(entry.path());
        if (!row.written) {
            EXPECT_EQ(written, "");
            EXPECT_TRUE(files.empty());
            // A missing desktop folder must not be created on the way.
            EXPECT_FALSE(fs::exists(home / "Gone"));
            continue;
        }
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0], home / "Desktop" / (row.name + ".desktop"));
        EXPECT_EQ(written, files[0].string());
        struct stat st {};
        ASSERT_EQ(stat(written.c_str(), &st), 0);
        // The owner, group and other execute bits must all be set.
        EXPECT_EQ(st.st_mode & 0111, 0111u);

        const auto validated = RunProgram({"desktop-file-validate", written});
        EXPECT_EQ(validated.exitCode, 0) << validated.out << validated.err;
        // GLib's reading of the entry gives back the exact texts, and its reading of Exec the
        // launcher's path as one argument.
        GKeyFile* keys = g_key_file_new();
        ASSERT_TRUE(g_key_file_load_from_file(keys, written.c_str(), G_KEY_FILE_NONE, nullptr));
        // A missing key reads as the empty string, and GLib's copy is freed each time.
        auto value = [&](const char* key) {
            gchar* v = g_key_file_get_string(keys, "Desktop Entry", key, nullptr);
            std::string text = v ? v : "";
            g_free(v);
            return text;
        };
        EXPECT_EQ(value("Type"), "Application");
        EXPECT_EQ(value("Name"), row.name);
        EXPECT_EQ(value("Comment"), "Play Vantmoor");
        EXPECT_EQ(value("Path"), "/a b/");
        EXPECT_EQ(value("StartupWMClass"), "vantmoor-launcher");
        gchar** argv = nullptr;
        gint argc = 0;
        // Shell-style parsing must undo every quote and backslash and give back exactly one
        // argument, the original path.
        ASSERT_TRUE(g_shell_parse_argv(value("Exec").c_str(), &argc, &argv, nullptr));
        ASSERT_EQ(argc, 1);
        EXPECT_EQ(std::string(argv[0]), target);
        g_strfreev(argv);
        g_key_file_free(keys);
    }
}
