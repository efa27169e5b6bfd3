#pragma once
// TMainForm: the launcher's window. Two instances are made from one stored layout, one over
// the other: MainForm, the application's main form, shows the whole skin with its alpha and
// drags; MainFormFG lies exactly over it, cut down to its controls, and runs the updates.

#include "Units/UpdateRun.h"
#include "desktop/LauncherEntry.h"
#include "desktop/NewsView.h"
#include "platform/controls/Image.h"
#include "platform/controls/Label.h"
#include "platform/controls/Panel.h"
#include "platform/controls/Taskbar.h"
#include "platform/controls/Timer.h"
#include "platform/core/StringList.h"
#include "platform/graphics/Bitmap.h"
#include "platform/gtk/Form.h"
#include "skin/ALProgressBar.h"
#include "skin/ImgBtn.h"
#include "skin/PngPack.h"
#include "window/ControlsRunView.h"

#include <memory>
#include <string>

class TMainForm : public platform::TForm {
public:
    // Builds the form from the stored layout, then runs FormCreate. The global MainForm must
    // already point at the first instance, so that FormCreate can tell the two apart.
    explicit TMainForm(platform::TComponent* owner = nullptr);
    ~TMainForm() override;

    // Controls of the stored layout, in its order (also their child order). MainForm drops
    // them all at its creation.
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

    // Members besides the controls.
    platform::TTaskbarProgress* taskbar = nullptr;
    std::unique_ptr<platform::TStringList> langTexts;
    std::int32_t langBase = 0;
    TPngPack pack;
    std::unique_ptr<platform::TBitmap> hitMask;
    std::unique_ptr<UpdateRun> worker;
    // Made only when a news page is stamped, once the window is on the screen.
    std::unique_ptr<TNewsView> newsView;
    bool newsLoaded = false;

    void FormCreate(platform::TObject* sender);
    void StartBtnClick(platform::TObject* sender);
    void FullCheckBtnClick(platform::TObject* sender);
    void CloseBtnClick(platform::TObject* sender);
    void MinBtnClick(platform::TObject* sender);
    void WebsiteBtnClick(platform::TObject* sender);
    void ForumBtnClick(platform::TObject* sender);
    void FbBtnClick(platform::TObject* sender);
    void CpBtnClick(platform::TObject* sender);
    void LbBtnClick(platform::TObject* sender);
    void YTBtnClick(platform::TObject* sender);
    void BrowserDocumentComplete(platform::TObject* sender);
    void BrowserBeforeNavigate2(platform::TObject* sender, const std::string& url, bool& cancel);
    void BrowserNewWindow2(platform::TObject* sender, bool& cancel);
    void engBtnClick(platform::TObject* sender);
    void secondlangBtnClick(platform::TObject* sender);
    // Loads the texts of langBase, redraws the status line (with `argument` after the text
    // when its code is negative), sets the labels' family and the two buttons' pictures.
    void applyLanguage(const std::string& argument);

    // Whether a run is going (the language buttons wait for its end).
    bool run_active() const;
    // What the launcher ends with, as the terminal's front end: kExitUpdateFailed once a run
    // has ended without the game ready, 0 otherwise (ready, a run still going, or the game
    // started).
    int exit_code() const;

    void PaintTo(platform::TCanvas& canvas) override;

private:
    void create_layout();
    void create_main_form();
    void create_foreground();
    void start_run(bool fullCheck);
    void create_news_view();
    void LanguageBtnClick(TImgBtn& button);
    // Enter starts the game when Start is enabled, Escape minimises; Tab and Space go on to
    // the focus.
    bool key_down(unsigned key, platform::TShiftState shift);
    // Keeps the other window's top-left corner on this one's after a move.
    void follow_move();

    // The stamped news page; empty: the launcher shows none.
    std::string newsAddress_;
    std::unique_ptr<platform::TTimer> newsDelay_;
    std::unique_ptr<ControlsRunView> view_;
    // What `taskbar` points at: the button's progress through the desktop's launcher entry.
    std::unique_ptr<TLauncherEntryProgress> launcherEntry_;
    // MainForm's premultiplied skin, painted on every expose: unlike a layered window, an X
    // window keeps no picture of its own.
    std::unique_ptr<platform::TBitmap> layered_;
    // Start closed the launcher for the game.
    bool handedToGame_ = false;
};

// The two windows; MainForm is set before its constructor runs.
extern TMainForm* MainForm;
extern TMainForm* MainFormFG;
// Whether MainFormFG's last press was on a drag area.
extern bool dragArea;
