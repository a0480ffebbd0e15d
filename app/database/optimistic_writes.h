#pragma once

// Optimistic writes of the live lists: the list changes at once, the write
// follows, and a failed write puts the old list back when nothing replaced
// it meanwhile. While writes are in flight the database's own notifications
// are held back, so the list does not flicker between old and new rows; when
// the last write ends, the list is read back once.

#include "common/async/notifier_mixins.h"
#include "database/daos.h"
#include "database/database.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QList>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace tovrin {

/// The database the live lists read and write; tests override it with one in
/// a temporary home.
extern const Provider<Database *> profileDatabaseProvider;

/// Logs "Optimistic database write failed: <short error>" and shows
/// `databaseWriteFailedTip` as an error notice.
void reportOptimisticFailure(const std::exception_ptr &error);
/// Logs "Database read-back failed: <short error>"; nothing is shown.
void reportReread(const std::exception_ptr &error);

/// @brief The write tracker of one notifier instance (`_Writes`), shared with
/// the writes and read-backs it started so that they can tell whether the
/// notifier is still the live one.
class OptimisticWrites {
public:
    /// True when no write is pending; otherwise remembers that a notification
    /// was dropped, so a read-back follows the last write.
    bool admit()
    {
        if (pending_ > 0) {
            dirty_ = true;
            return false;
        }
        return true;
    }

    void begin() { ++pending_; }
    void end()
    {
        if (--pending_ == 0 && dirty_) {
            dirty_ = false;
            if (onSettled) {
                onSettled();
            }
        }
    }

    /// Counts every replacement of the list: a failed write restores the
    /// previous list only while the count is still the one its own change
    /// left, so an equal list set later by someone else is never undone.
    std::uint64_t changes = 0;
    /// Bumped by every build and by disposal: read-backs started under an
    /// older generation are dropped.
    std::uint64_t generation = 0;
    /// Cleared when the notifier goes; nothing touches it afterwards.
    bool alive = true;
    std::function<void()> onSettled;

    [[nodiscard]] int pending() const { return pending_; }

private:
    int pending_ = 0;
    bool dirty_ = false;
};

/// `_Writes.track`: counts the started write as pending until it ends, then
/// completes with its outcome. Call `writes->begin()` before starting it.
QCoro::Task<void> trackWrite(std::shared_ptr<OptimisticWrites> writes, QCoro::Task<void> task);

/// `_persistOptimistically`: sets `next` at once, runs the persist step and,
/// when it fails, sets `previous` back if no later change replaced the list;
/// the failure is passed on either way.
template <class L>
QCoro::Task<void> persistOptimistically(std::shared_ptr<OptimisticWrites> writes, L previous, L next,
    std::function<void(L)> set, std::function<QCoro::Task<void>()> persist)
{
    set(std::move(next));
    const std::uint64_t mine = writes->changes;
    std::exception_ptr error;
    try {
        QCoro::Task<void> step = persist();
        co_await std::move(step);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (writes->alive && writes->changes == mine) {
            set(std::move(previous));
        }
        std::rethrow_exception(error);
    }
}

/// Runs the read-back and sets its result when the notifier is still the
/// live one of that generation and no write started meanwhile.
template <class L>
QCoro::Task<void> rereadList(std::shared_ptr<OptimisticWrites> writes, std::uint64_t generation,
    std::function<QCoro::Task<L>()> load, std::function<void(L)> set)
{
    try {
        QCoro::Task<L> loading = load();
        L list = co_await std::move(loading);
        if (!writes->alive || writes->generation != generation || !writes->admit()) {
            co_return;
        }
        set(std::move(list));
    } catch (...) {
        reportReread(std::current_exception());
    }
}

/// Done when every live-list write issued before the call has ended, well or
/// not. The exit awaits it before closing the database: a choice made just
/// before quitting is still on its way to the file then.
QCoro::Task<void> liveListWritesDone();

