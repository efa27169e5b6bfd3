/*
 * An image button whose look follows the mouse and its enabled state, with each of its four looks
 * (over, down, up, disabled) optionally animated. A look's picture may be a vertical strip of
 * framesCount bands, each the control's size. preprocess cuts such a strip into a list of frames:
 * the first is stored whole, and each later one is the previous frame XORed with its band. A timer
 * shows the current state's frame on each tick and advances the shared frame counter; the first
 * tick after a count change recuts the lists. shown_ remembers the picture last put on screen, so
 * an unchanged frame is not assigned again.
 */
#include "skin/ImgBtn.h"

#include "platform/core/Exception.h"
#include "platform/core/MessageBox.h"

#include <algorithm>
#include <cstring>

using platform::TPicture;
using platform::TPngImage;

TImgBtn::TImgBtn(platform::TComponent* owner)
    : platform::TImage(owner),
      overPict_(std::make_unique<TPicture>()),
      downPict_(std::make_unique<TPicture>()),
      upPict_(std::make_unique<TPicture>()),
      disPict_(std::make_unique<TPicture>())
{
    // Any change to a look's picture recuts that look's frames through OnChange.
    for (TPicture* look : {overPict_.get(), downPict_.get(), upPict_.get(), disPict_.get()})
        look->OnChange = [this](platform::TObject* sender) { OnChange(sender); };
    timer = std::make_unique<platform::TTimer>(this);
    timer->SetInterval(interval_);
    timer->OnTimer = [this](platform::TObject* sender) { OnTimer(sender); };
    // The timer runs from construction on, so the animation needs no further call to start.
    timer->SetEnabled(true);
    platform::TControl::OnMouseEnter = [this](platform::TObject* sender) { OnMouseEnter(sender); };
    platform::TControl::OnMouseLeave = [this](platform::TObject* sender) { OnMouseLeave(sender); };
}

TImgBtn::~TImgBtn()
{
    // The timer is stopped before the frame lists are emptied and the change handlers unhooked.
    timer->SetEnabled(false);
    for (Frames* list : {&overFrames, &downFrames, &upFrames, &disFrames})
        list->clear();
    for (TPicture* look : {overPict_.get(), downPict_.get(), upPict_.get(), disPict_.get()})
        look->OnChange = nullptr;
}

void TImgBtn::SetFramesCount(unsigned count)
{
    // frame restarts at 0. A count of 0 becomes 1 but leaves framesReady as it is, so the lists
    // are not recut.
    frame = 0;
    if (count != 0) {
        framesCount_ = count;
        framesReady = false;
    } else {
        framesCount_ = 1;
    }
}

void TImgBtn::SetInterval(unsigned milliseconds)
{
    interval_ = milliseconds;
    timer->SetInterval(milliseconds);
}

void TImgBtn::SetOverPict(const TPicture* picture)
{
    overPict_->Assign(picture);
    preprocess(picture, overFrames);
}

void TImgBtn::SetDownPict(const TPicture* picture)
{
    downPict_->Assign(picture);
    preprocess(picture, downFrames);
}

void TImgBtn::SetUpPict(const TPicture* picture)
{
    upPict_->Assign(picture);
    preprocess(picture, upFrames);
}

void TImgBtn::SetDisPict(const TPicture* picture)
{
    disPict_->Assign(picture);
    preprocess(picture, disFrames);
}

TPicture& TImgBtn::LookOf(TImgBtnState look)
{
    switch (look) {
    case stDis:
        return *disPict_;
    case stDown:
        return *downPict_;
    case stOver:
        return *overPict_;
    case stUp:
        break;
    }
    return *upPict_;
}

TImgBtn::Frames& TImgBtn::FramesOf(TImgBtnState look)
{
    switch (look) {
    case stDis:
        return disFrames;
    case stDown:
        return downFrames;
    case stOver:
        return overFrames;
    case stUp:
        break;
    }
    return upFrames;
}

void TImgBtn::ShowLook(TImgBtnState look)
{
    // Lists are cut for the current count, but SetFramesCount(0) keeps lists of another one;
    // taking the index round the list's length keeps any change of count from reading past it.
    const Frames& frames = FramesOf(look);
    // With no frames, the look's whole picture is shown; with 4 frames and frame 6, the index is
    // 2.
    const TPicture* next = frames.empty() ? &LookOf(look) : frames[frame % frames.size()].get();
    if (next == shown_)
        return;
    // showing_ tells PictureChanged that this assignment is the button's own, so shown_ stays
    // valid.
    showing_ = true;
    Picture().Assign(next);
    showing_ = false;
    shown_ = next;
}

void TImgBtn::PictureChanged()
{
    // Any other change to the shown picture leaves shown_ unknown, so the next ShowLook assigns
    // again.
    if (!showing_)
        shown_ = nullptr;
    platform::TImage::PictureChanged();
}

void TImgBtn::SetEnabled(bool enabled)
{
    // The whole up or disabled picture is shown, not a frame; state makes the next tick pick
    // frames of that look.
    Picture().Assign(enabled ? upPict_.get() : disPict_.get());
    state = enabled ? stUp : stDis;
    Invalidate();
    platform::TImage::SetEnabled(enabled);
}

