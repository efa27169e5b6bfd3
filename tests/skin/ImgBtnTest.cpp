// TImgBtn: frames cut from XOR-coded strips (the painter's own strips included), the looks it
// shows for each event, the shared frame index, the timer, and the dimension message.

#include "support/SkinFixtures.h"

#include "platform/controls/Mouse.h"
#include "platform/core/Exception.h"
#include "platform/core/MessageBox.h"
#include "platform/headless/HeadlessBackend.h"
#include "skin/ImgBtn.h"
#include "skin/PngPack.h"
#include "tools/skinpaint/SkinPainter.h"
#include "support/QuietBoxes.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using platform::TPicture;
using platform::TPngImage;

namespace {

// Colours of the four still looks used below; each look is one colour.
constexpr std::uint32_t kUp = 0xFF0000A0, kOver = 0xFF00A000, kDown = 0xFFA00000, kDis = 0xFF505050;

// Assigning into a look is what the button reacts to. The dimension test below finds its message
// right after such an assignment.
void Give(TPicture& look, const TPngImage& image)
{
    look.Assign(image);
}

// A button of 4 x 3 with one colour per still look.
void SetUpStill(TImgBtn& button)
{
    button.Name = "TestBtn";
    // The bounds equal each look's 4 x 3 size, so assigning them raises no dimension message.
    button.SetBounds(0, 0, 4, 3);
    Give(button.UpPict(), skintest::Solid(4, 3, kUp));
    Give(button.OverPict(), skintest::Solid(4, 3, kOver));
    Give(button.DownPict(), skintest::Solid(4, 3, kDown));
    Give(button.DisPict(), skintest::Solid(4, 3, kDis));
}

// What the button shows: the colour of its picture's first pixel, 0 for nothing.
std::uint32_t Shown(const TImgBtn& button)
{
    // Png() is null when the picture holds no PNG, for example a bitmap. That case, like an empty
    // image, reads as 0.
    const TPngImage* png = button.Picture().Png();
    return png && !png->Empty() ? png->Pixel(0, 0) : 0;
}

// A strip of `frames` frames of w x h, frame i being one colour (given in `colours`); stored
// the way the launcher's pictures are: band 0 whole, then XOR differences.
TPngImage Strip(const std::vector<std::uint32_t>& colours, int w, int h)
{
    std::vector<TPngImage> frames;
    frames.reserve(colours.size());
    for (std::uint32_t c : colours)
        frames.push_back(skintest::Solid(w, h, c));
    // The frames are stacked vertically, frame i as band i. Three 4 x 3 frames give a 4 x 9 strip,
    // the height the frame-index test reads back after re-enabling.
    return skinpaint::encode_strip(frames);
}

}  // namespace

