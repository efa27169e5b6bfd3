/*
 * Owns a picture and listens to its OnChange, so that each change resizes the control to the
 * picture when AutoSize is on and the picture is not empty, then repaints.
 */
#include "platform/controls/Image.h"

namespace platform {

TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>())
{
    SetBounds(0, 0, 105, 105);
    picture_->OnChange = [this](TObject*) { PictureChanged(); };
}

TImage::~TImage()
{
    // The picture member is destroyed after this body runs; clearing the handler stops it from
    // calling back into this image.
    picture_->OnChange = nullptr;
}

void TImage::SetAutoSize(bool autoSize)
{
    if (autoSize_ == autoSize)
        return;
    autoSize_ = autoSize;
    // Turning AutoSize off keeps the current size.
    if (autoSize_ && !picture_->Empty())
        SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
}

void TImage::PictureChanged()
{
    if (autoSize_ && !picture_->Empty())
        SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
    Invalidate();
}

void TImage::Paint()
{
    if (const TGraphic* graphic = picture_->Graphic(); graphic && !graphic->Empty())
        Canvas()->DrawGraphic(*graphic, 0, 0);
}

}  // namespace platform
