// The component model: timers on the headless loop and on a front end's backend, repaint
// requests, hit testing, painting a tree of controls off-screen, labels.

#include "support/SkinFixtures.h"

#include "platform/controls/CairoCanvas.h"
#include "platform/controls/Image.h"
#include "platform/controls/Label.h"
#include "platform/controls/Panel.h"
#include "platform/controls/Timer.h"
#include "platform/headless/HeadlessBackend.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace platform;

namespace {

// The box around the painted pixels of a bitmap (alpha above 0); empty when none.
TRect InkBox(const TBitmap& bitmap)
{
    // The box starts inverted, Left at the width and Right at 0, so it stays empty when no pixel
    // has alpha. Each inked pixel widens it with exclusive right and bottom edges, so one pixel at
    // (2, 3) gives {2, 3, 3, 4}.
    TRect box{bitmap.Width(), bitmap.Height(), 0, 0};
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            if (bitmap.Pixel(x, y) >> 24) {
                box.Left = std::min(box.Left, x);
                box.Top = std::min(box.Top, y);
                box.Right = std::max(box.Right, x + 1);
                box.Bottom = std::max(box.Bottom, y + 1);
            }
    return box;
}

// Records each started timer, with its period and tick, under a fresh handle, so a test can see
// what runs and call a tick by hand. Handles start at 1 and are never reused.
class FakeBackend : public TimerBackend {
public:
    Handle Start(unsigned intervalMs, std::function<void()> tick) override
    {
        ticks[next] = {intervalMs, std::move(tick)};
        return next++;
    }
    // Erasing a handle that is absent leaves the map unchanged.
    void Stop(Handle handle) override { ticks.erase(handle); }

    std::map<Handle, std::pair<unsigned, std::function<void()>>> ticks;
    Handle next = 1;
};

}  // namespace

TEST(Timer, TicksFromTheHeadlessLoopUntilStopped)
{
    // Neither timer is enabled explicitly; both run once given an interval. once disables itself
    // inside its first tick, so it stays at one tick while the loop runs until clock has ticked
    // five times.
    TTimer clock, once;
    int clockTicks = 0, onceTicks = 0;
    clock.SetInterval(1);
    clock.OnTimer = [&] { ++clockTicks; };
    once.SetInterval(1);
    once.OnTimer = [&](TObject* sender) {
        EXPECT_EQ(sender, &once);
        ++onceTicks;
        once.SetEnabled(false);
    };
    // RunUntil gives false if the condition is still unmet after 20 seconds.
    ASSERT_TRUE(headless::RunUntil([&] { return clockTicks >= 5; }, std::chrono::seconds(20)));
    EXPECT_EQ(onceTicks, 1);
    EXPECT_FALSE(once.Running());
    EXPECT_TRUE(clock.Running());
}

TEST(Timer, MayDestroyItselfInItsOwnTick)
{
    auto timer = std::make_unique<TTimer>();
    timer->SetInterval(1);
    // The tick destroys the timer that is running it. The test passes if the loop survives and
    // sees the pointer cleared.
    timer->OnTimer = [&] { timer.reset(); };
    ASSERT_TRUE(headless::RunUntil([&] { return timer == nullptr; }, std::chrono::seconds(20)));
}

