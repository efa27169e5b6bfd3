#include "window/MainWnd.h"

#include "desktop/DesktopShortcut.h"
#include "desktop/WebLink.h"
#include "launcher/GameFolderLock.h"
#include "launcher/Links.h"
#include "launcher/Settings.h"
#include "platform/core/Exception.h"
#include "platform/core/MainQueue.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Process.h"
#include "platform/resources/ResourceBundle.h"
#include "window/EmbeddedFont.h"
#include "window/LauncherActions.h"
#include "rules/WebAddress.h"
#include "window/WindowShape.h"

TMainForm* MainForm = nullptr;
TMainForm* MainFormFG = nullptr;
bool dragArea = false;

namespace {

constexpr std::int32_t kPackResource = 1;
constexpr std::int32_t kSkinPicture = -1;
// Every size of the launcher's icon the painter draws, largest first.
constexpr const char* kIconResources[] = {"launcher.icon"};
// From the first frame to the news view's making.
constexpr unsigned kNewsDelayMs = 500;
// The skin's light amber (0x00BBGGRR), never the colour key's white.
constexpr platform::TColor kFocusRing = 0x6EC5FF;

// The launcher's icon for the taskbar and the window switcher; a picture that is missing or
// cannot be read leaves the desktop's generic icon.
std::vector<platform::TPngImage> launcher_icons()
{
    std::vector<platform::TPngImage> icons;
    for (const char* name : kIconResources) {
        const auto png = platform::FindResource(platform::ResourceType::RCData, name);
        if (!png)
            continue;
        try {
            icons.emplace_back().LoadFromBytes(*png);
        } catch (const std::exception&) {
            icons.pop_back();
        }
    }
    return icons;
}

}  // namespace

TMainForm::TMainForm(platform::TComponent* owner)
    : platform::TForm(owner),
      langTexts(std::make_unique<platform::TStringList>()),
      hitMask(std::make_unique<platform::TBitmap>())
{
    // The globals are set before FormCreate runs, so that it can tell the instances apart.
    (MainForm ? MainFormFG : MainForm) = this;
    // Only an http or https page, whatever the bundle holds.
    newsAddress_ = news_address();
    if (!web_address_problem("", newsAddress_).empty())
        newsAddress_.clear();
    create_layout();
    SetBounds(0, 0, 800, 600);
    DrawsOwnShadow();
    SetIcons(launcher_icons());
    OnMove = [this] { follow_move(); };
    try {
        FormCreate(this);
    } catch (const std::exception& e) {
        // The rest of this instance's set-up is skipped; the form is still shown.
        platform::ShowException(e);
    }
    CenterOnScreen();
    Show();
}

TMainForm::~TMainForm()
{
    newsDelay_.reset();
    newsView.reset();
    // The run reports to view_ and reads nothing else of the form: it goes first.
    worker.reset();
    hitMask.reset();
    langTexts.reset();
    (this == MainForm ? MainForm : MainFormFG) = nullptr;
}

void TMainForm::FormCreate(platform::TObject*)
{
    if (this == MainForm)
        create_main_form();
    else
        create_foreground();
}

void TMainForm::create_main_form()
{
    if (!loadSettings()) {
        platform::Terminate();
        platform::ExitProcess(1);
    }
    // A second launcher in the same game folder touches nothing.
    if (const auto stop = lock_game_folder_or_say_why())
        platform::ExitProcess(*stop);
    if (!launcherSettings.noShortcut)
        make_desktop_shortcut();

    // The whole skin with its alpha, cut to the pixels that show at all so that presses on
    // the transparent margin reach the window beneath; where no compositor blends it, cut to
    // the skin's body, without the soft shadow that would show as black, so the corners and
    // the margin show the desktop.
    pack.Load(kPackResource);
    platform::TPngImage skin;
    pack.GetImage(kSkinPicture, skin);
    SetBounds(Left(), Top(), skin.Width(), skin.Height());
    layered_ = std::make_unique<platform::TBitmap>(premultiply_skin(skin));
    auto shapeToSkin = [this, shown = alpha_region(skin, 1), body = alpha_region(skin, kBodyAlpha)] {
        SetShape(Composited() ? shown : body);
    };
    shapeToSkin();
    OnCompositedChanged = shapeToSkin;
    // It has the keyboard after a press on the skin; the controls are MainFormFG's.
    OnKeyDown = [](unsigned key, platform::TShiftState shift) { return MainFormFG && MainFormFG->KeyDown(key, shift); };
    // Pressing anywhere on it moves it.
    isDragArea = [](int, int) {
        dragArea = false;
        return true;
    };

    // The controls go, the last child first.
    Panel1.reset();
    YTBtn.reset();
    LbBtn.reset();
    speedStatus.reset();
    secondlangBtn.reset();
    engBtn.reset();
    lblStatus.reset();
    FullCheckBtn.reset();
    StartBtn.reset();
    downloadStatus.reset();
    CpBtn.reset();
    FbBtn.reset();
    ForumBtn.reset();
    WebsiteBtn.reset();
    MinBtn.reset();
    total_progress.reset();
    CloseBtn.reset();
    file_progress.reset();
    background.reset();
    Invalidate();
}

