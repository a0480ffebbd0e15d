#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tovrin {

/// @brief A broadcast stream with asynchronous, ordered delivery.
///
/// add() never calls a listener: each value is delivered in a later turn of
/// the event loop, values in the order added, to the listeners subscribed
/// at delivery time. close() ends the stream: after what was added before it,
/// each listener's end callback runs once (a listener that subscribes to an
/// ended stream hears the end in a later turn). A Subscription ends its
/// listener when cancelled or destroyed. Main thread only.
template <typename T> class EventStream {
    struct Listener {
        int id;
        std::function<void(const T &)> callback;
        std::function<void()> onDone;
    };
    struct State {
        std::vector<Listener> listeners;
        int nextId = 1;
        bool closed = false;
    };

public:
    class Subscription {
    public:
        Subscription() = default;
        Subscription(std::weak_ptr<State> state, int id)
            : state_(std::move(state))
            , id_(id)
        {
        }
        Subscription(Subscription &&other) noexcept
            : state_(std::move(other.state_))
            , id_(std::exchange(other.id_, 0))
        {
        }
        Subscription &operator=(Subscription &&other) noexcept
        {
            if (this != &other) {
                cancel();
                state_ = std::move(other.state_);
                id_ = std::exchange(other.id_, 0);
            }
            return *this;
        }
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;
        ~Subscription() { cancel(); }

        void cancel()
        {
            if (auto state = state_.lock()) {
                std::erase_if(state->listeners, [this](const Listener &l) { return l.id == id_; });
            }
            state_.reset();
            id_ = 0;
        }

    private:
        std::weak_ptr<State> state_;
        int id_ = 0;
    };

    EventStream()
        : state_(std::make_shared<State>())
    {
    }
    EventStream(const EventStream &) = delete;
    EventStream &operator=(const EventStream &) = delete;

    [[nodiscard]] Subscription listen(std::function<void(const T &)> callback, std::function<void()> onDone = {})
    {
        const int id = state_->nextId++;
        state_->listeners.push_back({id, std::move(callback), std::move(onDone)});
        if (state_->closed) {
            postDone(id);
        }
        return Subscription(state_, id);
    }

    void add(T value)
    {
        if (state_->closed) {
            return;
        }
        std::weak_ptr<State> weak = state_;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, value = std::move(value)] {
                if (auto state = weak.lock()) {
                    deliver(*state, value);
                }
            },
            Qt::QueuedConnection);
    }

    /// Delivers at once, for a stream that only passes on what another
    /// stream has already delivered in a turn of its own: a second posting
    /// would only delay it by another turn.
    void forward(const T &value)
    {
        if (!state_->closed) {
            const std::shared_ptr<State> keep = state_;
            deliver(*keep, value);
        }
    }

    /// Nothing added after this is delivered; what was added before still
    /// is, and then the end.
    void close()
    {
        if (!state_->closed) {
            state_->closed = true;
            postDone(0);
        }
    }
    [[nodiscard]] bool isClosed() const { return state_->closed; }

private:
    /// The end, in a later turn, to one listener (or to all with id 0).
    void postDone(int only)
    {
        std::weak_ptr<State> weak = state_;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, only] {
                auto state = weak.lock();
                if (!state) {
                    return;
                }
                const std::vector<Listener> listeners = state->listeners;
                for (const Listener &listener : listeners) {
                    const bool live = std::any_of(state->listeners.begin(), state->listeners.end(),
                        [&](const Listener &l) { return l.id == listener.id; });
                    if (live && listener.onDone && (only == 0 || listener.id == only)) {
                        listener.onDone();
                    }
                }
            },
            Qt::QueuedConnection);
    }

    static void deliver(State &state, const T &value)
    {
        const std::vector<Listener> listeners = state.listeners;
        for (const Listener &listener : listeners) {
            // Skip listeners cancelled by an earlier one in this turn.
            const bool live = std::any_of(
                state.listeners.begin(), state.listeners.end(), [&](const Listener &l) { return l.id == listener.id; });
            if (live) {
                listener.callback(value);
            }
        }
    }

    std::shared_ptr<State> state_;
};

} // namespace tovrin
