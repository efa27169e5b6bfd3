#include "desktop/NewsView.h"

#include <dlfcn.h>
#include <webkit2/webkit2.h>

#include <initializer_list>
#include <optional>

namespace {

// The few WebKitGTK calls the view makes, taken from the library once it is loaded. The type
// checks of WebKit's cast macros would call into the library too: plain casts stand in for
// them, on objects that come from WebKit's own signals.
struct WebKit {
    decltype(&webkit_web_view_get_settings) webViewGetSettings;
    decltype(&webkit_settings_set_javascript_can_open_windows_automatically) settingsSetWindowsAutomatically;
    decltype(&webkit_web_view_load_uri) webViewLoadUri;
    decltype(&webkit_web_view_is_loading) webViewIsLoading;
    decltype(&webkit_web_view_get_uri) webViewGetUri;
    decltype(&webkit_navigation_policy_decision_get_navigation_action) navigationDecisionGetAction;
    decltype(&webkit_navigation_action_get_request) navigationActionGetRequest;
    decltype(&webkit_uri_request_get_uri) uriRequestGetUri;
    decltype(&webkit_policy_decision_ignore) policyDecisionIgnore;
    decltype(&webkit_web_context_get_type) webContextGetType;
    decltype(&webkit_web_context_set_cache_model) webContextSetCacheModel;
    decltype(&webkit_web_view_new_with_context) webViewNewWithContext;
    decltype(&webkit_memory_pressure_settings_new) pressureNew;
    decltype(&webkit_memory_pressure_settings_free) pressureFree;
    decltype(&webkit_memory_pressure_settings_set_memory_limit) pressureSetLimit;
    decltype(&webkit_memory_pressure_settings_set_poll_interval) pressureSetPollInterval;
    decltype(&webkit_website_data_manager_set_memory_pressure_settings) networkSetPressure;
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
        take(w.webViewGetSettings, "webkit_web_view_get_settings");
        take(w.settingsSetWindowsAutomatically, "webkit_settings_set_javascript_can_open_windows_automatically");
        take(w.webViewLoadUri, "webkit_web_view_load_uri");
        take(w.webViewIsLoading, "webkit_web_view_is_loading");
        take(w.webViewGetUri, "webkit_web_view_get_uri");
        take(w.navigationDecisionGetAction, "webkit_navigation_policy_decision_get_navigation_action");
        take(w.navigationActionGetRequest, "webkit_navigation_action_get_request");
        take(w.uriRequestGetUri, "webkit_uri_request_get_uri");
        take(w.policyDecisionIgnore, "webkit_policy_decision_ignore");
        take(w.webContextGetType, "webkit_web_context_get_type");
        take(w.webContextSetCacheModel, "webkit_web_context_set_cache_model");
        take(w.webViewNewWithContext, "webkit_web_view_new_with_context");
        take(w.pressureNew, "webkit_memory_pressure_settings_new");
        take(w.pressureFree, "webkit_memory_pressure_settings_free");
        take(w.pressureSetLimit, "webkit_memory_pressure_settings_set_memory_limit");
        take(w.pressureSetPollInterval, "webkit_memory_pressure_settings_set_poll_interval");
        take(w.networkSetPressure, "webkit_website_data_manager_set_memory_pressure_settings");
        return complete ? std::optional<WebKit>(w) : std::nullopt;
    }();
    return api ? &*api : nullptr;
}

// What the web and network processes may hold before they give back their caches, in MB, and
// how often they look, in seconds. A static page needs far less than WebKit's default (a share
// of the machine's memory); above a third of the limit the processes start releasing.
constexpr unsigned kProcessMemoryLimitMB = 100;
constexpr double kPressurePollSeconds = 5;

// The context of the news view, made once: one web process and one network process, each
// holding no more than a small document needs.
WebKitWebContext* news_context()
{
    static WebKitWebContext* const context = [] {
        const WebKit& w = *webkit();
        WebKitMemoryPressureSettings* pressure = w.pressureNew();
        w.pressureSetLimit(pressure, kProcessMemoryLimitMB);
        w.pressureSetPollInterval(pressure, kPressurePollSeconds);
        // Read when the network process starts: before the first view.
        w.networkSetPressure(pressure);
        auto* made = static_cast<WebKitWebContext*>(
            g_object_new(w.webContextGetType(), "memory-pressure-settings", pressure, nullptr));
        w.pressureFree(pressure);
        // One page, loaded once and never navigated inside the view: no memory cache of pages
        // or resources is worth keeping.
        w.webContextSetCacheModel(made, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        return made;
    }();
    return context;
}

// Sets the settings' boolean properties this WebKit has; an older one lacks some.
void switch_off(GObject* settings, std::initializer_list<const char*> properties)
{
    GObjectClass* type = G_OBJECT_GET_CLASS(settings);
    for (const char* name : properties)
        if (g_object_class_find_property(type, name))
            g_object_set(settings, name, FALSE, nullptr);
}

// A news page is a small static document: nothing of what a browser keeps for games, media,
// offline sites or developers. Each costs the web process memory once the page uses it or,
// for the accelerated compositing, as soon as the page is shown.
void settle_for_a_document(GObject* settings)
{
    switch_off(settings,
               {"enable-webgl", "enable-webaudio", "enable-media", "enable-mediasource", "enable-media-stream",
                "enable-encrypted-media", "enable-webrtc", "enable-page-cache", "enable-dns-prefetching",
                "enable-html5-database", "enable-html5-local-storage", "enable-offline-web-application-cache",
                "enable-developer-extras", "enable-2d-canvas-acceleration", "enable-smooth-scrolling",
                "enable-back-forward-navigation-gestures", "enable-spatial-navigation"});
    // Drawn by the processor: no GL context in the web process, and no compositor's buffers.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(settings), "hardware-acceleration-policy"))
        g_object_set(settings, "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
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
    view_ = reinterpret_cast<WebKitWebView*>(w.webViewNewWithContext(news_context()));
    WebKitSettings* settings = w.webViewGetSettings(view_);
    // The page's window.open reaches "create" (and its box) rather than being dropped unseen.
    w.settingsSetWindowsAutomatically(settings, TRUE);
    settle_for_a_document(G_OBJECT(settings));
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