void TMainForm::create_foreground()
{
    pack.Load(kPackResource);
    register_embedded_fonts();
    applyLanguage("");

    // Cut to the controls, the skin under them, white not shown.
    pack.Load(kPackResource);
    platform::TPngImage skin;
    pack.GetImage(kSkinPicture, skin);
    background->Picture().Assign(skin);
    SetShape(controls_region(*this, *background, *Panel1, false));
    Color = platform::clWhite;
    TransparentColorValue = platform::clWhite;
    TransparentColor = true;
    SetTransientFor(*MainForm);

    // The task button's progress goes to the desktop entry the shortcut is written as; it
    // starts with none.
    launcherEntry_ = std::make_unique<TLauncherEntryProgress>(desktop_entry_file(launcherSettings.shortcutName));
    taskbar = launcherEntry_.get();
    StartBtn->SetEnabled(false);
    FullCheckBtn->SetEnabled(false);

    // The buttons' animations stop while nobody can see them.
    OnScreenChanged = [this](platform::TObject*) {
        for (platform::TControl* child : Children())
            if (auto* button = dynamic_cast<TImgBtn*>(child))
                button->Timer().SetEnabled(OnScreen());
    };

    build_hit_mask(*this, *hitMask);
    Focus().RingColor = kFocusRing;
    OnKeyDown = [this](unsigned key, platform::TShiftState shift) { return key_down(key, shift); };
    isDragArea = [this](int x, int y) {
        dragArea = x >= 0 && y >= 0 && x < hitMask->Width() && y < hitMask->Height() && hitMask->Pixel(x, y) != 0;
        return dragArea;
    };

    // The view costs WebKit's loading and its web processes' start: it comes a moment after
    // the first frame, so that the compositor has put the window on the screen before the
    // processors are busy with it, and not at all without a news page.
    newsLoaded = false;
    if (!newsAddress_.empty()) {
        newsDelay_ = std::make_unique<platform::TTimer>();
        newsDelay_->SetEnabled(false);
        newsDelay_->SetInterval(kNewsDelayMs);
        newsDelay_->OnTimer = [this](platform::TObject*) {
            newsDelay_->SetEnabled(false);
            create_news_view();
        };
        OnFirstPaint = [this](platform::TObject*) { newsDelay_->SetEnabled(true); };
    }
    view_ = std::make_unique<ControlsRunView>(ControlsRunView::Controls{*lblStatus, *downloadStatus, *speedStatus,
                                                                        *file_progress, *total_progress, *StartBtn,
                                                                        *FullCheckBtn},
                                              taskbar);
    start_run(false);
}

void TMainForm::create_news_view()
{
    newsLoaded = false;
    TNewsView::Events events;
    events.onDocumentComplete = [this] { BrowserDocumentComplete(this); };
    events.onBeforeNavigate2 = [this](const std::string& url) {
        bool cancel = false;
        BrowserBeforeNavigate2(this, url, cancel);
        return cancel;
    };
    events.onNewWindow2 = [this] {
        bool cancel = false;
        BrowserNewWindow2(this, cancel);
    };
    newsView = TNewsView::create(*this, Panel1->BoundsRect(), std::move(events));
    if (newsView)
        newsView->navigate(newsAddress_);
}

void TMainForm::BrowserDocumentComplete(platform::TObject*)
{
    // A frame or an intermediate document finished: the page is not there yet.
    if (!newsView->ready_state_complete())
        return;
    newsLoaded = true;
    // Above Panel1 and every painted control: the view is a window of its own on the form,
    // whose shape now holds the part of Panel1 it covers.
    SetShape(controls_region(*this, *background, *Panel1, true));
    newsView->show();
    Invalidate();
}

