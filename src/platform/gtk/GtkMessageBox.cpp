#include "platform/gtk/GtkMessageBox.h"

#include "platform/core/MainQueue.h"
#include "platform/core/MessageBox.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <future>

namespace platform::gtk {
namespace {

GtkMessageType MessageType(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Error:
        return GTK_MESSAGE_ERROR;
    case BoxIcon::Warning:
        return GTK_MESSAGE_WARNING;
    case BoxIcon::Info:
        return GTK_MESSAGE_INFO;
    case BoxIcon::None:
        break;
    }
    return GTK_MESSAGE_OTHER;
}

const char* ThemeIcon(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Error:
        return "dialog-error";
    case BoxIcon::Warning:
        return "dialog-warning";
    case BoxIcon::Info:
        return "dialog-information";
    case BoxIcon::None:
        break;
    }
    return nullptr;
}

void ShowDialog(const BoxRecord& box)
{
    // The text goes through "%s": never read as markup or as a format.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, MessageType(box.icon), GTK_BUTTONS_OK, "%s",
                                               box.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), box.caption.c_str());
    // GTK 3 shows no icon in a message box of its own accord; the box's kind shows as one.
    if (const char* icon = ThemeIcon(box.icon)) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
        gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), image);
        gtk_widget_show(image);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

void ShowBox(const BoxRecord& box)
{
    // A line on standard error as well: a box can be read back from a session's output after
    // it was closed.
    const std::string line = FormatBoxLine(box) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);

    if (MainQueue::IsMainThread()) {
        ShowDialog(box);
        return;
    }
    std::promise<void> closed;
    MainQueue::Post([&] {
        ShowDialog(box);
        closed.set_value();
    });
    closed.get_future().wait();
}

}  // namespace

void InstallMessageBoxes()
{
    SetMessageBoxBackend(ShowBox);
}

}  // namespace platform::gtk
