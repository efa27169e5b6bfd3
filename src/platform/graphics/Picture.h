#pragma once
// TPicture: holds one graphic (a PNG image or a bitmap) or nothing, and tells its owner when
// that changes. Controls keep their pictures in these; a copy is made with Assign.

#include "platform/core/Object.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PngImage.h"

#include <memory>
#include <string>

namespace platform {

class TPicture : public TObject {
public:
    TPicture();
    ~TPicture() override;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    TGraphic* Graphic() const { return graphic_.get(); }
    // The graphic as a PNG image or a bitmap; null when it is something else or nothing.
    TPngImage* Png() const;
    TBitmap* Bitmap() const;

    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }
    bool Empty() const { return !graphic_ || graphic_->Empty(); }

    // Copies the other picture's graphic (null or an empty picture: nothing). Each of these
    // changes the picture and then calls OnChange.
    void Assign(const TPicture* other);
    void Assign(const TGraphic& graphic);
    void SetGraphic(std::unique_ptr<TGraphic> graphic);
    void Clear();
    // Reads a PNG file. Raises platform::Exception when it is missing or not a PNG.
    void LoadFromFile(const std::string& path);

    // Draws the graphic at (x, y), blended by its alpha.
    void Draw(cairo_t* cr, int x, int y) const;

    TNotifyEvent OnChange;
    void Changed() { OnChange(this); }

private:
    std::unique_ptr<TGraphic> graphic_;
};

}  // namespace platform
