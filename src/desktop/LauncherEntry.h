#pragma once
// Progress on the task button through the desktop's launcher entry: the
// com.canonical.Unity.LauncherEntry "Update" signal on the session bus, which docks and task
// bars (KDE, the Ubuntu dock, Plank and others) show on the button of the application whose
// desktop entry it names.

#include "platform/controls/Taskbar.h"

#include <memory>
#include <string>

typedef struct _GAsyncResult GAsyncResult;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GObject GObject;

class TLauncherEntryProgress : public platform::TTaskbarProgress {
public:
    // `desktopEntry`: the desktop entry's file name ("Vantmoor.desktop"). Connects to the
    // session bus without waiting for it; what was set before the bus is there is sent once it
    // is. Without a session bus nothing is sent and nothing is said. Main thread only.
    explicit TLauncherEntryProgress(const std::string& desktopEntry);
    ~TLauncherEntryProgress() override;
    TLauncherEntryProgress(const TLauncherEntryProgress&) = delete;
    TLauncherEntryProgress& operator=(const TLauncherEntryProgress&) = delete;

    void SetProgressState(platform::TaskbarState state) override;
    void SetProgressValue(std::uint64_t completed, std::uint64_t total) override;

private:
    struct Pending;
    static void connected(GObject* source, GAsyncResult* result, void* data);
    void send_update();

    std::string appUri_;
    GDBusConnection* bus_ = nullptr;
    Pending* pending_ = nullptr;
    bool visible_ = false;
    // Progress in thousandths: finer steps would not show and would only load the bus.
    int permille_ = 0;
};
