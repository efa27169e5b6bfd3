// The stored window layout: every control of TMainForm with its place, size and settings, and
// the pictures that come with the layout (RCDATA resources named "<control>.<look>" and
// "progress.<part>", drawn by the skin painter).

#include "platform/core/Exception.h"
#include "platform/resources/ResourceBundle.h"
#include "window/MainWnd.h"

using platform::TPngImage;

namespace {

// Loads the PNG from the RCDATA resource of that name. A missing one raises an exception naming
// it, and each call decodes a fresh copy.
TPngImage layout_picture(const std::string& name)
{
    const auto bytes = platform::FindResource(platform::ResourceType::RCData, platform::ResourceKey(name));
    if (!bytes)
        throw platform::Exception("Missing layout picture " + name);
    TPngImage picture;
    picture.LoadFromBytes(*bytes);
    return picture;
}

// Creates a control owned by the form and sets its name and bounds; the caller keeps the returned
// pointer in the form's member.
template <class T>
std::unique_ptr<T> place(TMainForm* form, const char* name, int left, int top, int width, int height)
{
    auto control = std::make_unique<T>(form);
    control->Name = name;
    control->SetBounds(left, top, width, height);
    return control;
}

std::unique_ptr<TImgBtn> button(TMainForm* form, const char* name, int left, int top, int width, int height,
                                bool layoutPictures, void (TMainForm::*onClick)(platform::TObject*))
{
    auto b = place<TImgBtn>(form, name, left, top, width, height);
    b->SetAutoSize(true);
    // Every button is reached with Tab, in the layout's order.
    b->TabStop = true;
    // StartBtn and FullCheckBtn pass false and get no pictures here.
    if (layoutPictures) {
        const std::string base = name;
        b->UpPict().Assign(layout_picture(base + ".UpPict"));
        b->OverPict().Assign(layout_picture(base + ".OverPict"));
        b->DownPict().Assign(layout_picture(base + ".DownPict"));
        b->DisPict().Assign(layout_picture(base + ".DisPict"));
        // The shown picture starts as a copy of the resting look.
        b->Picture().Assign(&b->UpPict());
    }
    // The handler is a member pointer, so every button calls its own TMainForm method on this
    // form, with the button as sender.
    b->OnClick = [form, onClick](platform::TObject* sender) { (form->*onClick)(sender); };
    return b;
}

std::unique_ptr<TALProgressBar> bar(TMainForm* form, const char* name, int top)
{
    // Both bars share left 166, width 495 and height 23; only top differs (334 and 359, 25 pixels
    // apart), and each loads its own copies of the four progress pictures.
    auto b = place<TALProgressBar>(form, name, 166, top, 495, 23);
    b->Tag = 1;
    b->SetMax(100);
    b->SetPeakX(-1);
    b->Background() = layout_picture("progress.Background");
    b->Bar() = layout_picture("progress.Bar");
    b->Decoration() = layout_picture("progress.Decoration");
    b->Peak() = layout_picture("progress.Peak");
    return b;
}

std::unique_ptr<platform::TLabel> label(TMainForm* form, const char* name, int left, int top, int width)
{
    // Labels are 15 pixels high with a fixed font and colour; only place and width vary.
    auto l = place<platform::TLabel>(form, name, left, top, width, 15);
    l->Tag = 1;
    l->SetBiDiMode(platform::bdLeftToRight);
    l->SetColor(platform::clBtnFace);
    l->Font().SetName("Trajan Pro");
    l->Font().SetHeight(-11);
    l->Font().SetColor(13948116);
    return l;
}

void hide_button(TImgBtn& button)
{
    // Disabled first, which through TImgBtn::SetEnabled also puts the disabled look on show, then
    // hidden.
    button.SetEnabled(false);
    button.SetVisible(false);
}

}  // namespace

