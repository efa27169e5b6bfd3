#pragma once
// TObject, the root of everything an event can name as its sender, and TNotifyEvent, the
// plain event "something happened to the sender".

#include <concepts>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

namespace platform {

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject() = default;
};

// A handler taking its sender. A handler that has no use for the sender may be given
// without the parameter.
class TNotifyEvent {
public:
    TNotifyEvent() = default;
    TNotifyEvent(std::nullptr_t) {}
    template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, TNotifyEvent> && std::invocable<F&, TObject*>)
        TNotifyEvent(F handler)
        : handler_(std::move(handler))
    {}
    template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, TNotifyEvent> && !std::invocable<F&, TObject*> && std::invocable<F&>)
        TNotifyEvent(F handler)
        : handler_([h = std::move(handler)](TObject*) mutable { h(); })
    {}

    explicit operator bool() const { return static_cast<bool>(handler_); }
    void operator()(TObject* sender) const
    {
        if (handler_)
            handler_(sender);
    }

private:
    std::function<void(TObject*)> handler_;
};

}  // namespace platform
