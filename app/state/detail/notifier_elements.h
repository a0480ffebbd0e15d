#pragma once

// The elements of the provider kinds: a functional provider's, a notifier's,
// an asynchronous notifier's and a stream provider's. Machinery behind
// provider_container.h.

#include "state/detail/element.h"
#include "state/notifier.h"

#include <QCoroTask>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tovrin {

namespace detail {

/// The runners of asynchronous builds on this thread that have not ended.
inline int &runningAsyncBuildCount()
{
    thread_local int count = 0;
    return count;
}

/// Counts a runner for as long as its frame lives.
struct RunningAsyncBuild {
    RunningAsyncBuild() { ++runningAsyncBuildCount(); }
    ~RunningAsyncBuild() { --runningAsyncBuildCount(); }
    RunningAsyncBuild(const RunningAsyncBuild &) = delete;
    RunningAsyncBuild &operator=(const RunningAsyncBuild &) = delete;
};

template <typename T> class FunctionalElement final : public ValueElement<T> {
public:
    using BuildFunction = std::function<T(Ref &)>;

    FunctionalElement(ContainerCore &core, ProviderKey key, std::shared_ptr<const BuildFunction> build, const T *seed)
        : ValueElement<T>(core, std::move(key))
        , build_(std::move(build))
    {
        if (seed) {
            seed_.emplace(*seed);
        }
    }

protected:
    void performBuild() override
    {
        if (seed_) {
            this->assign(*seed_);
            return;
        }
        Ref ref(this);
        try {
            this->assign((*build_)(ref));
        } catch (...) {
            this->assignError(std::current_exception());
            this->buildFailed(this->error_);
        }
    }

private:
    std::shared_ptr<const BuildFunction> build_;
    std::optional<T> seed_;
};

template <typename N> class NotifierElement final : public ValueElement<typename N::State> {
public:
    using State = typename N::State;

    NotifierElement(ContainerCore &core, ProviderKey key, std::shared_ptr<N> notifier, const State *seed)
        : ValueElement<State>(core, std::move(key))
        , notifier_(std::move(notifier))
    {
        if (seed) {
            seed_.emplace(*seed);
        }
        NotifierAttach::attach(*notifier_, this);
    }
    ~NotifierElement() override { NotifierAttach::attach(*notifier_, nullptr); }

    [[nodiscard]] N &notifier() const { return *notifier_; }

protected:
    void performBuild() override
    {
        if (seed_) {
            this->assign(*seed_);
            return;
        }
        try {
            this->assign(notifier_->build());
        } catch (...) {
            this->assignError(std::current_exception());
            this->buildFailed(this->error_);
        }
    }
    void onDisposed() override { NotifierAttach::attach(*notifier_, nullptr); }

private:
    std::shared_ptr<N> notifier_;
    std::optional<State> seed_;
};

template <typename N> class AsyncNotifierElement final : public ValueElement<typename N::State> {
public:
    using State = typename N::State;
    using Data = typename N::Data;

    AsyncNotifierElement(ContainerCore &core, ProviderKey key, std::shared_ptr<N> notifier, const Data *seed)
        : ValueElement<State>(core, std::move(key))
        , notifier_(std::move(notifier))
        , alive_(std::make_shared<char>())
    {
        if (seed) {
            seed_.emplace(*seed);
        }
        NotifierAttach::attach(*notifier_, this);
    }
    ~AsyncNotifierElement() override { NotifierAttach::attach(*notifier_, nullptr); }

    [[nodiscard]] N &notifier() const { return *notifier_; }

protected:
    void performBuild() override
    {
        const auto generation = ++generation_;
        if (seed_) {
            this->assign(State::data(*seed_));
            return;
        }
        auto previous = lastData();
        this->assign(State::loading(previous));
        QCoro::Task<Data> task;
        try {
            task = notifier_->build();
        } catch (...) {
            auto error = std::current_exception();
            this->assign(State::error(error, std::move(previous)));
            this->buildFailed(error);
            return;
        }
        // Detached on purpose: the runner keeps the notifier alive until the
        // build ends, and drops the result when the element has gone or a
        // newer build started.
        finish(std::move(task), notifier_, std::weak_ptr<char>(alive_), this, generation);
    }
    void onDisposed() override
    {
        alive_.reset();
        NotifierAttach::attach(*notifier_, nullptr);
    }

private:
    std::optional<Data> lastData() const { return this->value_ ? this->value_->value() : std::nullopt; }

    static QCoro::Task<> finish(QCoro::Task<Data> task, std::shared_ptr<N> keep, std::weak_ptr<char> alive,
        AsyncNotifierElement *self, std::uint64_t generation)
    {
        const RunningAsyncBuild running;
        std::optional<Data> result;
        std::exception_ptr error;
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        (void)keep;
        if (alive.expired() || self->generation_ != generation) {
            co_return;
        }
        if (error) {
            self->assignFromNotifier(State::error(error, self->lastData()));
            // A listener may have started a newer build meanwhile.
            if (!alive.expired() && self->generation_ == generation) {
                self->buildFailed(error);
            }
        } else {
            self->assignFromNotifier(State::data(std::move(*result)));
        }
    }

    std::shared_ptr<N> notifier_;
    std::shared_ptr<char> alive_;
    std::optional<Data> seed_;
    std::uint64_t generation_ = 0;
};

template <typename T> class StreamElement;

} // namespace detail

