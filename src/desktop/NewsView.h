#pragma once
// TNewsView: the embedded web view for the server's news (WebKitGTK), placed on a form. It
// reports what the form decides on: a complete document, a navigation about to start (which
// the form may cancel) and a page asking for a new window (which never opens here).

#include "platform/gtk/Form.h"

#include <functional>
#include <memory>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

class TNewsView {
public:
    struct Events {
        // The main document finished loading (a failed load never reports it).
        std::function<void()> onDocumentComplete;
        // A navigation of the view to `url`: true cancels it.
        std::function<bool(const std::string& url)> onBeforeNavigate2;
        // The page asks for a new window, which is never opened: the view cannot host one.
        std::function<void()> onNewWindow2;
    };

    // A hidden view on `form` at `bounds`; none when WebKitGTK cannot be loaded (the launcher
    // then shows no news and works as without).
    static std::unique_ptr<TNewsView> create(platform::TForm& form, const platform::TRect& bounds, Events events);
    ~TNewsView();
    TNewsView(const TNewsView&) = delete;
    TNewsView& operator=(const TNewsView&) = delete;

    void navigate(const std::string& url);
    void show();
    // The view's document has completely loaded and nothing is loading any more.
    bool ready_state_complete() const;
    // The address of the view's current document.
    std::string location_url() const;

private:
    TNewsView(platform::TForm& form, const platform::TRect& bounds, Events events);
    struct Signals;
    WebKitWebView* view_ = nullptr;
    Events events_;
    bool failed_ = false;
};