void TMainForm::create_layout()
{
    // The name depends on whether this form is the global MainForm.
    Name = MainForm == this ? "MainForm" : "MainFormFG";
    SetCaption("Vantmoor");
    SetBorderStyle(platform::bsNone);
    Color = platform::clBtnFace;
    TransparentColorValue = platform::clBtnFace;

    background = place<platform::TImage>(this, "background", 0, 0, 800, 600);
    background->SetAutoSize(true);
    file_progress = bar(this, "file_progress", 334);
    // Creation order is the buttons' Tab order, so moving a button's line changes it.
    CloseBtn = button(this, "CloseBtn", 722, 89, 38, 24, true, &TMainForm::CloseBtnClick);
    total_progress = bar(this, "total_progress", 359);
    MinBtn = button(this, "MinBtn", 679, 89, 38, 24, true, &TMainForm::MinBtnClick);
    WebsiteBtn = button(this, "WebsiteBtn", 273, 216, 54, 64, true, &TMainForm::WebsiteBtnClick);
    ForumBtn = button(this, "ForumBtn", 370, 8, 47, 64, true, &TMainForm::ForumBtnClick);
    hide_button(*ForumBtn);
    FbBtn = button(this, "FbBtn", 548, 216, 66, 64, true, &TMainForm::FbBtnClick);
    CpBtn = button(this, "CpBtn", 457, 8, 61, 64, true, &TMainForm::CpBtnClick);
    hide_button(*CpBtn);
    downloadStatus = label(this, "downloadStatus", 461, 380, 200);
    downloadStatus->SetAlignment(platform::taRightJustify);
    StartBtn = button(this, "StartBtn", 340, 406, 201, 40, false, &TMainForm::StartBtnClick);
    StartBtn->SetEnabled(false);
    // 60 frames at 30 ms make one animation cycle of 1.8 s. The button stays disabled until a run
    // enables it.
    StartBtn->SetFramesCount(60);
    StartBtn->SetInterval(30);
    FullCheckBtn = button(this, "FullCheckBtn", 682, 323, 47, 74, false, &TMainForm::FullCheckBtnClick);
    FullCheckBtn->SetEnabled(false);
    lblStatus = label(this, "lblStatus", 254, 322, 407);
    lblStatus->SetCaption("Loading...");
    // The status line names the file being fetched: a long path gives way in its middle.
    lblStatus->SetEllipsisPosition(platform::epPathEllipsis);
    engBtn = button(this, "engBtn", 772, 53, 19, 12, true, &TMainForm::engBtnClick);
    hide_button(*engBtn);
    // Tag 0 here and 100 below match the ids of text 0 of the first two languages, as
    // register_embedded_fonts counts them.
    engBtn->Tag = 0;
    secondlangBtn = button(this, "secondlangBtn", 772, 35, 19, 12, true, &TMainForm::secondlangBtnClick);
    hide_button(*secondlangBtn);
    secondlangBtn->Tag = 100;
    speedStatus = label(this, "speedStatus", 166, 380, 75);
    LbBtn = button(this, "LbBtn", 363, 216, 60, 64, true, &TMainForm::LbBtnClick);
    YTBtn = button(this, "YTBtn", 456, 216, 59, 64, true, &TMainForm::YTBtnClick);
    // Where the news page is shown: in the stored layout mostly outside the window, with a
    // news page stamped over the dusk sky, clear of the title and of every control.
    Panel1 = newsAddress_.empty() ? place<platform::TPanel>(this, "Panel1", 772, 8, 752, 21)
                                  : place<platform::TPanel>(this, "Panel1", 356, 62, 312, 140);
    // The panel starts hidden whichever place it gets.
    Panel1->SetVisible(false);
    Panel1->SetBevelOuter(platform::bvNone);
    Panel1->SetCaption("Panel1");
    Panel1->SetColor(platform::clDefault);
    Panel1->Font().SetName("Tahoma");
    Panel1->Font().SetHeight(-11);
}
