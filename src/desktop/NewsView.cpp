#include "desktop/NewsView.h"

#include <dlfcn.h>
#include <webkit2/webkit2.h>

#include <optional>

namespace {

// The few WebKitGTK calls the view makes, taken from the library once it is loaded. The type
// checks of WebKit's cast macros would call into the library too: plain casts stand in for
// them, on objects that come from WebKit's own signals.
struct WebKit {
    decltype(&webkit_web_view_new) webViewNew;
    decltype(&webkit_web_view_get_settings) webViewGetSettings;
    decltype(&webkit_settings_set_javascript_can_open_windows_automatically) settingsSetWindowsAutomatically;
    decltype(&webkit_web_view_load_uri) webViewLoadUri;
    decltype(&webkit_web_view_is_loading) webViewIsLoading;
    decltype(&webkit_web_view_get_uri) webViewGetUri;
    decltype(&webkit_navigation_policy_decision_get_navigation_action) navigationDecisionGetAction;
    decltype(&webkit_navigation_action_get_request) navigationActionGetRequest;
    decltype(&webkit_uri_request_get_uri) uriRequestGetUri;
    decltype(&webkit_policy_decision_ignore) policyDecisionIgnore;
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
        take(w.webViewNew, "webkit_web_view_new");
        take(w.webViewGetSettings, "webkit_web_view_get_settings");
        take(w.settingsSetWindowsAutomatically, "webkit_settings_set_javascript_can_open_windows_automatically");
        take(w.webViewLoadUri, "webkit_web_view_load_uri");
        take(w.webViewIsLoading, "webkit_web_view_is_loading");
        take(w.webViewGetUri, "webkit_web_view_get_uri");
        take(w.navigationDecisionGetAction, "webkit_navigation_policy_decision_get_navigation_action");
        take(w.navigationActionGetRequest, "webkit_navigation_action_get_request");
        take(w.uriRequestGetUri, "webkit_uri_request_get_uri");
        take(w.policyDecisionIgnore, "webkit_policy_decision_ignore");
        return complete ? std::optional<WebKit>(w) : std::nullopt;
    }();
    return api ? &*api : nullptr;
}

}  // namespace

struct TNewsView::Signals {
    static void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
    {
        auto* self = static_cast<TNewsView*>(data);
        if (event == WEBKIT_LOAD_STARTED)
            self->failed_ = false;
        // A load that failed finishes too, with the error page's content: not a document.
        if (event == WEBKIT_LOAD_FINISHED && !self->failed_ && self->events_.onDocumentComplete)
            self->events_.onDocumentComplete();
    }

    static gboolean load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data)
    {
        static_cast<TNewsView*>(data)->failed_ = true;
        return FALSE;
    }

    static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data)
    {
        auto* self = static_cast<TNewsView*>(data);
        // A link that targets a new window goes on to "create", which refuses it.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !self->events_.onBeforeNavigate2)
            return FALSE;
        const WebKit& w = *webkit();
        WebKitNavigationAction* action =
            w.navigationDecisionGetAction(reinterpret_cast<WebKitNavigationPolicyDecision*>(decision));
        const gchar* uri = w.uriRequestGetUri(w.navigationActionGetRequest(action));
        if (!self->events_.onBeforeNavigate2(uri ? uri : ""))
            return FALSE;
        w.policyDecisionIgnore(decision);
        return TRUE;
    }

    static GtkWidget* create(WebKitWebView*, WebKitNavigationAction*, gpointer data)
    {
        auto* self = static_cast<TNewsView*>(data);
        if (self->events_.onNewWindow2)
            self->events_.onNewWindow2();
        return nullptr;
    }
};

std::unique_ptr<TNewsView> TNewsView::create(platform::TForm& form, const platform::TRect& bounds, Events events)
{
    if (!webkit())
        return nullptr;
    return std::unique_ptr<TNewsView>(new TNewsView(form, bounds, std::move(events)));
}

TNewsView::TNewsView(platform::TForm& form, const platform::TRect& bounds, Events events) : events_(std::move(events))
{
    const WebKit& w = *webkit();
    view_ = reinterpret_cast<WebKitWebView*>(w.webViewNew());
    // The page's window.open reaches "create" (and its box) rather than being dropped unseen.
    w.settingsSetWindowsAutomatically(w.webViewGetSettings(view_), TRUE);
    g_signal_connect(view_, "load-changed", G_CALLBACK(Signals::load_changed), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(Signals::load_failed), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(Signals::decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(Signals::create), this);
    form.EmbedWidget(GTK_WIDGET(view_), bounds);
}

TNewsView::~TNewsView()
{
    g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(GTK_WIDGET(view_));
}

void TNewsView::navigate(const std::string& url)
{
    webkit()->webViewLoadUri(view_, url.c_str());
}

void TNewsView::show()
{
    gtk_widget_show(GTK_WIDGET(view_));
}

bool TNewsView::ready_state_complete() const
{
    return !failed_ && !webkit()->webViewIsLoading(view_);
}

std::string TNewsView::location_url() const
{
    const gchar* uri = webkit()->webViewGetUri(view_);
    return uri ? uri : "";
}