TEST(Timer, RunningTimersMoveToAFrontEndsBackendAndBack)
{
    TTimer running, stopped;
    running.SetInterval(30);
    stopped.SetEnabled(false);
    int ticks = 0;
    running.OnTimer = [&] { ++ticks; };

    FakeBackend backend;
    // Attaching the backend restarts only running timers on it, each with its own period; the
    // disabled one is not handed over.
    SetTimerBackend(&backend);
    ASSERT_EQ(backend.ticks.size(), 1u);
    EXPECT_EQ(backend.ticks.begin()->second.first, 30u);
    // Calling the recorded tick runs OnTimer as a backend tick would.
    backend.ticks.begin()->second.second();
    EXPECT_EQ(ticks, 1);

    running.SetInterval(45);  // a new period restarts the timer
    ASSERT_EQ(backend.ticks.size(), 1u);
    EXPECT_EQ(backend.ticks.begin()->second.first, 45u);
    stopped.SetEnabled(true);
    EXPECT_EQ(backend.ticks.size(), 2u);
    running.SetInterval(0);  // no period, no timer
    stopped.SetEnabled(false);
    EXPECT_TRUE(backend.ticks.empty());
    // Given a period while the backend is attached, running starts again. Detaching the backend
    // then moves it back to the headless loop, still running.
    running.SetInterval(10);

    SetTimerBackend(nullptr);
    EXPECT_TRUE(backend.ticks.empty());
    EXPECT_TRUE(running.Running());
    EXPECT_FALSE(stopped.Running());
}

TEST(Control, RepaintRequestsReachTheNearestHandlerWithTheChangedControl)
{
    TControl form;
    TPanel panel(&form);
    TLabel label(&panel);
    label.Name = "lblStatus";
    std::vector<TControl*> formSaw, panelSaw;
    // The form's handler is set before the first change and the panel's after it. The first
    // request therefore reaches the form, and the second only the panel, the nearest handler.
    form.OnInvalidate = [&](TControl& c) { formSaw.push_back(&c); };
    label.SetCaption("one");
    panel.OnInvalidate = [&](TControl& c) { panelSaw.push_back(&c); };
    label.SetCaption("two");
    label.SetCaption("two");  // no change, no request
    EXPECT_EQ(formSaw, std::vector<TControl*>{&label});
    EXPECT_EQ(panelSaw, std::vector<TControl*>{&label});
    EXPECT_EQ(label.Owner(), &panel);
    // The name is found although it is written in another case.
    EXPECT_EQ(panel.FindComponent("LBLSTATUS"), &label);
}

TEST(Control, PointsGoToTheTopmostVisibleControlDisabledOnesPassedOver)
{
    TControl form;
    form.SetBounds(0, 0, 100, 100);
    TControl below(&form), above(&form), hidden(&form);
    below.SetBounds(10, 10, 50, 50);
    above.SetBounds(30, 30, 50, 50);
    hidden.SetBounds(0, 0, 100, 100);
    hidden.SetVisible(false);
    // Children created later lie above earlier ones. The hidden child is never hit though it
    // covers everything, and 100 lies just outside a 100-wide form.
    EXPECT_EQ(form.ControlAtPos(40, 40, false), &above);
    EXPECT_EQ(form.ControlAtPos(15, 15, false), &below);
    EXPECT_EQ(form.ControlAtPos(5, 5, false), &form);
    EXPECT_EQ(form.ControlAtPos(100, 5, false), nullptr);
    above.SetEnabled(false);
    EXPECT_EQ(form.ControlAtPos(40, 40, false), &below);
    // The third argument lets disabled controls be hit as well.
    EXPECT_EQ(form.ControlAtPos(40, 40, true), &above);
    EXPECT_EQ(above.RectIn(&form), (TRect{30, 30, 80, 80}));
}

