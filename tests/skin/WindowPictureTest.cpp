// The launcher window off-screen: every control of the window layout at its place on the
// painted 800 x 600 background, with the skin the build drew, written as PNG pictures
// (<build>/docs/window-offscreen*.png; the README shows copies of them).

#include "support/SkinFixtures.h"

#include "Units/DownloaderThread.h"
#include "Units/Decoder.h"
#include "Units/Transfer.h"
#include "platform/controls/Image.h"
#include "platform/controls/Label.h"
#include "platform/controls/Panel.h"
#include "platform/headless/HeadlessBackend.h"
#include "skin/ALProgressBar.h"
#include "skin/ImgBtn.h"
#include "skin/PngPack.h"
#include "launcher/Links.h"
#include "tools/skinpaint/SkinPainter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

using platform::TBitmap;
using platform::TControl;
using platform::TPngImage;
using platform::TRect;

namespace {

// The controls of the window in the order of the stored layout, set up as the layout and the
// window's start-up set them up.
struct Window {
    // form is declared first so it is destroyed last: the unique_ptr members below release every
    // child before the form that parents them goes.
    TControl form;
    std::unique_ptr<platform::TImage> background;
    std::unique_ptr<TALProgressBar> file_progress;
    std::unique_ptr<TImgBtn> CloseBtn;
    std::unique_ptr<TALProgressBar> total_progress;
    std::unique_ptr<TImgBtn> MinBtn, WebsiteBtn, ForumBtn, FbBtn, CpBtn;
    std::unique_ptr<platform::TLabel> downloadStatus;
    std::unique_ptr<TImgBtn> StartBtn, FullCheckBtn;
    std::unique_ptr<platform::TLabel> lblStatus;
    std::unique_ptr<TImgBtn> engBtn, secondlangBtn;
    std::unique_ptr<platform::TLabel> speedStatus;
    std::unique_ptr<TImgBtn> LbBtn, YTBtn;
    std::unique_ptr<platform::TPanel> Panel1;

    // Builds the 19 children in layout order on form. Pack pictures are applied only after the
    // enabled and hidden states are set, because ApplyPictures chooses each button's shown picture
    // by whether it is enabled. langBase picks the language's block of pack ids; the tests pass 0
    // and 100.
    explicit Window(TPngPack& pack, int langBase)
    {
        form.Name = "MainFormFG";
        form.SetBounds(0, 0, 800, 600);
        background = std::make_unique<platform::TImage>(&form);
        background->Name = "background";
        background->SetBounds(0, 0, 800, 600);
        background->SetAutoSize(true);
        file_progress = Bar("file_progress", 334);
        CloseBtn = Button("CloseBtn", 722, 89, 38, 24);
        total_progress = Bar("total_progress", 359);
        MinBtn = Button("MinBtn", 679, 89, 38, 24);
        WebsiteBtn = Button("WebsiteBtn", 273, 216, 54, 64);
        ForumBtn = Button("ForumBtn", 370, 8, 47, 64);
        FbBtn = Button("FbBtn", 548, 216, 66, 64);
        CpBtn = Button("CpBtn", 457, 8, 61, 64);
        downloadStatus = Label("downloadStatus", 461, 380, 200, 15);
        downloadStatus->SetAlignment(platform::taRightJustify);
        // StartBtn and FullCheckBtn load no skin files; all four of their pictures come from the
        // pack in ApplyPictures.
        StartBtn = Button("StartBtn", 340, 406, 201, 40, false);
        StartBtn->SetFramesCount(60);
        StartBtn->SetInterval(30);
        FullCheckBtn = Button("FullCheckBtn", 682, 323, 47, 74, false);
        lblStatus = Label("lblStatus", 254, 322, 407, 15);
        lblStatus->SetCaption("Loading...");
        lblStatus->SetEllipsisPosition(platform::epPathEllipsis);
        engBtn = Button("engBtn", 772, 53, 19, 12);
        // engBtn and secondlangBtn carry Tags 0 and 100, the same numbers the tests pass as
        // langBase.
        engBtn->Tag = 0;
        secondlangBtn = Button("secondlangBtn", 772, 35, 19, 12);
        secondlangBtn->Tag = 100;
        speedStatus = Label("speedStatus", 166, 380, 75, 15);
        LbBtn = Button("LbBtn", 363, 216, 60, 64);
        YTBtn = Button("YTBtn", 456, 216, 59, 64);
        Panel1 = std::make_unique<platform::TPanel>(&form);
        Panel1->Name = "Panel1";
        Panel1->SetBounds(772, 8, 752, 21);
        Panel1->SetVisible(false);
        Panel1->SetBevelOuter(platform::bvNone);
        Panel1->SetCaption("Panel1");
        Panel1->SetColor(platform::clDefault);

        // What the layout has disabled and hidden.
        StartBtn->SetEnabled(false);
        FullCheckBtn->SetEnabled(false);
        for (TImgBtn* hidden : {ForumBtn.get(), CpBtn.get(), engBtn.get(), secondlangBtn.get()}) {
            hidden->SetEnabled(false);
            hidden->SetVisible(false);
        }

        // Start-up: the skin picture, the language's button pictures, a first timer tick.
        TPngImage skin;
        // Id -1 holds the skin picture that the background shows.
        pack.GetImage(-1, skin);
        background->Picture().Assign(skin);
        ApplyPictures(pack, langBase);
        // One OnTimer call per button, hidden ones included, before anything is painted.
        for (TImgBtn* b : Buttons())
            b->OnTimer(nullptr);
    }

