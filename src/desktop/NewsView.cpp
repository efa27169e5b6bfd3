#include "desktop/NewsView.h"

#include <webkit2/webkit2.h>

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
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (!self->events_.OnBeforeNavigate2(uri ? uri : ""))
            return FALSE;
        webkit_policy_decision_ignore(decision);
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

TNewsView::TNewsView(platform::TForm& form, const platform::TRect& bounds, Events events) : events_(std::move(events))
{
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    // The page's window.open reaches "create" (and its box) rather than being dropped unseen.
    webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(view_), TRUE);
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
    webkit_web_view_load_uri(view_, url.c_str());
}

void TNewsView::Show()
{
    gtk_widget_show(GTK_WIDGET(view_));
}

bool TNewsView::ReadyStateComplete() const
{
    return !failed_ && !webkit_web_view_is_loading(view_);
}

std::string TNewsView::LocationURL() const
{
    const gchar* uri = webkit_web_view_get_uri(view_);
    return uri ? uri : "";
}
