/*
 * Turns the host's text messages into lifecycle states and fans them out to observers. The channel
 * handler parses a word with fromWord and passes a known state to report, which can also be called
 * directly. An observer's lifetime is tied to the handle from observe: the list holds only a weak
 * reference to it.
 */
#include "manager/app_lifecycle.h"

#include "base/common_print.h"

#include <array>
#include <utility>

namespace tovrin {

namespace {

constexpr std::array kAppLifecycleWords{
    std::pair{AppLifecycleState::resumed, "resumed"},
    std::pair{AppLifecycleState::inactive, "inactive"},
    std::pair{AppLifecycleState::hidden, "hidden"},
    std::pair{AppLifecycleState::paused, "paused"},
    std::pair{AppLifecycleState::detached, "detached"},
};

} // namespace

AppLifecycle::AppLifecycle(BinaryMessenger &messenger)
    : channel_(std::in_place, messenger, QStringLiteral("lifecycle"))
{
    // The handler captures this, so the destructor has to clear it; an unknown word is logged and
    // leaves the state unchanged.
    channel_->setMessageHandler([this](const QString &message) {
        if (const std::optional<AppLifecycleState> state = fromWord(message)) {
            report(*state);
        } else {
            commonPrint.log(QStringLiteral("Unknown lifecycle state: ") + message);
        }
    });
}

AppLifecycle::~AppLifecycle()
{
    // A default-constructed object has no channel to release.
    if (channel_) {
        channel_->setMessageHandler(nullptr);
    }
}

void AppLifecycle::report(AppLifecycleState state)
{
    // Recorded first, so an observer that asks for state() sees the new value.
    state_ = state;
    // An observer may add or drop observers: walk a copy of the live ones.
    std::erase_if(observers_, [](const Registration &entry) { return entry.handle.expired(); });
    const std::vector<Registration> observers = observers_;
    for (const Registration &entry : observers) {
        // Checked again because an earlier observer in this walk may have dropped this handle. One
        // added during the walk is not in the copy and waits for the next report.
        if (!entry.handle.expired()) {
            entry.observer(state);
        }
    }
}

std::shared_ptr<void> AppLifecycle::observe(Observer observer)
{
    // The number is never read; only the handle's lifetime matters. Once the last copy is gone,
    // the entry expires and the next report removes it.
    auto handle = std::make_shared<int>(0);
    observers_.push_back(Registration{handle, std::move(observer)});
    return handle;
}

std::optional<AppLifecycleState> AppLifecycle::fromWord(const QString &word)
{
    const QString prefix = QStringLiteral("AppLifecycleState.");
    if (!word.startsWith(prefix)) {
        return std::nullopt;
    }
    // For "AppLifecycleState.paused" the rest is "paused", compared whole and case-sensitively; a
    // bare "paused" was already turned away for lack of the prefix.
    const QStringView name = QStringView(word).mid(prefix.size());
    for (const auto &[state, text] : kAppLifecycleWords) {
        if (name == QLatin1String(text)) {
            return state;
        }
    }
    return std::nullopt;
}

} // namespace tovrin