    // All twelve image buttons, hidden and disabled ones included.
    std::vector<TImgBtn*> Buttons() const
    {
        return {CloseBtn.get(), MinBtn.get(),       WebsiteBtn.get(), ForumBtn.get(),      FbBtn.get(), CpBtn.get(),
                StartBtn.get(), FullCheckBtn.get(), engBtn.get(),     secondlangBtn.get(), LbBtn.get(), YTBtn.get()};
    }

    // The pictures of the two language-dependent buttons, as a language switch loads them.
    void ApplyPictures(TPngPack& pack, int base)
    {
        TPngImage picture;
        // Each button reads three consecutive ids from base + first: disabled, then one picture
        // for both up and down, then hover. With base 100, FullCheckBtn takes 150 to 152 and
        // StartBtn 153 to 155. Picture, what the button shows now, gets the disabled image while
        // the button is disabled and the up image otherwise.
        for (auto [button, first] : {std::pair{FullCheckBtn.get(), 50}, std::pair{StartBtn.get(), 53}}) {
            pack.GetImage(base + first, picture);
            button->DisPict().Assign(picture);
            if (!button->Enabled())
                button->Picture().Assign(picture);
            pack.GetImage(base + first + 1, picture);
            button->UpPict().Assign(picture);
            button->DownPict().Assign(picture);
            if (button->Enabled())
                button->Picture().Assign(picture);
            pack.GetImage(base + first + 2, picture);
            button->OverPict().Assign(picture);
        }
    }

    // AutoSize lets the pictures set the final size, so width and height are only the layout's
    // starting values. With layoutPictures false, the four pictures stay empty until ApplyPictures
    // fills them.
    std::unique_ptr<TImgBtn> Button(const char* name, int left, int top, int width, int height,
                                    bool layoutPictures = true)
    {
        auto b = std::make_unique<TImgBtn>(&form);
        b->Name = name;
        b->SetBounds(left, top, width, height);
        b->SetAutoSize(true);
        if (layoutPictures) {
            const std::string base = name;
            b->UpPict().LoadFromFile(skintest::SkinFile(base + ".UpPict"));
            b->OverPict().LoadFromFile(skintest::SkinFile(base + ".OverPict"));
            b->DownPict().LoadFromFile(skintest::SkinFile(base + ".DownPict"));
            b->DisPict().LoadFromFile(skintest::SkinFile(base + ".DisPict"));
        }
        return b;
    }

    // Both bars share left, width and height and differ only in top. Their pictures go straight
    // into the property references, the layout path that keeps transparency and does not resize,
    // so the bars stay 495 × 23.
    std::unique_ptr<TALProgressBar> Bar(const char* name, int top)
    {
        auto b = std::make_unique<TALProgressBar>(&form);
        b->Name = name;
        b->SetBounds(166, top, 495, 23);
        b->Tag = 1;
        b->SetMax(100);
        b->SetPeakX(-1);
        b->Background().LoadFromFile(skintest::SkinFile("progress.Background"));
        b->Bar().LoadFromFile(skintest::SkinFile("progress.Bar"));
        b->Decoration().LoadFromFile(skintest::SkinFile("progress.Decoration"));
        b->Peak().LoadFromFile(skintest::SkinFile("progress.Peak"));
        return b;
    }

