// The window's two languages, in this process: the test program carries the launcher's
// resources and settings (stamped at build time for a server that is not there), opens both
// windows on a private desktop and clicks the hidden language buttons' handlers.

#include "Units/StatusCaption.h"
#include "platform/core/MessageBox.h"
#include "platform/gtk/GtkBackend.h"
#include "skin/PngPack.h"
#include "support/Desktop.h"
#include "window/MainWnd.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>

namespace {

// Serves the GTK loop until `done` holds or a minute has passed.
void RunUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; i < 100000 && !done() && std::chrono::steady_clock::now() < deadline; ++i)
        g_main_context_iteration(nullptr, TRUE);
}

// Whether every button of the window has its animation's timer running.
std::vector<bool> ButtonTimers(TMainForm& form)
{
    std::vector<bool> running;
    for (platform::TControl* child : form.Children())
        if (auto* button = dynamic_cast<TImgBtn*>(child))
            running.push_back(button->Timer().Enabled());
    return running;
}

bool SamePicture(const platform::TPicture& shown, TPngPack& pack, int id)
{
    platform::TPngImage expected;
    pack.GetImage(id, expected);
    return shown.Png() && *shown.Png() == expected;
}

}  // namespace

TEST(LanguageSwitch, TextsCaptionsAndPicturesFollowTheLanguageBetweenRuns)
{
    testsupport::Desktop desktop(false);
    setenv("DISPLAY", desktop.Name().c_str(), 1);
    int argc = 1;
    char name[] = "language_switch_test";
    char* args[] = {name, nullptr};
    char** argv = args;
    ASSERT_TRUE(platform::gtk::Open(argc, argv));
    // Boxes are recorded instead of shown: the run meets a server that is not there.
    platform::SetMessageBoxBackend(nullptr);
    platform::SetBoxesPrinted(false);

    auto mainForm = std::make_unique<TMainForm>();
    auto fg = std::make_unique<TMainForm>();
    TMainForm& w = *fg;
    TPngPack pack(1);
    EXPECT_EQ(w.langTexts->Count(), 14);
    EXPECT_EQ(w.lblStatus->Font().Name(), "Noto Kufi Arabic");

    // While the run goes the texts stay as they are.
    w.secondlangBtnClick(w.secondlangBtn.get());
    EXPECT_EQ(w.langBase, 0);
    RunUntil([&] { return !w.run_active(); });
    ASSERT_FALSE(w.run_active());
    // The manifest could not be fetched: status 3, both buttons enabled again.
    ASSERT_EQ(w.lblStatus->Tag, 3);
    ASSERT_TRUE(w.FullCheckBtn->Enabled());

    // Code 3: the status line becomes text 103; the buttons' looks come from the Arabic ids,
    // the enabled FullCheckBtn showing its up picture at once.
    w.secondlangBtnClick(w.secondlangBtn.get());
    EXPECT_EQ(w.langBase, 100);
    EXPECT_EQ(w.lblStatus->Caption(), w.langTexts->Get(3));
    EXPECT_EQ(w.langTexts->Get(3), platform::LoadStr(103));
    EXPECT_TRUE(SamePicture(w.FullCheckBtn->Picture(), pack, 151));
    EXPECT_TRUE(SamePicture(w.FullCheckBtn->DisPict(), pack, 150));
    EXPECT_TRUE(SamePicture(w.StartBtn->DisPict(), pack, 153));
    EXPECT_TRUE(SamePicture(w.StartBtn->UpPict(), pack, 154));
    // The language already active: nothing changes.
    w.lblStatus->SetCaption("untouched");
    w.secondlangBtnClick(w.secondlangBtn.get());
    EXPECT_EQ(w.lblStatus->Caption(), "untouched");

    // Code -4 with a path: the path stays, in the other language's caption.
    const std::string path = "data\\maps\\first map.dat";
    w.lblStatus->Tag = -4;
    w.lblStatus->SetCaption(status_caption(w.langTexts->Get(4), path));
    // A disabled button shows the new language's disabled picture at once.
    w.FullCheckBtn->SetEnabled(false);
    w.engBtnClick(w.engBtn.get());
    EXPECT_EQ(w.langBase, 0);
    EXPECT_EQ(w.lblStatus->Caption(), "Downloading " + path);
    EXPECT_TRUE(SamePicture(w.FullCheckBtn->Picture(), pack, 50));
    w.secondlangBtnClick(w.secondlangBtn.get());
    EXPECT_EQ(w.lblStatus->Caption(), status_caption(platform::LoadStr(104), path));

    // Minimised, nobody sees the buttons: their animations stop, and go on once the window is
    // back on the screen.
    RunUntil([&] { return w.OnScreen(); });
    ASSERT_TRUE(w.OnScreen());
    const std::vector<bool> all(ButtonTimers(w).size(), true), none(all.size(), false);
    EXPECT_EQ(ButtonTimers(w), all);
    w.MinBtnClick(w.MinBtn.get());
    RunUntil([&] { return !w.OnScreen(); });
    EXPECT_EQ(ButtonTimers(w), none);
    mainForm->Restore();
    RunUntil([&] { return w.OnScreen(); });
    EXPECT_EQ(ButtonTimers(w), all);

    platform::TakeRecordedBoxes();
    fg.reset();
    mainForm.reset();
}
