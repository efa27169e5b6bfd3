// The update script for cmd, in the steps of the POSIX one: wait for the old launcher to end,
// ask it to end only if it is still there, delete it, move the new build into place, start it,
// delete the script. UTF-8 (chcp 65001), CR LF line ends.

#include "Units/SelfUpdate.h"

const char* const kUpdateScriptName = "update.bat";

std::string batch_quote(const std::string& text)
{
    // Inside double quotes & | < > ^ are plain characters; only "%" still starts an expansion
    // in a script, and "%%" is a plain "%".
    std::string out = "\"";
    for (char c : text) {
        if (c == '%')
            out += "%%";
        else
            out += c;
    }
    return out + "\"";
}

namespace {

std::string windows_path(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::string file_name(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "C:\Games\" -> "C:\Games", but "C:\" stays: cd needs the root's backslash.
std::string without_trailing_separator(std::string folder)
{
    if (folder.size() > 3 && folder.back() == '\\')
        folder.pop_back();
    return folder;
}

}  // namespace

std::string update_script_text(const UpdateScript& s)
{
    const std::string own = windows_path(s.ownPath);
    const std::string executable = file_name(s.executable);
    const std::string pid = std::to_string(s.pid);
    std::string text;
    auto line = [&](const std::string& l) { text += l + "\r\n"; };
    line("@echo off");
    line("chcp 65001 > nul");
    if (!s.folder.empty()) {
        // cd does not reset the error level when it succeeds; the script itself lies in the
        // folder, so finding it there tells the change worked.
        line("cd /d " + batch_quote(without_trailing_separator(windows_path(s.folder))));
        line("if not exist " + batch_quote(file_name(s.scriptPath)) + " exit /b 1");
    }
    // The old launcher is closing by itself: give it 2 s, then ask it to end if a process of
    // its id and image is still there (an id alone may belong to another program by now).
    line("ping 127.0.0.1 -n 3 > nul");
    line("taskkill /PID " + pid + " /FI " + batch_quote("IMAGENAME eq " + executable) + " > nul 2>&1");
    // Windows keeps a running program's file: try the delete for up to 20 s more.
    line("set tries=0");
    line(":delete");
    line("del /f " + batch_quote(executable) + " > nul 2>&1");
    line("if not exist " + batch_quote(executable) + " goto replace");
    line("set /a tries+=1");
    line("if %tries% geq 20 goto replace");
    line("ping 127.0.0.1 -n 2 > nul");
    line("goto delete");
    line(":replace");
    if (s.renameNew)
        line("move /y " + batch_quote(own + ".new") + " " + batch_quote(own) + " > nul");
    line("start \"\" " + batch_quote(own));
    line("del " + batch_quote(file_name(s.scriptPath)));
    return text;
}