    std::unique_ptr<platform::TLabel> Label(const char* name, int left, int top, int width, int height)
    {
        auto l = std::make_unique<platform::TLabel>(&form);
        l->Name = name;
        l->SetBounds(left, top, width, height);
        l->Tag = 1;
        // The family the language's text 0 names (the embedded font), the layout's size and colour.
        l->Font().SetName("Noto Kufi Arabic");
        l->Font().SetHeight(-11);
        l->Font().SetColor(0xD4D4D4);
        return l;
    }
};

std::filesystem::path PictureFile(const std::string& name)
{
    // The folder sits under the build tree's docs folder and is created on first use;
    // create_directories does nothing when it already exists.
    const std::filesystem::path dir = std::filesystem::path(VANTMOOR_BINARY_DIR) / "docs";
    std::filesystem::create_directories(dir);
    return dir / name;
}

// Pixels inside `r` that differ between two pictures, leaving out those inside `skip`.
int Differing(const TBitmap& a, const TBitmap& b, const TRect& r, const std::vector<TRect>& skip = {})
{
    // Rows and columns are clipped to a's size, so a rectangle reaching outside the window counts
    // only where it overlaps; b must be at least as large as a.
    int n = 0;
    for (int y = std::max(r.Top, 0); y < std::min(r.Bottom, a.Height()); ++y)
        for (int x = std::max(r.Left, 0); x < std::min(r.Right, a.Width()); ++x) {
            bool skipped = false;
            for (const TRect& s : skip)
                skipped = skipped || s.Contains(x, y);
            n += !skipped && a.Pixel(x, y) != b.Pixel(x, y);
        }
    return n;
}

void ExpectAWholeWindow(Window& window, const std::string& file)
{
    // The PNG is written and then read back, so the checks below cover the file on disk rather
    // than an in-memory bitmap.
    platform::headless::PaintToPng(window.form, PictureFile(file).string());
    TPngImage written;
    written.LoadFromFile(PictureFile(file).string());
    ASSERT_EQ(written.Width(), 800);
    ASSERT_EQ(written.Height(), 600);
    ASSERT_TRUE(written.HasAlpha());
    EXPECT_EQ(written.Pixel(0, 0) >> 24, 0u);         // soft edges: transparent corner...
    EXPECT_EQ(written.Pixel(400, 300) >> 24, 0xFFu);  // ...opaque middle
    // More than 2000 distinct colours and more than 10,000 partly transparent pixels rule out a
    // blank, flat or hard-edged picture.
    std::set<std::uint32_t> colours;
    int partly = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            colours.insert(written.Pixel(x, y));
            const std::uint32_t a = written.Pixel(x, y) >> 24;
            partly += a > 0 && a < 255;
        }
    EXPECT_GT(colours.size(), 2000u);
    EXPECT_GT(partly, 10000);  // the shadow around the card

    // Every visible control shows at its place: the window differs there from the bare
    // background. Hidden ones leave the background as it is.
    platform::TImage bare;
    // bare holds only the background's picture at full window size and is the reference against
    // which each control's area is compared.
    bare.SetBounds(0, 0, 800, 600);
    bare.Picture().Assign(&window.background->Picture());
    const TBitmap background = platform::headless::PaintToBitmap(bare);
    const TBitmap whole = platform::headless::PaintToBitmap(window.form);
    std::vector<TRect> shown;
    // Visible rectangles are collected first because a hidden control may lie under a visible one,
    // and those pixels are left out when the hidden control is checked.
    for (TControl* control : window.form.Children())
        if (control->Visible() && control != window.background.get())
            shown.push_back(control->BoundsRect());
    for (TControl* control : window.form.Children()) {
        if (control == window.background.get())
            continue;
        SCOPED_TRACE(control->Name);
        if (control->Visible()) {
            // More than one pixel in twenty must change; StartBtn's 201 × 40 = 8040 pixels need
            // more than 402.
            EXPECT_GT(Differing(whole, background, control->BoundsRect()), control->Width() * control->Height() / 20);
        } else {
            EXPECT_EQ(Differing(whole, background, control->BoundsRect(), shown), 0);
        }
    }
}

}  // namespace

TEST(WindowPicture, EveryControlOfTheLayoutPaintsItself)
{
    testsupport::TempDir dir;
    TPngPack pack(1, skintest::BundledPack(dir).string());
    Window window(pack, 0);
    // Background, two bars, twelve buttons, three labels and Panel1 add up to 19.
    ASSERT_EQ(window.form.Children().size(), 19u);
    for (TControl* control : window.form.Children()) {
        SCOPED_TRACE(control->Name);
        const TBitmap alone = platform::headless::PaintToBitmap(*control);
        int painted = 0;
        for (int y = 0; y < alone.Height(); ++y)
            for (int x = 0; x < alone.Width(); ++x)
                painted += (alone.Pixel(x, y) >> 24) != 0;
        // A label with no caption draws nothing, so only captioned labels must have a pixel with
        // non-zero alpha; downloadStatus and speedStatus have no caption here.
        const bool emptyLabel =
            dynamic_cast<platform::TLabel*>(control) && static_cast<platform::TLabel*>(control)->Caption().empty();
        if (!emptyLabel) {
            EXPECT_GT(painted, 0);
        }
    }
    // The buttons took the size of their pictures, which the painter drew at layout size.
    EXPECT_EQ(window.StartBtn->BoundsRect(), (TRect{340, 406, 541, 446}));
    EXPECT_EQ(window.FullCheckBtn->BoundsRect(), (TRect{682, 323, 729, 397}));
    EXPECT_EQ(window.YTBtn->BoundsRect(), (TRect{456, 216, 515, 280}));
}

