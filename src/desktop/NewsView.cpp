#include "desktop/NewsView.h"

#include <dlfcn.h>
#include <webkit2/webkit2.h>

#include <optional>

namespace {

// The few WebKitGTK calls the view makes, taken from the library once it is loaded. The type
// checks of WebKit's cast macros would call into the library too: plain casts stand in for
// them, on objects that come from WebKit's own signals.
struct WebKit {
    decltype(&webkit_web_view_new) web_view_new;
    decltype(&webkit_web_view_get_settings) web_view_get_settings;
    decltype(&webkit_settings_set_javascript_can_open_windows_automatically) settings_set_windows_automatically;
    decltype(&webkit_web_view_load_uri) web_view_load_uri;
    decltype(&webkit_web_view_is_loading) web_view_is_loading;
    decltype(&webkit_web_view_get_uri) web_view_get_uri;
    decltype(&webkit_navigation_policy_decision_get_navigation_action) navigation_decision_get_action;
    decltype(&webkit_navigation_action_get_request) navigation_action_get_request;
    decltype(&webkit_uri_request_get_uri) uri_request_get_uri;
    decltype(&webkit_policy_decision_ignore) policy_decision_ignore;
};

const WebKit* webkit()
{
    static const std::optional<WebKit> api = []() -> std::optional<WebKit> {
        void* library = dlopen("libwebkit2gtk-4.1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return std::nullopt;
        WebKit w{};
        bool complete = true;
        auto take = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            complete = complete && function;
        };
        take(w.web_view_new, "webkit_web_view_new");
        take(w.web_view_get_settings, "webkit_web_view_get_settings");
        take(w.settings_set_windows_automatically, "webkit_settings_set_javascript_can_open_windows_automatically");
        take(w.web_view_load_uri, "webkit_web_view_load_uri");
        take(w.web_view_is_loading, "webkit_web_view_is_loading");
        take(w.web_view_get_uri, "webkit_web_view_get_uri");
        take(w.navigation_decision_get_action, "webkit_navigation_policy_decision_get_navigation_action");
        take(w.navigation_action_get_request, "webkit_navigation_action_get_request");
        take(w.uri_request_get_uri, "webkit_uri_request_get_uri");
        take(w.policy_decision_ignore, "webkit_policy_decision_ignore");
        return complete ? std::optional<WebKit>(w) : std::nullopt;
    }();
    return api ? &*api : nullptr;
}

}  // namespace

struct TNewsView::Signals {
    static void LoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
    {
        auto* self = static_cast<TNewsView*>(data);
        if (event == WEBKIT_LOAD_STARTED)
            self->failed_ = false;
        // A load that failed finishes too, with the error page's content: not a document.
        if (event == WEBKIT_LOAD_FINISHED && !self->failed_ && self->events_.OnDocumentComplete)
            self->events_.OnDocumentComplete();
    }

    static gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data)
    {
        static_cast<TNewsView*>(data)->failed_ = true;
        return FALSE;
    }

    static gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data)
    {
        auto* self = static_cast<TNewsView*>(data);
        // A link that targets a new window goes on to "create", which refuses it.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !self->events_.OnBeforeNavigate2)
            return FALSE;
        const WebKit& w = *webkit();
        WebKitNavigationAction* action =
            w.navigation_decision_get_action(reinterpret_cast<WebKitNavigationPolicyDecision*>(decision));
        const gchar* uri = w.uri_request_get_uri(w.navigation_action_get_request(action));
        if (!self->events_.OnBeforeNavigate2(uri ? uri : ""))
            return FALSE;
        w.policy_decision_ignore(decision);
        return TRUE;
    }

    static GtkWidget* Create(WebKitWebView*, WebKitNavigationAction*, gpointer data)
    {
        auto* self = static_cast<TNewsView*>(data);
        if (self->events_.OnNewWindow2)
            self->events_.OnNewWindow2();
        return nullptr;
    }
};

std::unique_ptr<TNewsView> TNewsView::Create(platform::TForm& form, const platform::TRect& bounds, Events events)
{
    if (!webkit())
        return nullptr;
    return std::unique_ptr<TNewsView>(new TNewsView(form, bounds, std::move(events)));
}

TNewsView::TNewsView(platform::TForm& form, const platform::TRect& bounds, Events events) : events_(std::move(events))
{
    const WebKit& w = *webkit();
    view_ = reinterpret_cast<WebKitWebView*>(w.web_view_new());
    // The page's window.open reaches "create" (and its box) rather than being dropped unseen.
    w.settings_set_windows_automatically(w.web_view_get_settings(view_), TRUE);
    g_signal_connect(view_, "load-changed", G_CALLBACK(Signals::LoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(Signals::LoadFailed), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(Signals::DecidePolicy), this);
    g_signal_connect(view_, "create", G_CALLBACK(Signals::Create), this);
    form.EmbedWidget(GTK_WIDGET(view_), bounds);
}

TNewsView::~TNewsView()
{
    g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(GTK_WIDGET(view_));
}

void TNewsView::Navigate(const std::string& url)
{
    webkit()->web_view_load_uri(view_, url.c_str());
}

void TNewsView::Show()
{
    gtk_widget_show(GTK_WIDGET(view_));
}

bool TNewsView::ReadyStateComplete() const
{
    return !failed_ && !webkit()->web_view_is_loading(view_);
}

std::string TNewsView::LocationURL() const
{
    const gchar* uri = webkit()->web_view_get_uri(view_);
    return uri ? uri : "";
}
