#pragma once
// TImage: shows a picture at its top-left corner, blended by the picture's alpha. With
// AutoSize on, the control takes the size of every (non-empty) picture put into it.

#include "platform/controls/GraphicControl.h"
#include "platform/graphics/Picture.h"

#include <memory>

namespace platform {

class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* owner = nullptr);
    ~TImage() override;

    TPicture& Picture() { return *picture_; }
    const TPicture& Picture() const { return *picture_; }
    // Copies the picture in.
    void SetPicture(const TPicture* picture) { picture_->Assign(picture); }

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);

    void Paint() override;

protected:
    // Called after every change of the shown picture.
    virtual void PictureChanged();

private:
    std::unique_ptr<TPicture> picture_;
    bool autoSize_ = false;
};

}  // namespace platform
