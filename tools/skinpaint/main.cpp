// skinpaint: draws the launcher's pictures (the image pack's and the window layout's) into a
// folder, one PNG per picture. The build then packs the pack pictures with pngpack and
// bundles the layout pictures into the launcher (cmake/Skin.cmake).

#include "tools/skinpaint/SkinPainter.h"

#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

const char* const kUsage =
    "Usage: skinpaint OUTDIR\n"
    "       skinpaint --list\n"
    "\n"
    "Draws every picture of the launcher's skin into OUTDIR (created if needed), one PNG per\n"
    "picture:\n"
    "  pack.<ID>.png           pictures of the image pack (pngpack OUT ID=pack.<ID>.png...):\n"
    "                          -1 window background; 50-55 and 150-155 the Full-check and\n"
    "                          Start buttons in English and Arabic\n"
    "  <Button>.<Look>.png     the four looks (UpPict, OverPict, DownPict, DisPict) of every\n"
    "                          other button of the window\n"
    "  progress.<Part>.png     Background, Bar, Peak and Decoration of the progress bars\n"
    "  launcher.icon.png       the launcher's icon for its desktop shortcut\n"
    "\n"
    "  --list   print the names (without .png) and, for pack pictures, their ids\n"
    "  --help   show this text\n"
    "\n"
    "Exit status: 0 on success, 1 when a picture cannot be drawn or written, 2 on a usage error.\n";

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::cout << kUsage;
        return 0;
    }
    // Exit 2 for no operand or more than one, an empty operand, or any operand starting with "-"
    // other than --list; "-x" is refused here rather than taken as a folder name.
    if (argc != 2 || argv[1][0] == '\0' || (argv[1][0] == '-' && std::strcmp(argv[1], "--list") != 0)) {
        std::cerr << "skinpaint: expected one output folder\n(skinpaint --help shows the usage)\n";
        return 2;
    }
    try {
        // Every picture is drawn before anything is listed or written, so a picture that fails to
        // draw throws and ends with status 1 before any file is written.
        const std::vector<skinpaint::SkinPicture> pictures = skinpaint::all_pictures();
        // --list also draws every picture, because the names come with the drawn pictures.
        if (std::strcmp(argv[1], "--list") == 0) {
            // Each name goes on its own line, followed by a space and the pack id only when packId
            // is set.
            for (const auto& p : pictures)
                std::cout << p.name << (p.packId ? " " + std::to_string(*p.packId) : std::string()) << "\n";
            return 0;
        }
        const std::filesystem::path dir = argv[1];
        // Missing parent folders are created too, and an existing folder is accepted; a failure
        // throws std::filesystem::error, which the handler below turns into status 1.
        std::filesystem::create_directories(dir);
        // Pictures saved before a failing save remain in the folder.
        for (const auto& p : pictures)
            p.image.SaveToFile((dir / (p.name + ".png")).string());
    } catch (const std::exception& e) {
        std::cerr << "skinpaint: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
