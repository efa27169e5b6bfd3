// The update script for /bin/sh.

#include "Units/SelfUpdate.h"

const char* const kUpdateScriptName = "update.sh";

std::string shell_quote(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

namespace {

// A relative path run as a command must not be looked up in PATH.
std::string command_path(const std::string& relative)
{
    return relative.find('/') == std::string::npos ? "./" + relative : relative;
}

}  // namespace

std::string update_script_text(const UpdateScript& s)
{
    const std::string own = to_native_path(s.ownPath);
    std::string text = "#!/bin/sh\n";
    if (!s.folder.empty())
        text += "cd -- " + shell_quote(s.folder) + " || exit 1\n";
    // The old launcher is closing by itself: give it 2 s, ask it to end only if it is still there,
    // and give it 2 s more.
    const std::string pid = std::to_string(s.pid);
    text += "i=0\n";
    text += "while kill -0 " + pid + " 2>/dev/null; do\n";
    text += "  i=$((i+1))\n";
    text += "  [ $i -eq 20 ] && kill " + pid + " 2>/dev/null\n";
    text += "  [ $i -ge 40 ] && break\n";
    text += "  sleep 0.1\n";
    text += "done\n";
    text += "rm -f -- " + shell_quote(s.executable) + "\n";
    if (s.renameNew)
        text += "mv -f -- " + shell_quote(own + ".new") + " " + shell_quote(own) + "\n";
    text += "setsid " + shell_quote(command_path(own)) + " </dev/null >/dev/null 2>&1 &\n";
    text += "rm -f -- " + shell_quote(s.scriptPath) + "\n";
    return text;
}
