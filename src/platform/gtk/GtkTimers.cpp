#include "platform/gtk/GtkTimers.h"

#include "platform/controls/Timer.h"

#include <glib.h>

#include <functional>
#include <map>
#include <memory>

namespace platform::gtk {
namespace {

class GlibTimers : public TimerBackend {
public:
    Handle Start(unsigned intervalMs, std::function<void()> tick) override
    {
        const Handle handle = next_++;
        auto entry =
            std::make_unique<Entry>(Entry{this, handle, 0, std::make_shared<std::function<void()>>(std::move(tick))});
        entry->source = g_timeout_add(std::max(1u, intervalMs), Fire, entry.get());
        entries_[handle] = std::move(entry);
        return handle;
    }

    void Stop(Handle handle) override
    {
        auto it = entries_.find(handle);
        if (it == entries_.end())
            return;
        g_source_remove(it->second->source);
        entries_.erase(it);
    }

private:
    struct Entry {
        GlibTimers* owner;
        Handle handle;
        guint source;
        std::shared_ptr<std::function<void()>> tick;
    };

    static gboolean Fire(gpointer data)
    {
        auto* entry = static_cast<Entry*>(data);
        // The tick may stop its own timer, which frees the entry: keep what is called alive.
        std::shared_ptr<std::function<void()>> tick = entry->tick;
        (*tick)();
        // When the timer was stopped meanwhile its source is gone already; returning TRUE for
        // a removed source is harmless.
        return G_SOURCE_CONTINUE;
    }

    std::map<Handle, std::unique_ptr<Entry>> entries_;
    Handle next_ = 1;
};

}  // namespace

void InstallTimers()
{
    static GlibTimers timers;
    SetTimerBackend(&timers);
}

}  // namespace platform::gtk