/// Waits for a write and reports its failure instead of passing it on.
QCoro::Task<void> reportingFailure(QCoro::Task<void> task);

/// @brief The optimistic write for notifiers whose state is an asynchronous
/// value holding a list (`OptimisticMixin`).
template <class T> class OptimisticMixin : public AsyncNotifierMixin<T> {
public:
    using List = QList<T>;
    using Persist = std::function<QCoro::Task<void>()>;

    OptimisticMixin()
    {
        writes_->onSettled = [this] { reread(); };
    }
    ~OptimisticMixin() override
    {
        writes_->alive = false;
        writes_->onSettled = nullptr;
    }
    OptimisticMixin(const OptimisticMixin &) = delete;
    OptimisticMixin &operator=(const OptimisticMixin &) = delete;

    /// The state's list, or an empty list while none is loaded.
    [[nodiscard]] List value() const
    {
        if (!this->mounted()) {
            return {};
        }
        const auto &state = this->state();
        return state.value() ? *state.value() : List{};
    }

    /// Replaces the state by data holding the list.
    void setList(List list)
    {
        if (!this->mounted()) {
            return;
        }
        ++writes_->changes;
        this->setValue(std::move(list));
    }

    /// `optimistic`: a failure is reported, never thrown.
    void optimistic(List next, Persist persist)
    {
        QCoro::Task<void> write = optimisticAsync(std::move(next), std::move(persist));
        (void)reportingFailure(std::move(write));
    }

    /// `optimisticAsync`: the failure reaches the caller.
    QCoro::Task<void> optimisticAsync(List next, Persist persist)
    {
        std::function<void(List)> set = [this](List list) { setList(std::move(list)); };
        List previous = value();
        writes_->begin();
        QCoro::Task<void> write = persistOptimistically<List>(
            writes_, std::move(previous), std::move(next), std::move(set), std::move(persist));
        return trackWrite(writes_, std::move(write));
    }

    /// The number of writes still in flight.
    [[nodiscard]] int pendingWrites() const { return writes_->pending(); }
    /// How many read-backs this notifier has started.
    [[nodiscard]] int readBacks() const { return readBacks_; }

protected:
    using Loader = std::function<QCoro::Task<List>()>;

    /// `settled`: the build step of a list watched by `query`. Loads it once,
    /// then watches it; notifications go through the tracker, and the one-shot
    /// run becomes the read-back.
    QCoro::Task<List> settled(Query<T> query)
    {
        const std::uint64_t generation = ++writes_->generation;
        loader_ = [query] { return query.get(); };
        subscription_.cancel();
        QCoro::Task<List> first = query.get();
        List list = co_await std::move(first);
        // The element may have gone during the load: nothing to watch for.
        if (!writes_->alive || writes_->generation != generation || !this->mounted()) {
            co_return list;
        }
        subscription_ = query.watch(
            [this, generation](List next) {
                if (writes_->generation == generation && writes_->admit()) {
                    setList(std::move(next));
                }
            },
            [this, generation](std::exception_ptr error) {
                if (writes_->generation == generation && this->mounted()) {
                    this->setState(AsyncValue<List>::error(std::move(error), this->state().value()));
                }
            });
        this->ref().onDispose(disposer());
        co_return list;
    }

private:
    std::function<void()> disposer()
    {
        return [writes = writes_, this] {
            if (writes->alive) {
                ++writes->generation;
                subscription_.cancel();
            }
        };
    }

    void reread()
    {
        if (!loader_ || !this->mounted()) {
            return;
        }
        std::function<void(List)> set = [this](List list) { setList(std::move(list)); };
        Loader load = loader_;
        ++readBacks_;
        (void)rereadList<List>(writes_, writes_->generation, std::move(load), std::move(set));
    }

    std::shared_ptr<OptimisticWrites> writes_ = std::make_shared<OptimisticWrites>();
    Loader loader_;
    QuerySubscription subscription_;
    int readBacks_ = 0;
};

} // namespace tovrin