void TMainForm::BrowserBeforeNavigate2(platform::TObject*, const std::string& url, bool& cancel)
{
    // Until the first page is complete the view loads it; after that nothing more loads
    // inside the launcher, and only web addresses go on to the browser.
    if (!newsLoaded)
        return;
    cancel = true;
    if (has_web_scheme(url))
        open_web_address(url);
}

void TMainForm::BrowserNewWindow2(platform::TObject*, bool& cancel)
{
    if (!newsLoaded)
        return;
    cancel = true;
    // Shown once the view's signal is over: a box's own loop inside it would hold the page.
    platform::MainQueue::Post(
        [address = newsView->location_url()] { platform::MessageBox(address, "NewWindow2", platform::BoxIcon::Info); });
}

void TMainForm::start_run(bool fullCheck)
{
    DownloadSettings settings;
    settings.address = launcherSettings.address;
    settings.runTarget = launcherSettings.runTarget;
    settings.fullCheck = fullCheck;
    settings.view = view_.get();
    settings.strings = *langTexts;
    settings.skipPeerCheck = false;
    settings.skipHostCheck = false;
    // A failed download pass ends the launcher as the close button would, but tells it in the
    // exit code as the terminal does.
    settings.closeProgram = [] { platform::ExitProcess(kExitUpdateFailed); };
    auto run = std::make_unique<UpdateRun>(settings, launcherSettings.savedTimestamp);
    // The run before has ended: its buttons stayed disabled until then.
    worker = std::move(run);
    worker->start();
}

bool TMainForm::run_active() const
{
    return worker && !worker->finished();
}

int TMainForm::exit_code() const
{
    if (handedToGame_ || !worker || !worker->finished() || !lblStatus)
        return 0;
    const std::int32_t code = lblStatus->Tag;
    return code == kStatusReady || code == kStatusUpToDate ? 0 : kExitUpdateFailed;
}

bool TMainForm::key_down(unsigned key, platform::TShiftState shift)
{
    if (shift & (platform::ssCtrl | platform::ssAlt))
        return false;
    if (key == platform::vkReturn) {
        // Enter is Start's, wherever the focus is; a disabled Start takes nothing.
        if (StartBtn && StartBtn->Enabled() && StartBtn->Visible())
            StartBtn->Click();
        return true;
    }
    if (key == platform::vkEscape) {
        MinBtnClick(this);
        return true;
    }
    return false;
}

void TMainForm::FullCheckBtnClick(platform::TObject*)
{
    StartBtn->SetEnabled(false);
    FullCheckBtn->SetEnabled(false);
    start_run(true);
}

void TMainForm::CloseBtnClick(platform::TObject*)
{
    platform::ExitProcess(exit_code());
}

void TMainForm::MinBtnClick(platform::TObject*)
{
    // MainFormFG, transient for MainForm, goes and comes back with it.
    if (MainForm)
        MainForm->Minimize();
}

void TMainForm::StartBtnClick(platform::TObject*)
{
    handedToGame_ = start_game(langTexts->Get(kTextNotInstalled));
}
void TMainForm::WebsiteBtnClick(platform::TObject*)
{
    open_link("WebsiteBtn");
}
void TMainForm::ForumBtnClick(platform::TObject*)
{
    open_link("ForumBtn");
}
void TMainForm::FbBtnClick(platform::TObject*)
{
    open_link("FbBtn");
}
void TMainForm::CpBtnClick(platform::TObject*)
{
    open_link("CpBtn");
}
void TMainForm::LbBtnClick(platform::TObject*)
{
    open_link("LbBtn");
}
void TMainForm::YTBtnClick(platform::TObject*)
{
    open_link("YTBtn");
}

void TMainForm::follow_move()
{
    // The other window lands where this one is; its own move then finds nothing to do, so
    // the exchange ends there. MainFormFG pulls MainForm only when the user dragged it.
    TMainForm* other = nullptr;
    if (this == MainForm)
        other = MainFormFG;
    else if (dragArea)
        other = MainForm;
    if (other && (other->Left() != Left() || other->Top() != Top()))
        other->MoveTo(Left(), Top());
}

void TMainForm::PaintTo(platform::TCanvas& canvas)
{
    if (layered_)
        canvas.CopyGraphic(*layered_, 0, 0);
    else
        platform::TForm::PaintTo(canvas);
}