/// @brief Where a stream provider's build step delivers its items. Copies
/// share one target; items delivered after the element was rebuilt or left
/// the container are dropped, so a late callback of an old subscription is
/// harmless.
template <typename T> class StreamSink {
public:
    /// A new item: the state becomes data holding it.
    void add(T item) const
    {
        if (auto *element = live()) {
            element->deliver(AsyncValue<T>::data(std::move(item)));
        }
    }
    /// A failure: the state becomes an error that keeps the last item.
    void addError(std::exception_ptr error) const
    {
        if (auto *element = live()) {
            element->deliver(AsyncValue<T>::error(std::move(error), element->lastItem()));
        }
    }

private:
    friend class detail::StreamElement<T>;
    StreamSink(std::weak_ptr<char> alive, detail::StreamElement<T> *element, std::uint64_t generation)
        : alive_(std::move(alive))
        , element_(element)
        , generation_(generation)
    {
    }
    [[nodiscard]] detail::StreamElement<T> *live() const;

    std::weak_ptr<char> alive_;
    detail::StreamElement<T> *element_;
    std::uint64_t generation_;
};

namespace detail {

/// A stream provider's element: loading until the first item, then data for
/// each item. The build step subscribes and registers the unsubscribe with
/// Ref::onDispose, which runs on rebuild and when the element goes.
template <typename T> class StreamElement final : public ValueElement<AsyncValue<T>> {
public:
    using State = AsyncValue<T>;
    using BuildFunction = std::function<void(Ref &, StreamSink<T>)>;

    StreamElement(ContainerCore &core, ProviderKey key, std::shared_ptr<const BuildFunction> build, const T *seed)
        : ValueElement<State>(core, std::move(key))
        , build_(std::move(build))
        , alive_(std::make_shared<char>())
    {
        if (seed) {
            seed_.emplace(*seed);
        }
    }

    [[nodiscard]] std::optional<T> lastItem() const { return this->value_ ? this->value_->value() : std::nullopt; }
    void deliver(State next) { this->assignFromNotifier(std::move(next)); }
    [[nodiscard]] std::uint64_t generation() const { return generation_; }

protected:
    void performBuild() override
    {
        ++generation_;
        if (seed_) {
            this->assign(State::data(*seed_));
            return;
        }
        this->assign(State::loading(lastItem()));
        Ref ref(this);
        try {
            (*build_)(ref, StreamSink<T>(std::weak_ptr<char>(alive_), this, generation_));
        } catch (...) {
            this->assign(State::error(std::current_exception(), lastItem()));
        }
    }
    void onDisposed() override { alive_.reset(); }

private:
    std::shared_ptr<const BuildFunction> build_;
    std::shared_ptr<char> alive_;
    std::optional<T> seed_;
    std::uint64_t generation_ = 0;
};

} // namespace detail

template <typename T> detail::StreamElement<T> *StreamSink<T>::live() const
{
    if (alive_.expired() || element_->generation() != generation_) {
        return nullptr;
    }
    return element_;
}

} // namespace tovrin