TEST(ImgBtn, FramesOfAHandMadeStripFollowTheXorRules)
{
    // 2 x 1 frames, three of them. Band 1 changes pixel 0 and carries an alpha that must be
    // ignored; band 2 is all zero, so frame 2 repeats frame 1.
    TPngImage strip;
    // A 2 x 3 image: one 2 x 1 band for each of the three frames.
    strip.CreateBlank(true, 2, 3);
    strip.SetPixel(0, 0, 0xC80A141E);  // alpha 200, (10, 20, 30)
    strip.SetPixel(1, 0, 0xFF28323C);
    strip.SetPixel(0, 1, 0x07010203);
    strip.SetPixel(1, 1, 0x4D000000);
    strip.SetPixel(0, 2, 0x00000000);
    strip.SetPixel(1, 2, 0xFF000000);

    TImgBtn button;
    button.SetBounds(0, 0, 2, 1);
    // The count is set before the look, so the strip is cut into three 2 x 1 frames.
    button.SetFramesCount(3);
    Give(button.UpPict(), strip);
    ASSERT_EQ(button.UpFrames().size(), 3u);
    // Worked from the bands: frame 1 pixel 0 is 0x0A141E XOR 0x010203 = 0x0B161D, and it keeps
    // band 0's alpha 0xC8. Band 1's pixel 1 differs only in alpha (0x4D), so that pixel stays
    // 0xFF28323C. Band 2's colours are all zero, so frame 2 equals frame 1.
    const std::vector<std::vector<std::uint32_t>> expected = {
        {0xC80A141E, 0xFF28323C}, {0xC80B161D, 0xFF28323C}, {0xC80B161D, 0xFF28323C}};
    for (std::size_t i = 0; i < 3; ++i) {
        const TPngImage* frame = button.UpFrames()[i]->Png();
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(frame->Width(), 2);
        ASSERT_EQ(frame->Height(), 1);
        EXPECT_EQ(frame->Pixel(0, 0), expected[i][0]) << "frame " << i;
        EXPECT_EQ(frame->Pixel(1, 0), expected[i][1]) << "frame " << i;
    }

    // A frame that repeats the one before is that frame's picture: showing it is no change
    // and asks for no repaint.
    EXPECT_NE(button.UpFrames()[1], button.UpFrames()[0]);
    // This compares the shared pointers, not the pixels.
    EXPECT_EQ(button.UpFrames()[2], button.UpFrames()[1]);
    // Enabling shows the whole strip, so the first tick is a real change.
    button.SetEnabled(true);
    int repaints = 0;
    button.OnInvalidate = [&](platform::TControl&) { ++repaints; };
    std::vector<int> perTick;
    for (int tick = 0; tick < 4; ++tick) {
        repaints = 0;
        // The ticks show frame 0, which replaces the strip (one repaint), then frame 1 (one
        // repaint), then frame 2, the same picture as frame 1 (none), then wrap to frame 0 (one
        // repaint).
        button.OnTimer(&button.Timer());
        perTick.push_back(repaints);
    }
    // Frame 0 over the whole strip, frame 1, frame 2 (as 1), frame 0.
    EXPECT_EQ(perTick, (std::vector<int>{1, 1, 0, 1}));
}

TEST(ImgBtn, FramesCutFromThePackedStartStripsAreTheFramesThePainterDrew)
{
    testsupport::TempDir dir;
    TPngPack pack(1, skintest::BundledPack(dir).string());
    struct Case {
        std::int32_t id;
        skinpaint::Look look;
        skinpaint::Language language;
    };
    for (const Case& c : {Case{54, skinpaint::Look::Up, skinpaint::Language::English},
                          Case{55, skinpaint::Look::Over, skinpaint::Language::English},
                          Case{154, skinpaint::Look::Up, skinpaint::Language::Arabic},
                          Case{155, skinpaint::Look::Over, skinpaint::Language::Arabic}}) {
        SCOPED_TRACE(c.id);
        TPngImage strip;
        pack.GetImage(c.id, strip);
        // 2400 / 60 frames gives 40 rows a frame, which matches the 201 x 40 bounds below, so the
        // cut raises no dimension message.
        EXPECT_EQ(strip.Width(), 201);
        EXPECT_EQ(strip.Height(), 2400);

        TImgBtn StartBtn;
        StartBtn.SetBounds(340, 406, 201, 40);
        StartBtn.SetFramesCount(60);
        StartBtn.SetInterval(30);
        TPicture picture;
        picture.Assign(strip);
        // The frames can be read right after the look is set, with no timer tick.
        StartBtn.SetUpPict(&picture);

        const std::vector<TPngImage> drawn = skinpaint::start_frames(c.look, c.language);
        ASSERT_EQ(StartBtn.UpFrames().size(), drawn.size());
        std::set<std::string> distinct;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const TPngImage* frame = StartBtn.UpFrames()[i]->Png();
            ASSERT_NE(frame, nullptr);
            EXPECT_TRUE(*frame == drawn[i]) << "frame " << i;
            // The encoded bytes serve as a key for counting distinct frames.
            distinct.insert(frame->SaveToBytes());
        }
        EXPECT_GT(distinct.size(), 20u);  // it is an animation, not one picture 60 times
    }
}