TEST(WindowPicture, LinkTilesNameThePagesTheyOpenEachWithAnIconOfItsOwn)
{
    struct Row {
        const char* button;
        const char* caption;
        const char* inAddress;  // what the default address holds; null: it has none
    };
    const Row rows[] = {
        {"WebsiteBtn", "WEBSITE", "https://vantmoor.example.org/"},
        {"ForumBtn", "FORUM", nullptr},
        {"FbBtn", "FACEBOOK", "facebook.com/"},
        {"CpBtn", "REGISTER", "?page=register"},
        {"LbBtn", "DISCORD", "/discord/"},
        {"YTBtn", "YOUTUBE", "/youtube/"},
    };
    std::set<std::string> icons;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        EXPECT_EQ(skinpaint::link_caption(row.button), row.caption);
        for (const LinkButton& link : kLinkButtons)
            if (std::string(link.button) == row.button) {
                EXPECT_EQ(std::string(link.defaultAddress).empty(), row.inAddress == nullptr);
                if (row.inAddress) {
                    // inAddress is only a piece to find within the default address, not the whole
                    // address.
                    EXPECT_NE(std::string(link.defaultAddress).find(row.inAddress), std::string::npos);
                }
            }
        // The icon: the 24 x 24 box the painter centres in the tile's upper part.
        for (const auto& layout : skinpaint::layout_buttons())
            if (std::string(layout.name) == row.button) {
                const TPngImage tile = skinpaint::button_look(layout, skinpaint::Look::Up);
                std::string icon;
                // The icon box is rows 10 to 33, centred across the tile: a tile 54 wide gives
                // left = 15 and columns 15 to 38. Each tile's raw pixel bytes go into one string,
                // so the set rejects an icon equal to one seen before.
                const int left = layout.width / 2 - 12;
                for (int y = 10; y < 34; ++y)
                    for (int x = left; x < left + 24; ++x) {
                        const std::uint32_t p = tile.Pixel(x, y);
                        icon.append(reinterpret_cast<const char*>(&p), sizeof p);
                    }
                EXPECT_TRUE(icons.insert(icon).second) << "the same icon as another tile";
            }
    }
    // One set entry per row means all six icons differ; StartBtn, which is not a link tile, gets
    // an empty caption.
    EXPECT_EQ(icons.size(), std::size(rows));
    EXPECT_EQ(skinpaint::link_caption("StartBtn"), "");
}

TEST(WindowPicture, DuringARun)
{
    testsupport::TempDir dir;
    TPngPack pack(1, skintest::BundledPack(dir).string());
    Window window(pack, 0);
    window.lblStatus->Tag = -4;
    window.lblStatus->SetCaption("Downloading data\\maps\\highmoor.pak");
    // 131 of 218 million is about 60 % and 412 of 1250 million about 33 %, so both bars stop part
    // way.
    window.file_progress->SetMax(218000000);
    window.file_progress->SetPosition(131000000);
    window.total_progress->SetMax(1250000000);
    window.total_progress->SetPosition(412000000);
    window.downloadStatus->SetCaption(transfer_progress_text(412000000, 1250000000));
    window.speedStatus->SetCaption(format_speed(4300000));
    ExpectAWholeWindow(window, "window-offscreen.png");
}

TEST(WindowPicture, ReadyToPlayInTheSecondLanguage)
{
    testsupport::TempDir dir;
    TPngPack pack(1, skintest::BundledPack(dir).string());
    Window window(pack, 100);
    window.lblStatus->Tag = 6;
    window.lblStatus->SetCaption("يمكنك أن تبدأ اللعبة");
    // At Max each bar is full and, as the progress bar test shows, draws no peak.
    for (TALProgressBar* bar : {window.file_progress.get(), window.total_progress.get()})
        bar->SetPosition(bar->Max());
    window.downloadStatus->SetVisible(false);
    window.speedStatus->SetVisible(false);
    window.StartBtn->SetEnabled(true);
    window.FullCheckBtn->SetEnabled(true);
    // The pointer rests on the Start button a moment into its animation.
    window.StartBtn->OnMouseEnter(window.StartBtn.get());
    for (int tick = 0; tick < 16; ++tick)
        window.StartBtn->OnTimer(nullptr);
    ExpectAWholeWindow(window, "window-offscreen-ready.png");
}
