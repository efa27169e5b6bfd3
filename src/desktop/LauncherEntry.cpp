#include "desktop/LauncherEntry.h"

#include <gio/gio.h>

#include <algorithm>

namespace {

constexpr const char* kObjectPath = "/com/vantmoor/Launcher";
constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";

}  // namespace

// The connection under way. It outlives the object when the object goes first: the callback
// then finds no owner and only drops what it got.
struct TLauncherEntryProgress::Pending {
    TLauncherEntryProgress* owner;
    GCancellable* cancel = g_cancellable_new();
};

TLauncherEntryProgress::TLauncherEntryProgress(const std::string& desktopEntry)
    : appUri_("application://" + desktopEntry),
      pending_(new Pending{this})
{
    g_bus_get(G_BUS_TYPE_SESSION, pending_->cancel, &TLauncherEntryProgress::connected, pending_);
}

TLauncherEntryProgress::~TLauncherEntryProgress()
{
    if (pending_) {
        pending_->owner = nullptr;
        g_cancellable_cancel(pending_->cancel);
    }
    if (bus_)
        g_object_unref(bus_);
}

void TLauncherEntryProgress::connected(GObject*, GAsyncResult* result, void* data)
{
    auto* pending = static_cast<Pending*>(data);
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    // The launcher goes on when the session ends under it (GLib's default is to end it).
    if (bus)
        g_dbus_connection_set_exit_on_close(bus, FALSE);
    if (pending->owner) {
        pending->owner->pending_ = nullptr;
        pending->owner->bus_ = bus;
        pending->owner->send_update();
    } else if (bus) {
        g_object_unref(bus);
    }
    g_object_unref(pending->cancel);
    delete pending;
}

void TLauncherEntryProgress::SetProgressState(platform::TaskbarState state)
{
    const bool visible = state != platform::TaskbarState::NoProgress;
    if (visible == visible_)
        return;
    visible_ = visible;
    // A pass shows its progress before it sets the bar back from what the check left there:
    // the button starts from nothing rather than flash the check's full bar.
    if (visible)
        permille_ = 0;
    send_update();
}

void TLauncherEntryProgress::SetProgressValue(std::uint64_t completed, std::uint64_t total)
{
    const int permille = total == 0 ? 0 : static_cast<int>(std::min<std::uint64_t>(completed, total) * 1000 / total);
    if (permille == permille_)
        return;
    permille_ = permille;
    // Hidden progress changes nothing on the button; it goes out with the next showing.
    if (visible_)
        send_update();
}

void TLauncherEntryProgress::send_update()
{
    if (!bus_)
        return;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "progress", g_variant_new_double(permille_ / 1000.0));
    g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(visible_));
    g_dbus_connection_emit_signal(bus_, nullptr, kObjectPath, kInterface, "Update",
                                  g_variant_new("(sa{sv})", appUri_.c_str(), &properties), nullptr);
}
