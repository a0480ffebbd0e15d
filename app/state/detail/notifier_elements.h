#pragma once

// The elements of the three provider kinds: a functional provider's, a
// notifier's and an asynchronous notifier's. Machinery behind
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

} // namespace detail

} // namespace tovrin
