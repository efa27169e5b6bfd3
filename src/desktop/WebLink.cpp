/*
 * Hands a checked address to the desktop's default handler through GIO, with a launch context from
 * the default display when there is one.
 */
#include "desktop/WebLink.h"

#include "platform/gtk/GtkBackend.h"
#include "rules/WebAddress.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

void open_web_address(const std::string& address)
{
    // Both checks must pass: the address rules report no problem and GLib parses it as a URI;
    // otherwise nothing is started.
    if (!web_address_problem("", address).empty() || !g_uri_is_valid(address.c_str(), G_URI_FLAGS_NONE, nullptr))
        return;
    // The display's launch context tells the browser which screen and start-up notice it has.
    GdkDisplay* display = gdk_display_get_default();
    GAppLaunchContext* context = display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr;
    if (context)
        for (const std::string& name : platform::gtk::VariablesNotPassedOn())
            g_app_launch_context_unsetenv(context, name.c_str());
    g_app_info_launch_default_for_uri(address.c_str(), context, nullptr);
    if (context)
        g_object_unref(context);
}
