#include "platform/gtk/GtkBackend.h"

#include "platform/core/MainQueue.h"
#include "platform/core/Process.h"
#include "platform/gtk/GtkMessageBox.h"
#include "platform/gtk/GtkTimers.h"

#include <gtk/gtk.h>

#include <atomic>
#include <cstdlib>

namespace platform::gtk {
namespace {

// One idle source at a time drains the queue, however many posts arrive before it runs.
std::atomic<bool> drainScheduled{false};

gboolean DrainQueue(gpointer)
{
    // Cleared first: a post made while the batch runs schedules the next drain.
    drainScheduled = false;
    MainQueue::Drain();
    return G_SOURCE_REMOVE;
}

// Called by MainQueue::Post on any thread; g_idle_add wakes the default context.
void WakeLoop()
{
    if (!drainScheduled.exchange(true))
        g_idle_add_full(G_PRIORITY_DEFAULT, DrainQueue, nullptr, nullptr);
}

gboolean QuitLoop(gpointer)
{
    if (gtk_main_level() > 0)
        gtk_main_quit();
    return G_SOURCE_REMOVE;
}

bool backendChosenHere = false;

}  // namespace

std::vector<std::string> VariablesNotPassedOn()
{
    if (backendChosenHere)
        return {"GDK_BACKEND"};
    return {};
}

bool Open(int& argc, char**& argv)
{
    backendChosenHere = std::getenv("GDK_BACKEND") == nullptr;
    setenv("GDK_BACKEND", "x11", 0);
    g_set_prgname(kApplicationId);
    // The program keeps its own locale: collation from the player, numbers the C way.
    gtk_disable_setlocale();
    if (!gtk_init_check(&argc, &argv))
        return false;
    // Set once GTK is up: its start-up would capitalise the class otherwise.
    gdk_set_program_class(kApplicationId);

    MainQueue::BindToCurrentThread();
    MainQueue::SetWakeHandler(WakeLoop);
    InstallTimers();
    InstallMessageBoxes();
    SetTerminateHandler(Quit);
    // Work posted before the loop existed still runs.
    WakeLoop();
    return true;
}

void RunLoop()
{
    if (!TerminateRequested())
        gtk_main();
}

void Quit()
{
    g_idle_add(QuitLoop, nullptr);
}

}  // namespace platform::gtk
