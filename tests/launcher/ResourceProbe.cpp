// A small program with the launcher's resources appended by the build step. The tests copy it,
// stamp and pack it, and run it to see what a program reads from itself through /proc/self/exe.
//
//   resource_probe str ID        text ID of the string table
//   resource_probe rc KEY        the bytes of RCDATA KEY (exit 3 when missing)
//   resource_probe settings      loadSettings(), then the fields (exit 1 when it fails)
//   resource_probe pack ID       picture ID of the image pack in RCDATA 1

#include "platform/core/Exception.h"
#include "platform/resources/ResourceBundle.h"
#include "skin/PngPack.h"
#include "launcher/Settings.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    const std::string command = argc >= 2 ? argv[1] : "";
    if (command == "str" && argc == 3) {
        std::cout << platform::LoadStr(static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)));
        return 0;
    }
    if (command == "rc" && argc == 3) {
        auto bytes = platform::FindResource(platform::ResourceType::RCData, platform::ResourceKey::Parse(argv[2]));
        if (!bytes)
            return 3;
        std::cout << *bytes;
        return 0;
    }
    if (command == "settings" && argc == 2) {
        if (!loadSettings())
            return 1;
        const Settings& s = launcherSettings;
        std::printf("spare-text: %s\naddress: %s\nshortcut: %s\nrun-target: %s\nno-shortcut: %d\n"
                    "spare-flag: %d\nsaved-timestamp: %.17g\n",
                    s.spareText.c_str(), s.address.c_str(), s.shortcutName.c_str(), s.runTarget.c_str(),
                    s.noShortcut ? 1 : 0, s.spareFlag ? 1 : 0, s.savedTimestamp);
        return 0;
    }
    if (command == "pack" && argc == 3) {
        TPngPack pack(1);
        platform::TMemoryStream picture;
        try {
            pack.GetImage(static_cast<std::int32_t>(std::strtol(argv[2], nullptr, 10)), picture);
        } catch (const platform::Exception& e) {
            std::cerr << e.Message() << "\n";
            return 4;
        }
        std::cout.write(picture.Memory(), static_cast<std::streamsize>(picture.Size()));
        return 0;
    }
    std::cerr << "usage: resource_probe str ID | rc KEY | settings | pack ID\n";
    return 2;
}
