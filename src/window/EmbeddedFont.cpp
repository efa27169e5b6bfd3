#include "window/EmbeddedFont.h"

#include "launcher/LanguageTexts.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Process.h"
#include "platform/resources/ResourceBundle.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* step)
{
    platform::MessageBox("Failure", step, platform::BoxIcon::Error);
    platform::Terminate();
    platform::ExitProcess(1);
}

int application_font_count(FcConfig* config)
{
    FcFontSet* set = FcConfigGetFonts(config, FcSetApplication);
    return set ? set->nfont : 0;
}

// The bytes as a file of this process only: fontconfig and FreeType read fonts by path, and
// the memory file needs no folder and vanishes with the process. Its descriptor stays open
// for as long as the process may draw text.
bool add_application_font(const std::string& bytes)
{
    const int fd = memfd_create("vantmoor-font", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    FcConfig* config = FcConfigGetCurrent();
    const int before = application_font_count(config);
    // Accepting a file is not accepting a font: only a new application font counts.
    if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str())) ||
        application_font_count(config) <= before) {
        ::close(fd);
        return false;
    }
    // Pango lists the fonts it knows once; it must look again.
    if (auto* fontMap = PANGO_FC_FONT_MAP(pango_cairo_font_map_get_default()))
        pango_fc_font_map_config_changed(fontMap);
    return true;
}

}  // namespace

void loadEmbeddedFont(const std::string& name, const std::string& file)
{
    const platform::ResourceBundle bundle(file);
    // An empty name finds nothing, as a language without a "|" in its text 0 must not.
    const platform::ResourceBundle::Entry* entry =
        name.empty() ? nullptr : bundle.Find(platform::ResourceType::RCData, platform::ResourceKey(name));
    if (!entry)
        fail("FindResource");
    const std::optional<std::string> bytes = bundle.Read(*entry);
    if (!bytes)
        fail("LoadResource");
    if (!add_application_font(*bytes))
        fail("AddFontMemResourceEx");
}

void register_embedded_fonts(const std::string& file)
{
    for (std::uint32_t id = 0;; id += 100) {
        const std::string text = platform::LoadStr(id, file);
        if (text.empty())
            break;
        loadEmbeddedFont(font_resource_name(text), file);
    }
}
