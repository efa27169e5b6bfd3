// The resource bundle reader on a damaged file: the table, every entry's bytes, the look-ups
// the launcher makes on itself, and the writer the tools use, which reads the same file and
// must write a bundle that reads back with the same resources.

#include "FuzzSupport.h"

#include "platform/resources/ResourceBundle.h"

using fuzzsupport::Check;
using platform::ResourceBundle;
using platform::ResourceType;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzzsupport::MemoryFile file, rebuilt;
    file.Set(std::string_view(reinterpret_cast<const char*>(data), size));

    {
        const ResourceBundle bundle(file.Path());
        Check(bundle.Opened(), "the memory file cannot be opened");
        Check(bundle.BundleStart() <= size, "the bundle starts past the end of the file");
        Check(bundle.Valid() || bundle.Entries().empty(), "a damaged bundle has entries");
        for (const ResourceBundle::Entry& entry : bundle.Entries()) {
            const auto bytes = bundle.Read(entry);
            Check(bytes && bytes->size() == entry.size, "an entry of a valid bundle cannot be read");
            Check(bundle.Find(entry.type, entry.key) != nullptr, "an entry cannot be found by its key");
        }
    }
    // What the launcher looks up in itself: the image pack, the font, settings, texts.
    platform::FindResource(ResourceType::RCData, 1, file.Path());
    platform::FindResource(ResourceType::RCData, "NotoKufiArabic", file.Path());
    for (std::uint32_t id : {0u, 1u, 12u, 100u})
        platform::LoadStr(id, file.Path());

    try {
        const platform::ResourceWriter writer(file.Path());
        const std::string bytes = writer.Build();
        if (writer.Resources().empty())
            return 0;
        rebuilt.Set(bytes);
        const ResourceBundle again(rebuilt.Path());
        Check(again.Valid(), "a rebuilt bundle is not valid");
        Check(again.Entries().size() == writer.Resources().size(), "a rebuilt bundle has other entries");
        for (std::size_t i = 0; i < again.Entries().size(); ++i) {
            const auto& entry = again.Entries()[i];
            const auto& resource = writer.Resources()[i];
            Check(entry.type == resource.type && entry.key.IsId() == resource.key.IsId() &&
                      entry.key.ToString() == resource.key.ToString(),
                  "a rebuilt entry has another key");
            Check(again.Read(entry) == resource.data, "a rebuilt entry has other bytes");
        }
    } catch (const platform::ResourceError&) {
        // A damaged bundle: the tools refuse to rewrite it.
    }
    return 0;
}
