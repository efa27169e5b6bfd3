#include "platform/gtk/GtkMessageBox.h"

#include "platform/core/MainQueue.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Process.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>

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

// A plain dialog: not resizable (so not maximisable), and asking the window manager through
// the Motif hints, set once the window exists, for moving and closing alone; a manager that
// honours them offers no minimise either.
void MakePlainDialog(GtkWidget* dialog)
{
    gtk_window_set_type_hint(GTK_WINDOW(dialog), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    g_signal_connect(dialog, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                         GdkWindow* window = gtk_widget_get_window(widget);
                         gdk_window_set_functions(window, GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
                         gdk_window_set_decorations(window, GdkWMDecoration(GDK_DECOR_BORDER | GDK_DECOR_TITLE));
                     }),
                     nullptr);
}

// Opens the box on the main thread and returns at once; `closed` runs on the main thread when
// the player has answered it. The box has no owner and grabs nothing: the launcher's windows
// go on taking clicks (Close above all) while it is open.
void OpenDialog(const BoxRecord& box, std::function<void()> closed)
{
    // The text goes through "%s": never read as markup or as a format.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GtkDialogFlags(0), MessageType(box.icon), GTK_BUTTONS_OK, "%s",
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
    MakePlainDialog(dialog);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    // OK, Escape and the window manager's close all answer the box with a response.
    auto* done = new std::function<void()>(std::move(closed));
    g_signal_connect_data(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer data) {
                              auto* callback = static_cast<std::function<void()>*>(data);
                              g_signal_handlers_disconnect_by_data(d, data);
                              gtk_widget_destroy(GTK_WIDGET(d));
                              (*callback)();
                              delete callback;
                          }),
                          done, nullptr, GConnectFlags(0));
    gtk_widget_show(dialog);
}

void ShowBox(const BoxRecord& box)
{
    // A line on standard error as well: a box can be read back from a session's output after
    // it was closed.
    const std::string line = FormatBoxLine(box) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);

    if (MainQueue::IsMainThread()) {
        // Only this caller waits: the loop goes on serving the windows meanwhile.
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        OpenDialog(box, [loop] { g_main_loop_quit(loop); });
        g_main_loop_run(loop);
        g_main_loop_unref(loop);
        return;
    }
    auto closed = std::make_shared<std::promise<void>>();
    std::future<void> answered = closed->get_future();
    MainQueue::Post([box, closed] { OpenDialog(box, [closed] { closed->set_value(); }); });
    // Once the application quits nobody answers the box any more; the thread goes on so that
    // the shutdown waiting for it can end.
    while (answered.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (TerminateRequested())
            return;
}

}  // namespace

void InstallMessageBoxes()
{
    SetMessageBoxBackend(ShowBox);
}

}  // namespace platform::gtk