TEST(ImgBtn, EachEventShowsTheLookOfTheStateTable)
{
    using platform::mbLeft;
    using platform::mbRight;
    // A marker that is no real colour: every look colour has alpha 0xFF, and Shown returns 0 for
    // nothing.
    constexpr std::uint32_t kUnchanged = 1;
    struct Row {
        const char* name;
        std::function<void(TImgBtn&)> before;  // brings the button into the row's condition
        std::function<void(TImgBtn&)> event;
        std::uint32_t shown;  // a look's colour, kUnchanged, or 0 for nothing
        TImgBtnState state;
        bool pressed;
    };
    auto nothing = [](TImgBtn&) {};
    auto press = [](TImgBtn& b) { b.MouseDown(mbLeft, 0, 1, 1); };
    auto disable = [](TImgBtn& b) { b.SetEnabled(false); };
    // Each row starts from a fresh SetUpStill button. "construction" shows 0 because assigning the
    // looks alone puts nothing on screen. The rows also show that Pressed survives SetEnabled
    // either way, while a right-button release clears it and leaves stDown.
    const std::vector<Row> rows = {
        {"construction", nothing, nothing, 0, stUp, false},
        {"SetEnabled(true) while pressed", press, [](TImgBtn& b) { b.SetEnabled(true); }, kUp, stUp, true},
        {"SetEnabled(false) while pressed", press, disable, kDis, stDis, true},
        {"left down, enabled", nothing, press, kDown, stDown, true},
        {"right down", nothing, [](TImgBtn& b) { b.MouseDown(mbRight, 0, 1, 1); }, kUnchanged, stUp, false},
        {"left down, disabled", disable, press, kUnchanged, stDis, false},
        {"left up, enabled", press, [](TImgBtn& b) { b.MouseUp(mbLeft, 0, 1, 1); }, kUp, stUp, false},
        {"left up, disabled meanwhile",
         [&](TImgBtn& b) {
             press(b);
             disable(b);
         },
         [](TImgBtn& b) { b.MouseUp(mbLeft, 0, 1, 1); }, kUnchanged, stDis, false},
        {"right up while left is down", press, [](TImgBtn& b) { b.MouseUp(mbRight, 0, 1, 1); }, kUnchanged, stDown,
         false},
        {"enter, enabled", nothing, [](TImgBtn& b) { b.OnMouseEnter(&b); }, kOver, stOver, false},
        {"enter, pressed", press, [](TImgBtn& b) { b.OnMouseEnter(&b); }, kUnchanged, stDown, true},
        {"enter, disabled", disable, [](TImgBtn& b) { b.OnMouseEnter(&b); }, kUnchanged, stDis, false},
        {"leave, enabled", [](TImgBtn& b) { b.OnMouseEnter(&b); }, [](TImgBtn& b) { b.OnMouseLeave(&b); }, kUp, stUp,
         false},
        {"leave, pressed", press, [](TImgBtn& b) { b.OnMouseLeave(&b); }, kUnchanged, stDown, true},
        {"leave, disabled", disable, [](TImgBtn& b) { b.OnMouseLeave(&b); }, kUnchanged, stDis, false},
        {"tick shows the look of the state",
         [](TImgBtn& b) {
             b.OnMouseEnter(&b);
             b.Picture().Clear();
         },
         [](TImgBtn& b) { b.OnTimer(&b.Timer()); }, kOver, stOver, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TImgBtn button;
        SetUpStill(button);
        row.before(button);
        // Measured after the row's setup, so kUnchanged means the event itself changed nothing.
        const std::uint32_t before = Shown(button);
        row.event(button);
        EXPECT_EQ(Shown(button), row.shown == kUnchanged ? before : row.shown);
        EXPECT_EQ(button.State(), row.state);
        EXPECT_EQ(button.Pressed(), row.pressed);
    }
}

TEST(ImgBtn, PressMoveOutReleaseOutsideThenComeBack)
{
    platform::TControl form;
    form.SetBounds(0, 0, 100, 100);
    // A child of the form, so the dispatcher finds it by position: (11,11) and (12,11) lie inside
    // 10..13 x 10..12, while (50,50) and (60,60) lie outside.
    TImgBtn button(&form);
    SetUpStill(button);
    button.SetAutoSize(true);
    button.SetBounds(10, 10, 4, 3);
    int clicks = 0;
    button.OnClick = [&] { ++clicks; };
    platform::TMouseDispatcher mouse(form);

    struct Step {
        const char* name;
        std::function<void()> act;
        std::uint32_t shown;
        int clicks;
    };
    // A release outside shows the up look with no click. Only a release over the button counts as
    // one, and it too shows the up look although the pointer is still over it.
    const std::vector<Step> steps = {
        {"enter", [&] { mouse.Move(11, 11); }, kOver, 0},
        {"press", [&] { mouse.Down(platform::mbLeft, 0, 11, 11); }, kDown, 0},
        {"move out while pressed", [&] { mouse.Move(50, 50); }, kDown, 0},
        {"release outside", [&] { mouse.Up(platform::mbLeft, 0, 50, 50); }, kUp, 0},
        {"come back", [&] { mouse.Move(12, 11); }, kOver, 0},
        {"press again", [&] { mouse.Down(platform::mbLeft, 0, 12, 11); }, kDown, 0},
        {"release inside: a click, and the up look although hovering", [&] { mouse.Up(platform::mbLeft, 0, 12, 11); },
         kUp, 1},
        {"leave", [&] { mouse.Move(60, 60); }, kUp, 1},
        {"disabled: the pointer changes nothing",
         [&] {
             // The disabled look comes from SetEnabled itself, and the pointer events after it
             // leave both the look and the click count alone.
             button.SetEnabled(false);
             mouse.Move(11, 11);
             mouse.Down(platform::mbLeft, 0, 11, 11);
             mouse.Up(platform::mbLeft, 0, 11, 11);
         },
         kDis, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(Shown(button), step.shown);
        EXPECT_EQ(clicks, step.clicks);
    }
}

TEST(ImgBtn, TheFrameIndexIsSharedByAllLooks)
{
    TImgBtn button;
    button.SetBounds(0, 0, 4, 3);
    button.SetFramesCount(3);
    Give(button.UpPict(), Strip({0xFF000001, 0xFF000002, 0xFF000003}, 4, 3));
    Give(button.OverPict(), Strip({0xFF000101, 0xFF000102, 0xFF000103}, 4, 3));
    button.OnMouseEnter(&button);
    // A null sender is accepted here, as in the tests below.
    button.OnTimer(nullptr);  // cuts, shows hover frame 0
    EXPECT_EQ(Shown(button), 0xFF000101u);
    button.OnTimer(nullptr);
    EXPECT_EQ(Shown(button), 0xFF000102u);
    // Frame() is the index the next tick shows: two ticks have shown 0 and 1.
    EXPECT_EQ(button.Frame(), 2u);
    // Leaving shows the up frame at the current index (2, colour 3) without advancing. The next
    // tick shows frame 2 again and wraps the index to 0, and the tick after that shows up frame 0.
    button.OnMouseLeave(&button);  // the up look at the same frame number
    EXPECT_EQ(Shown(button), 0xFF000003u);
    button.OnTimer(nullptr);
    EXPECT_EQ(Shown(button), 0xFF000003u);
    EXPECT_EQ(button.Frame(), 0u);
    button.OnTimer(nullptr);
    EXPECT_EQ(Shown(button), 0xFF000001u);

    // Enabling shows the up look itself, the whole strip, until the next tick.
    button.SetEnabled(false);
    button.SetEnabled(true);
    // 9 rows: the whole 3-frame strip of 4 x 3.
    EXPECT_EQ(button.Picture().Height(), 9);
    button.OnTimer(nullptr);
    EXPECT_EQ(button.Picture().Height(), 3);
}

TEST(ImgBtn, ZeroFramesCountsAsOneAndKeepsTheFramesCut)
{
    TImgBtn button;
    button.SetBounds(0, 0, 4, 3);
    button.SetFramesCount(3);
    Give(button.UpPict(), Strip({0xFF000001, 0xFF000002, 0xFF000003}, 4, 3));
    button.OnTimer(nullptr);
    button.OnTimer(nullptr);
    ASSERT_TRUE(button.FramesReady());
    ASSERT_EQ(button.UpFrames().size(), 3u);
    const TPicture* first = button.UpFrames()[0].get();

    // Zero is stored as 1 and the index resets to 0. The frames already cut stay ready and are
    // reused, so the next tick shows up frame 0 from the same picture.
    button.SetFramesCount(0);
    EXPECT_EQ(button.FramesCount(), 1u);
    EXPECT_EQ(button.Frame(), 0u);
    EXPECT_TRUE(button.FramesReady());
    button.OnTimer(nullptr);
    EXPECT_EQ(button.UpFrames().size(), 3u);
    EXPECT_EQ(button.UpFrames()[0].get(), first);  // not cut again
    EXPECT_EQ(Shown(button), 0xFF000001u);

    // A real change of count clears the ready flag, and the next tick cuts again.
    button.SetFramesCount(3);
    EXPECT_FALSE(button.FramesReady());
    testsupport::QuietBoxes quiet;
    button.OnTimer(nullptr);  // cuts all four looks again
    EXPECT_TRUE(button.FramesReady());
    EXPECT_EQ(button.UpFrames().size(), 3u);
    // The 4 x 9 strip fits 3 frames of 4 x 3, so recutting raises no dimension message.
    EXPECT_TRUE(platform::TakeRecordedBoxes().empty());
}

TEST(ImgBtn, LooksOfTheWrongSizeShowTheDimensionMessage)
{
    testsupport::QuietBoxes quiet;
    // Drains whatever earlier code recorded, so each case sees only its own boxes.
    platform::TakeRecordedBoxes();
    struct Case {
        const char* name;
        int width, height;
        unsigned frames;
        std::function<void(TPicture&)> look;
        const char* caption;  // null: no message
        std::size_t framesCut;
    };
    // The caption reads "actual; expected", where expected is width x (height x frames): 40 x 60 =
    // 2400, and 3 x 3 = 9. A look matching the bounds exactly counts as a still, and neither it
    // nor an empty look raises a message or cuts frames.
    const std::vector<Case> cases = {
        {"still look of another size", 20, 20, 1, [](TPicture& p) { p.Assign(skintest::Solid(10, 10, kUp)); },
         "10x10; 20x20", 0},
        {"strip one frame short", 201, 40, 60, [](TPicture& p) { p.Assign(skintest::Solid(201, 2360, kUp)); },
         "201x2360; 201x2400", 0},
        {"strip too wide", 4, 3, 3, [](TPicture& p) { p.Assign(skintest::Solid(5, 9, kUp)); }, "5x9; 4x9", 0},
        {"whole strip", 4, 3, 3, [](TPicture& p) { p.Assign(skintest::Solid(4, 9, kUp)); }, nullptr, 3},
        {"still look of the button's size", 4, 3, 3, [](TPicture& p) { p.Assign(skintest::Solid(4, 3, kUp)); }, nullptr,
         0},
        {"empty look", 4, 3, 3, [](TPicture& p) { p.Clear(); }, nullptr, 0},
        {"a bitmap of another size", 4, 3, 1,
         [](TPicture& p) {
             platform::TBitmap bitmap;
             bitmap.SetSize(7, 7);
             p.Assign(bitmap);
         },
         nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImgBtn button;
        button.Name = "StartBtn";
        button.SetBounds(0, 0, c.width, c.height);
        button.SetFramesCount(c.frames);
        c.look(button.UpPict());
        // Taking the boxes also clears them for the next case.
        const std::vector<platform::BoxRecord> boxes = platform::TakeRecordedBoxes();
        if (c.caption) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "Wymiarowości się nie zgadzają w \"StartBtn\".");
            EXPECT_EQ(boxes[0].caption, c.caption);
            EXPECT_EQ(boxes[0].icon, platform::BoxIcon::None);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_EQ(button.UpFrames().size(), c.framesCut);
    }
}

TEST(ImgBtn, ChangeNoticesFromOtherPicturesAreRefused)
{
    TImgBtn button;
    TPicture stranger;
    try {
        // Only pictures belonging to the button are accepted, and anything else throws
        // platform::Exception.
        button.OnChange(&stranger);
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid picture!");
    }
}

TEST(ImgBtn, ItsTimerAnimatesItFromTheHeadlessLoop)
{
    TImgBtn button;
    button.SetBounds(0, 0, 4, 3);
    button.SetFramesCount(3);
    // SetInterval is passed on to the button's timer.
    button.SetInterval(1);
    EXPECT_EQ(button.Timer().Interval(), 1u);
    Give(button.UpPict(), Strip({0xFF000001, 0xFF000002, 0xFF000003}, 4, 3));
    std::set<std::uint32_t> seen;
    // Runs the headless event loop, checking after the timer fires, until all three frame colours
    // have been seen or 20 s have passed.
    const bool animated = platform::headless::RunUntil(
        [&] {
            seen.insert(Shown(button));
            return seen.count(0xFF000001) && seen.count(0xFF000002) && seen.count(0xFF000003);
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(animated);
}
