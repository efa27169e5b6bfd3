#pragma once
// TImgBtn: a button drawn from four looks (resting, hover, pressed, disabled). A look is a
// still picture of the button's size or an animated vertical strip of FramesCount frames,
// frame 0 stored whole and every later frame as the XOR of its colour samples with the frame
// before (its alpha is frame 0's). One timer per button steps the animation; the frame index
// is shared by the four looks, so switching looks keeps the animation's phase.
// Clicks are the image control's own click event (OnClick).

#include "platform/controls/Image.h"
#include "platform/controls/Timer.h"
#include "platform/graphics/Picture.h"

#include <memory>
#include <vector>

enum TImgBtnState { stDis = 0, stDown = 1, stOver = 2, stUp = 3 };

class TImgBtn : public platform::TImage {
public:
    // A frame the same as the one before it is that frame's picture again, so that showing it
    // is no change and costs no repaint.
    using Frames = std::vector<std::shared_ptr<platform::TPicture>>;

    explicit TImgBtn(platform::TComponent* owner = nullptr);
    ~TImgBtn() override;

    // Properties in their published order; AutoSize and Enabled are the image control's.
    unsigned FramesCount() const { return framesCount_; }
    // Restarts at frame 0. A nonzero count makes the next tick cut every look again; 0 is
    // stored as 1 and keeps the frames cut so far.
    void SetFramesCount(unsigned count);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned milliseconds);
    platform::TPicture& OverPict() { return *overPict_; }
    platform::TPicture& DownPict() { return *downPict_; }
    platform::TPicture& UpPict() { return *upPict_; }
    platform::TPicture& DisPict() { return *disPict_; }
    // Each copies the picture into its look (whose change cuts the look's frames) and then
    // cuts the look's frames from the given picture.
    void SetOverPict(const platform::TPicture* picture);
    void SetDownPict(const platform::TPicture* picture);
    void SetUpPict(const platform::TPicture* picture);
    void SetDisPict(const platform::TPicture* picture);

    // Shows UpPict or DisPict whole (never a frame) and switches to its look.
    void SetEnabled(bool enabled) override;
    void MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
    void MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;

    // Handlers of the control's mouse-enter and mouse-leave events, of the timer, and of a
    // change of one of the four looks.
    void OnMouseEnter(platform::TObject* sender);
    void OnMouseLeave(platform::TObject* sender);
    void OnTimer(platform::TObject* sender);
    void OnChange(platform::TObject* sender);

    // Cuts one look into its frames (see the class comment). A still look, an empty one and
    // one that is not a PNG give no frames; a PNG of any other size than W x H or
    // W x (FramesCount x H) shows the dimension message box and gives none.
    void preprocess(const platform::TPicture* picture, Frames& frames);

    // What the button is doing, for its watchers.
    TImgBtnState State() const { return state; }
    unsigned Frame() const { return frame; }
    bool Pressed() const { return pressed; }
    bool FramesReady() const { return framesReady; }
    const Frames& OverFrames() const { return overFrames; }
    const Frames& DownFrames() const { return downFrames; }
    const Frames& UpFrames() const { return upFrames; }
    const Frames& DisFrames() const { return disFrames; }
    platform::TTimer& Timer() { return *timer; }

protected:
    void PictureChanged() override;

private:
    platform::TPicture& LookOf(TImgBtnState look);
    Frames& FramesOf(TImgBtnState look);
    // Puts the current frame of the look, or the look itself when it has no frames, on show.
    void ShowLook(TImgBtnState look);

    unsigned framesCount_ = 1;
    unsigned interval_ = 1000;
    std::unique_ptr<platform::TPicture> overPict_, downPict_, upPict_, disPict_;
    bool pressed = false;
    bool framesReady = false;
    std::unique_ptr<platform::TTimer> timer;
    unsigned frame = 0;
    Frames overFrames, downFrames, upFrames, disFrames;
    TImgBtnState state = stUp;
    // What ShowLook put on show last (the look's picture or frame); null after any other
    // change of the shown picture. Showing it again would repaint the same pixels, which an
    // idle window must not do at every tick.
    const platform::TPicture* shown_ = nullptr;
    bool showing_ = false;
};
