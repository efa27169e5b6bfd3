// The window's languages: texts of the active language, the status line redrawn in it, the
// labels' family and the language-dependent pictures of StartBtn and FullCheckBtn.
//
// A run reads langTexts from its own thread without a lock, so the texts are never replaced
// under a running update: the language buttons act only while no run is active (a click
// during a run does nothing). Each run takes its own copy of the texts when it starts.

#include "Units/StatusCaption.h"
#include "launcher/LanguageTexts.h"
#include "window/MainWnd.h"

void TMainForm::applyLanguage(const std::string& argument)
{
    platform::TPngImage picture;
    *langTexts = load_language_texts(langBase);
    const std::string textZero = langTexts->Get(0);
    const std::size_t bar = textZero.find('|');
    const std::string family = bar == std::string::npos ? textZero : textZero.substr(bar + 1);

    const std::int64_t code = lblStatus->Tag;
    if (code != 0) {
        if (code < 0)
            lblStatus->SetCaption(status_caption(langTexts->Get(static_cast<int>(-code)), argument));
        else
            lblStatus->SetCaption(langTexts->Get(static_cast<int>(code)));
        for (platform::TLabel* label : {lblStatus.get(), downloadStatus.get(), speedStatus.get()})
            label->Font().SetName(family);
    }

    for (auto [button, first] : {std::pair{FullCheckBtn.get(), 50}, std::pair{StartBtn.get(), 53}}) {
        pack.GetImage(langBase + first, picture);
        button->DisPict().Assign(picture);
        if (!button->Enabled())
            button->Picture().Assign(picture);
        pack.GetImage(langBase + first + 1, picture);
        button->UpPict().Assign(picture);
        button->DownPict().Assign(picture);
        if (button->Enabled())
            button->Picture().Assign(picture);
        pack.GetImage(langBase + first + 2, picture);
        button->OverPict().Assign(picture);
    }
}

void TMainForm::LanguageBtnClick(TImgBtn& button)
{
    if (button.Tag == langBase || run_active())
        return;
    std::string argument;
    if (lblStatus->Tag < 0)
        argument =
            path_from_caption(langTexts->Get(static_cast<int>(-lblStatus->Tag)), lblStatus->Caption()).value_or("");
    langBase = static_cast<std::int32_t>(button.Tag);
    applyLanguage(argument);
}

void TMainForm::engBtnClick(platform::TObject*)
{
    LanguageBtnClick(*engBtn);
}
void TMainForm::secondlangBtnClick(platform::TObject*)
{
    LanguageBtnClick(*secondlangBtn);
}