void TImgBtn::MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y)
{
    if (button == platform::mbLeft && Enabled()) {
        // pressed keeps mouse enter and leave from changing the look while the button is held.
        pressed = true;
        state = stDown;
        ShowLook(stDown);
    }
    platform::TImage::MouseDown(button, shift, x, y);
}

void TImgBtn::MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y)
{
    if (button == platform::mbLeft && Enabled()) {
        state = stUp;
        ShowLook(stUp);
    }
    // pressed is cleared for any button, even when the control is disabled.
    pressed = false;
    platform::TImage::MouseUp(button, shift, x, y);
}

void TImgBtn::OnMouseEnter(platform::TObject*)
{
    if (!Enabled() || pressed)
        return;
    state = stOver;
    ShowLook(stOver);
}

void TImgBtn::OnMouseLeave(platform::TObject*)
{
    if (!Enabled() || pressed)
        return;
    state = stUp;
    ShowLook(stUp);
}

void TImgBtn::OnTimer(platform::TObject*)
{
    if (!framesReady) {
        // Set first: a tick that arrives while a dimension message from this cutting is open
        // shows what there is instead of cutting again.
        framesReady = true;
        preprocess(overPict_.get(), overFrames);
        preprocess(downPict_.get(), downFrames);
        preprocess(upPict_.get(), upFrames);
        preprocess(disPict_.get(), disFrames);
    }
    ShowLook(state);
    // With 3 frames the counter runs 0, 1, 2, 0, and all four looks share it.
    frame = (frame + 1) % framesCount_;
}

void TImgBtn::OnChange(platform::TObject* sender)
{
    shown_ = nullptr;
    if (sender == overPict_.get())
        preprocess(overPict_.get(), overFrames);
    else if (sender == downPict_.get())
        preprocess(downPict_.get(), downFrames);
    else if (sender == upPict_.get())
        preprocess(upPict_.get(), upFrames);
    else if (sender == disPict_.get())
        preprocess(disPict_.get(), disFrames);
    else
        throw platform::Exception("Invalid picture!");
}

void TImgBtn::preprocess(const TPicture* picture, Frames& frames)
{
    // The frames go, and a look may have changed: what is shown is no longer known to match.
    shown_ = nullptr;
    frames.clear();
    if (!picture)
        return;
    const int w = Width(), h = Height();
    // A picture of exactly the control's size is a still look and gets no frames.
    if (picture->Width() == w && picture->Height() == h)
        return;
    const TPngImage* strip = picture->Png();
    if (!strip)
        return;
    const unsigned f = framesCount_;
    const long long stripHeight = static_cast<long long>(f) * h;
    // A strip is accepted only when it has the control's width and framesCount times its height:
    // with h 20 and 3 frames that is 60 rows, band 1 being rows 20 to 39.
    if (strip->Width() == w && strip->Height() == stripHeight) {
        // Every PNG is read as 8-bit truecolour, so a row holds exactly 3 bytes a pixel.
        TPngImage current;
        current.CreateBlank(strip->HasAlpha(), w, h);
        for (int r = 0; r < h; ++r) {
            std::memcpy(current.Scanline(r), strip->Scanline(r), static_cast<std::size_t>(w) * 3);
            if (strip->HasAlpha())
                std::memcpy(current.AlphaScanline(r), strip->AlphaScanline(r), static_cast<std::size_t>(w));
        }
        frames.reserve(f);
        frames.push_back(std::make_shared<TPicture>());
        frames.back()->Assign(current);
        for (unsigned i = 1; i < f; ++i) {
            // Frame i: frame i - 1 with each colour sample XORed by band i. The copy shares
            // frame i - 1's pixels until the first row is written.
            bool changed = false;
            for (int r = 0; r < h && !changed; ++r) {
                // Only the colour rows are tested; a band of zeros leaves the frame unchanged.
                const std::uint8_t* band = strip->Scanline(static_cast<int>(i * h + r));
                changed =
                    std::any_of(band, band + static_cast<std::ptrdiff_t>(w) * 3, [](std::uint8_t v) { return v != 0; });
            }
            if (!changed) {
                // An unchanged frame shares the previous frame's picture, so ShowLook finds the
                // same pointer and assigns nothing.
                frames.push_back(frames.back());
                continue;
            }
            TPngImage next = current;
            for (int r = 0; r < h; ++r) {
                std::uint8_t* to = next.Scanline(r);
                const std::uint8_t* band = strip->Scanline(static_cast<int>(i * h + r));
                // Alpha is never XORed, so the first band's alpha carries through all frames.
                for (int k = 0; k < w * 3; ++k)
                    to[k] ^= band[k];
            }
            current = next;
            frames.push_back(std::make_shared<TPicture>());
            frames.back()->Assign(current);
        }
        return;
    }
    // Any other size shows a message naming the control, with the strip's size and the size
    // expected.
    platform::MessageBox("Wymiarowości się nie zgadzają w \"" + Name + "\".",
                         std::to_string(strip->Width()) + "x" + std::to_string(strip->Height()) + "; " +
                             std::to_string(w) + "x" + std::to_string(stripHeight),
                         platform::BoxIcon::None);
}
