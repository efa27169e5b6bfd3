#pragma once
// TPngImage: a decoded PNG picture. Every PNG is held as 8-bit truecolour: palette, grey and
// 16-bit pictures are converted when they are read, and a transparent palette entry or colour
// becomes an alpha channel. Colour rows hold blue, green, red per pixel; the alpha rows, when
// the picture has alpha, one byte per pixel.
//
// Copies share their pixels until one of them is written to (Scanline, AlphaScanline and the
// other writers make a private copy first), so handing out prepared frames costs nothing.

#include "platform/core/StringList.h"
#include "platform/graphics/Graphic.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum TPngTransparencyMode { ptmNone, ptmBit, ptmPartial };

class TPngImage : public TGraphic {
public:
    TPngImage();
    TPngImage(const TPngImage& other);
    TPngImage& operator=(const TPngImage& other);
    ~TPngImage() override;

    // A picture of the size, black, and fully transparent when it has alpha.
    void CreateBlank(bool withAlpha, int width, int height);
    void Assign(const TPngImage& other) { *this = other; }

    // Reads exactly one PNG from the stream's position; afterwards the stream stands just past
    // that PNG's last chunk. Raises platform::Exception with the decoder's message on damaged
    // or truncated data; the picture is then unchanged.
    void LoadFromStream(TMemoryStream& stream);
    void LoadFromFile(const std::string& path);
    void LoadFromBytes(const std::string& bytes);
    // Writes an 8-bit RGB or RGBA PNG. Raises platform::Exception when the file cannot be written.
    void SaveToStream(TMemoryStream& stream) const;
    void SaveToFile(const std::string& path) const;
    std::string SaveToBytes() const;

    int Width() const override;
    int Height() const override;
    std::unique_ptr<TGraphic> Clone() const override;
    cairo_surface_t* Surface() const override;

    // ptmPartial when the picture has an alpha channel, ptmNone otherwise (ptmBit is never
    // used: single transparent colours become an alpha channel when read).
    TPngTransparencyMode TransparencyMode() const { return HasAlpha() ? ptmPartial : ptmNone; }
    bool HasAlpha() const;
    // Drops the alpha channel, so the picture draws opaque with its colours as they are.
    void RemoveTransparency();
    // Adds an alpha channel, fully opaque, if there is none.
    void CreateAlpha();

    // Row y: 3 bytes per pixel, blue, green, red.
    std::uint8_t* Scanline(int y);
    const std::uint8_t* Scanline(int y) const;
    // Alpha of row y, one byte per pixel; null without alpha.
    std::uint8_t* AlphaScanline(int y);
    const std::uint8_t* AlphaScanline(int y) const;

    // 0xAARRGGBB (alpha 0xFF without alpha channel).
    std::uint32_t Pixel(int x, int y) const;
    void SetPixel(int x, int y, std::uint32_t argb);

    // A picture from a cairo ARGB32 or RGB24 image surface, un-premultiplied.
    static TPngImage FromSurface(cairo_surface_t* surface, bool withAlpha = true);

    // Same size, same alpha presence, same samples.
    bool operator==(const TPngImage& other) const;

private:
    struct Pixels;
    // The pixels, made private to this picture first when a copy shares them.
    Pixels& Own();

    std::shared_ptr<Pixels> pixels_;  // null for an empty picture
};

}  // namespace platform
