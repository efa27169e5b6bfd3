// The stored window layout: every control of TMainForm with its place, size and settings, and
// the pictures that come with the layout (RCDATA resources named "<control>.<look>" and
// "progress.<part>", drawn by the skin painter).

#include "platform/core/Exception.h"
#include "platform/resources/ResourceBundle.h"
#include "window/MainWnd.h"

using platform::TPngImage;

namespace {

TPngImage LayoutPicture(const std::string& name)
{
    const auto bytes = platform::FindResource(platform::ResourceType::RCData, platform::ResourceKey(name));
    if (!bytes)
        throw platform::Exception("Missing layout picture " + name);
    TPngImage picture;
    picture.LoadFromBytes(*bytes);
    return picture;
}

template <class T>
std::unique_ptr<T> Place(TMainForm* form, const char* name, int left, int top, int width, int height)
{
    auto control = std::make_unique<T>(form);
    control->Name = name;
    control->SetBounds(left, top, width, height);
    return control;
}

std::unique_ptr<TImgBtn> Button(TMainForm* form, const char* name, int left, int top, int width, int height,
                                bool layoutPictures, void (TMainForm::*onClick)(platform::TObject*))
{
    auto b = Place<TImgBtn>(form, name, left, top, width, height);
    b->SetAutoSize(true);
    if (layoutPictures) {
        const std::string base = name;
        b->UpPict().Assign(LayoutPicture(base + ".UpPict"));
        b->OverPict().Assign(LayoutPicture(base + ".OverPict"));
        b->DownPict().Assign(LayoutPicture(base + ".DownPict"));
        b->DisPict().Assign(LayoutPicture(base + ".DisPict"));
        b->Picture().Assign(&b->UpPict());
    }
    b->OnClick = [form, onClick](platform::TObject* sender) { (form->*onClick)(sender); };
    return b;
}

std::unique_ptr<TALProgressBar> Bar(TMainForm* form, const char* name, int top)
{
    auto b = Place<TALProgressBar>(form, name, 166, top, 495, 23);
    b->Tag = 1;
    b->SetMax(100);
    b->SetPeakX(-1);
    b->Background() = LayoutPicture("progress.Background");
    b->Bar() = LayoutPicture("progress.Bar");
    b->Decoration() = LayoutPicture("progress.Decoration");
    b->Peak() = LayoutPicture("progress.Peak");
    return b;
}

std::unique_ptr<platform::TLabel> Label(TMainForm* form, const char* name, int left, int top, int width)
{
    auto l = Place<platform::TLabel>(form, name, left, top, width, 15);
    l->Tag = 1;
    l->SetBiDiMode(platform::bdLeftToRight);
    l->SetColor(platform::clBtnFace);
    l->Font().SetName("Trajan Pro");
    l->Font().SetHeight(-11);
    l->Font().SetColor(13948116);
    return l;
}

void HideButton(TImgBtn& button)
{
    button.SetEnabled(false);
    button.SetVisible(false);
}

}  // namespace

void TMainForm::CreateLayout()
{
    Name = MainForm == this ? "MainForm" : "MainFormFG";
    SetCaption("Vantmoor");
    SetBorderStyle(platform::bsNone);
    Color = platform::clBtnFace;
    TransparentColorValue = platform::clBtnFace;

    background = Place<platform::TImage>(this, "background", 0, 0, 800, 600);
    background->SetAutoSize(true);
    file_progress = Bar(this, "file_progress", 334);
    CloseBtn = Button(this, "CloseBtn", 722, 89, 38, 24, true, &TMainForm::CloseBtnClick);
    total_progress = Bar(this, "total_progress", 359);
    MinBtn = Button(this, "MinBtn", 679, 89, 38, 24, true, &TMainForm::MinBtnClick);
    WebsiteBtn = Button(this, "WebsiteBtn", 273, 216, 54, 64, true, &TMainForm::WebsiteBtnClick);
    ForumBtn = Button(this, "ForumBtn", 370, 8, 47, 64, true, &TMainForm::ForumBtnClick);
    HideButton(*ForumBtn);
    FbBtn = Button(this, "FbBtn", 548, 216, 66, 64, true, &TMainForm::FbBtnClick);
    CpBtn = Button(this, "CpBtn", 457, 8, 61, 64, true, &TMainForm::CpBtnClick);
    HideButton(*CpBtn);
    downloadStatus = Label(this, "downloadStatus", 461, 380, 200);
    downloadStatus->SetAlignment(platform::taRightJustify);
    StartBtn = Button(this, "StartBtn", 340, 406, 201, 40, false, &TMainForm::StartBtnClick);
    StartBtn->SetEnabled(false);
    StartBtn->SetFramesCount(60);
    StartBtn->SetInterval(30);
    FullCheckBtn = Button(this, "FullCheckBtn", 682, 323, 47, 74, false, &TMainForm::FullCheckBtnClick);
    FullCheckBtn->SetEnabled(false);
    lblStatus = Label(this, "lblStatus", 254, 322, 407);
    lblStatus->SetCaption("Loading...");
    engBtn = Button(this, "engBtn", 772, 53, 19, 12, true, &TMainForm::engBtnClick);
    HideButton(*engBtn);
    engBtn->Tag = 0;
    secondlangBtn = Button(this, "secondlangBtn", 772, 35, 19, 12, true, &TMainForm::secondlangBtnClick);
    HideButton(*secondlangBtn);
    secondlangBtn->Tag = 100;
    speedStatus = Label(this, "speedStatus", 166, 380, 75);
    LbBtn = Button(this, "LbBtn", 363, 216, 60, 64, true, &TMainForm::LbBtnClick);
    YTBtn = Button(this, "YTBtn", 456, 216, 59, 64, true, &TMainForm::YTBtnClick);
    // Where the news page is shown: in the stored layout mostly outside the window, with a
    // news page stamped over the dusk sky, clear of the title and of every control.
    Panel1 = newsAddress_.empty() ? Place<platform::TPanel>(this, "Panel1", 772, 8, 752, 21)
                                  : Place<platform::TPanel>(this, "Panel1", 300, 62, 360, 140);
    Panel1->SetVisible(false);
    Panel1->SetBevelOuter(platform::bvNone);
    Panel1->SetCaption("Panel1");
    Panel1->SetColor(platform::clDefault);
    Panel1->Font().SetName("Tahoma");
    Panel1->Font().SetHeight(-11);
}