TEST(Control, PaintsTheTreeOffScreenClippedAndWithoutHiddenControls)
{
    TControl form;
    form.SetBounds(0, 0, 10, 10);
    TImage backdrop(&form), shown(&form), hidden(&form);
    backdrop.SetAutoSize(true);
    backdrop.Picture().Assign(skintest::Solid(10, 10, 0xFF102030));
    // AutoSize took the width from the 10 x 10 picture.
    EXPECT_EQ(backdrop.Width(), 10);
    shown.SetBounds(8, 8, 5, 5);  // runs past the form's edge
    shown.Picture().Assign(skintest::Solid(5, 5, 0xFFFF0000));
    hidden.SetBounds(0, 0, 4, 4);
    hidden.Picture().Assign(skintest::Solid(4, 4, 0xFF00FF00));
    hidden.SetVisible(false);

    testsupport::TempDir dir;
    headless::PaintToPng(form, (dir / "form.png").string());
    TPngImage painted;
    painted.LoadFromFile((dir / "form.png").string());
    ASSERT_EQ(painted.Width(), 10);
    ASSERT_EQ(painted.Height(), 10);
    // (0, 0) shows the backdrop even though the hidden image covers it. (9, 9) is red from the
    // image clipped at the form's edge.
    EXPECT_EQ(painted.Pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(painted.Pixel(7, 7), 0xFF102030u);
    EXPECT_EQ(painted.Pixel(9, 9), 0xFFFF0000u);

    // One control alone, hidden or not, on a transparent ground.
    const TBitmap alone = headless::PaintToBitmap(hidden);
    EXPECT_EQ(alone.Width(), 4);
    EXPECT_EQ(alone.Pixel(3, 3), 0xFF00FF00u);
}

TEST(Control, ARepaintOfOneRectanglePaintsOnlyTheControlsItMeets)
{
    // Counts PaintTo calls instead of drawing, to see which controls a clipped paint visits.
    struct Counting : TControl {
        using TControl::TControl;
        int painted = 0;
        void PaintTo(TCanvas&) override { ++painted; }
    };
    Counting form, button(&form), label(&form), bar(&form);
    form.SetBounds(0, 0, 100, 100);
    button.SetBounds(10, 10, 20, 10);
    label.SetBounds(40, 10, 20, 10);
    bar.SetBounds(10, 30, 80, 10);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100);
    cairo_t* cr = cairo_create(surface);
    // The button's rectangle, as a window repaints it when its frame changes.
    cairo_rectangle(cr, 10, 10, 20, 10);
    cairo_clip(cr);
    // The clip is the button's rectangle: the form contains it and the button matches it. The
    // label starts at x 40 and the bar at y 30, both outside.
    PaintControl(form, cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    EXPECT_EQ(form.painted, 1);
    EXPECT_EQ(button.painted, 1);
    EXPECT_EQ(label.painted, 0);
    EXPECT_EQ(bar.painted, 0);
}

TEST(Label, TextSitsWhereItsAlignmentAndReadingOrderPutIt)
{
    struct Case {
        const char* name;
        TAlignment alignment;
        TBiDiMode mode;
        const char* caption;
        int expectLeft, expectRight;  // -1: not checked
    };
    const std::vector<Case> cases = {
        {"left", taLeftJustify, bdLeftToRight, "Status", 0, -1},
        {"right", taRightJustify, bdLeftToRight, "12.4 MB / 31.0 MB", -1, 300},
        {"centre", taCenter, bdLeftToRight, "Status", -1, -1},
        {"right-to-left reading mirrors left", taLeftJustify, bdRightToLeft, "Status", -1, 300},
        {"Arabic in a left-to-right label starts at the left", taLeftJustify, bdLeftToRight, "يمكنك أن تبدأ اللعبة", 0,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLabel label;
        label.SetBounds(0, 0, 300, 20);
        label.Font().SetName("Noto Sans");
        label.Font().SetColor(clWhite);
        label.SetAlignment(c.alignment);
        label.SetBiDiMode(c.mode);
        label.SetCaption(c.caption);
        const TRect ink = InkBox(headless::PaintToBitmap(label));
        ASSERT_FALSE(ink.IsEmpty());
        if (c.expectLeft >= 0) {
            // Edges get 3 pixels of slack, since the ink starts at the glyphs and not at the
            // text's box.
            EXPECT_LE(ink.Left, c.expectLeft + 3);
        }
        if (c.expectRight >= 0) {
            EXPECT_GE(ink.Right, c.expectRight - 3);
        }
        if (c.alignment == taCenter) {
            EXPECT_NEAR((ink.Left + ink.Right) / 2.0, 150, 3);
        }
        // Every caption is short enough that its ink stays well under the 300-pixel width, so text
        // stretched or repeated across the bounds fails here.
        EXPECT_LT(ink.Width(), 200);
    }
}

TEST(Label, ALongPathGivesWayInItsMiddleKeepingTheFileName)
{
    const std::string longFolders = "Downloading data/maps/the northern marches/second expansion/";
    struct Row {
        const char* what;
        std::string caption;
        int width;
        std::string shownStart, shownEnd;  // what the shown text starts and ends with
    };
    const Row rows[] = {
        {"a caption that fits stays whole", "Downloading data/a.txt", 300, "Downloading data/a.txt", ""},
        {"a long path keeps its file name", longFolders + "highmoor.pak", 200, "Downloading", "\u2026/highmoor.pak"},
        {"backslashes separate too", "Downloading data\\maps\\northern marches\\second\\highmoor.pak", 180,
         "Downloading", "\u2026\\highmoor.pak"},
        {"a file name too long alone keeps both ends", "Downloading " + std::string(80, 'x') + ".pak", 120, "Down",
         ".pak"},
        {"no path at all", "Checking files, please wait, this may take a little while", 120, "Check", "while"},
        {"Arabic before the path", "\u062a\u062d\u0645\u064a\u0644 " + longFolders + "highmoor.pak", 200,
         "\u062a\u062d\u0645\u064a\u0644", "\u2026/highmoor.pak"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TControl form;
        form.SetBounds(0, 0, row.width + 40, 20);
        TLabel label(&form);
        label.SetBounds(0, 0, row.width, 15);
        label.Font().SetName("Noto Sans");
        label.Font().SetColor(clWhite);
        label.SetEllipsisPosition(epPathEllipsis);
        label.SetCaption(row.caption);
        // Painted on a wider form: nothing of the text lies past the label's edge, so no glyph
        // is cut by it.
        const TRect ink = InkBox(headless::PaintToBitmap(form));
        const std::string& shown = label.ShownText();
        // The shown text must begin with shownStart and end with shownEnd; an empty shownEnd
        // always matches.
        EXPECT_EQ(shown.rfind(row.shownStart, 0), 0u) << shown;
        EXPECT_GE(shown.size(), row.shownEnd.size());
        EXPECT_EQ(
            shown.compare(shown.size() - std::min(shown.size(), row.shownEnd.size()), std::string::npos, row.shownEnd),
            0)
            << shown;
        // An ellipsis appears exactly when the text had to be shortened.
        EXPECT_EQ(shown.find("\u2026") != std::string::npos, shown != row.caption) << shown;
        ASSERT_FALSE(ink.IsEmpty());
        // The ink ends at or before the label's right edge, although the form leaves 40 more
        // pixels for it to spread into.
        EXPECT_LE(ink.Right, row.width);
    }
}

TEST(Label, AnOpaqueLabelFillsItsColourAroundTheText)
{
    TLabel label;
    label.SetBounds(0, 0, 60, 15);
    label.SetColor(0x302010);  // 0x00BBGGRR
    label.SetTransparent(false);
    label.SetCaption("x");
    const TBitmap painted = headless::PaintToBitmap(label);
    // The bottom-right corner is away from the x, so it holds the fill. 0x302010 has red 0x10,
    // green 0x20 and blue 0x30, which read back as ARGB 0xFF102030.
    EXPECT_EQ(painted.Pixel(59, 14), 0xFF102030u);
}

TEST(Events, HandlersWithAndWithoutTheSender)
{
    int plain = 0;
    TObject* seen = nullptr;
    TNotifyEvent a = [&] { ++plain; };
    TNotifyEvent b = [&](TObject* sender) { seen = sender; };
    TNotifyEvent none;
    TObject object;
    // A handler written without the sender is still called with one and ignores it. Calling an
    // empty event does nothing, and the event tests false.
    a(&object);
    b(&object);
    none(&object);
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(seen, &object);
    EXPECT_FALSE(none);
}
