/*
 * Keeps one owned graphic and raises OnChange after every replacement. Copies are made through the
 * graphic's Clone, and loading from a file always yields a PNG image.
 */
#include "platform/graphics/Picture.h"

namespace platform {

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

TPngImage* TPicture::Png() const
{
    return dynamic_cast<TPngImage*>(graphic_.get());
}
TBitmap* TPicture::Bitmap() const
{
    return dynamic_cast<TBitmap*>(graphic_.get());
}

void TPicture::Assign(const TPicture* other)
{
    // Self-assignment returns without raising OnChange. A null other, or one with no graphic,
    // clears this picture.
    if (other == this)
        return;
    graphic_ = other && other->graphic_ ? other->graphic_->Clone() : nullptr;
    Changed();
}

void TPicture::Assign(const TGraphic& graphic)
{
    // Assigning the graphic already held does nothing and raises no OnChange.
    if (&graphic == graphic_.get())
        return;
    graphic_ = graphic.Clone();
    Changed();
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic)
{
    graphic_ = std::move(graphic);
    Changed();
}

void TPicture::Clear()
{
    graphic_.reset();
    Changed();
}

void TPicture::LoadFromFile(const std::string& path)
{
    auto png = std::make_unique<TPngImage>();
    png->LoadFromFile(path);
    SetGraphic(std::move(png));
}

void TPicture::Draw(cairo_t* cr, int x, int y) const
{
    if (graphic_)
        graphic_->Draw(cr, x, y);
}

}  // namespace platform
