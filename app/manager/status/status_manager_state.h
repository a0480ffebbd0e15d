#pragma once

#include "common/dialogs/status_message_sink.h"
#include "models/common_message.h"
#include "providers/route_inputs.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

namespace tovrin {

/// @brief One card of the status column: the message, whether it is shown
/// (a hidden card plays its exit before it is removed) and whether it leaves
/// by a swipe.
struct MessageEntry {
    CommonMessage message;
    bool visible = true;
    bool swiped = false;

    bool operator==(const MessageEntry &) const = default;
};

/// @brief The in-app notifications: a queue of waiting messages and the
/// cards on screen, newest first, as a list model the card column shows.
///
/// Equal messages (text and level) merge into one card; at most 4 cards are
/// shown (2 in the mobile layout) and at most 8 wait. An error never waits
/// behind cards that are not errors: it displaces the oldest of them. A
/// card leaves after its level's time, or when swiped away; holding a card
/// pauses every timer. No card stays for ever: each shown card has a timer
/// unless a drag holds them all. UI thread only.
class StatusManagerState : public QAbstractListModel, public StatusMessageSink {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell makes the one status manager")
    Q_PROPERTY(bool mobileLayout READ mobileLayout WRITE setMobileLayout NOTIFY mobileLayoutChanged)

public:
    static constexpr int maxWaiting = 8;
    static constexpr int maxVisibleMobile = 2;
    static constexpr int maxVisible = 4;
    /// A hidden card leaves the list at the latest this long after it was
    /// hidden: its exit plays in 300 ms, and a view that never plays it (a
    /// window that draws no frame, no view at all) must not keep it for ever.
    static constexpr std::chrono::milliseconds removalGrace{1000};

    enum Role {
        IdRole = Qt::UserRole + 1,
        TextRole,
        LevelRole,
        ActionLabelRole,
        HasActionRole,
        ShownRole,
        SwipedRole,
    };
    Q_ENUM(Role)

    explicit StatusManagerState(std::shared_ptr<OneShotTimers> timers = qtOneShotTimers(), QObject *parent = nullptr);
    /// Cancels every timer and empties the queue.
    ~StatusManagerState() override;
    StatusManagerState(const StatusManagerState &) = delete;
    StatusManagerState &operator=(const StatusManagerState &) = delete;

    void message(const QString &text, std::optional<MessageActionState> action, MessageLevel level) override;
    void withdraw(const QString &text, MessageLevel level) override;

    /// 3 s for info and success, 5 s for warning, 6 s for error; at least
    /// 6 s with an action.
    [[nodiscard]] static std::chrono::milliseconds resolveDuration(MessageLevel level, bool hasAction);

    [[nodiscard]] bool mobileLayout() const { return mobileLayout_; }
    void setMobileLayout(bool mobile);

    /// The cards, newest first; every change publishes a new list.
    [[nodiscard]] const QList<MessageEntry> &entries() const { return entries_; }
    /// The waiting messages, oldest first.
    [[nodiscard]] const QList<CommonMessage> &waiting() const { return waiting_; }
    [[nodiscard]] const std::optional<QString> &dragged() const { return dragged_; }
    [[nodiscard]] bool hasTimer(const QString &id) const { return timers_.contains(id); }
    /// Whether a hidden card waits for its removal.
    [[nodiscard]] bool hasRemoval(const QString &id) const { return removals_.contains(id); }

    /// Starts the card's exit; it is removed when the exit has played, or
    /// after `removalGrace` when no view reports that.
    Q_INVOKABLE void hideMessage(const QString &id, bool swiped = false);
    /// Called when a hidden card's exit has played.
    Q_INVOKABLE void removeMessage(const QString &id);
    /// The card (or waiting message) goes at once; the others go on.
    Q_INVOKABLE void cancelMessage(const QString &id, bool swiped = false);
    /// A drag on a card holds every card until it ends.
    Q_INVOKABLE void setDragging(const QString &id, bool dragging);
    /// Cancels the card, then runs its action.
    Q_INVOKABLE void triggerAction(const QString &id);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

signals:
    void mobileLayoutChanged();

private:
    [[nodiscard]] static bool isSameMessage(const CommonMessage &a, const CommonMessage &b);
    [[nodiscard]] bool mergeMessage(const CommonMessage &message);
    void trimBuffer();
    void processQueue();
    void startTimer(const CommonMessage &message);
    void resumeTimers();
    [[nodiscard]] int indexOf(const QString &id) const;
    [[nodiscard]] int visibleCount() const;
    /// Publishes a new list with the entry at `row` replaced.
    void replaceEntry(int row, MessageEntry entry);

    std::shared_ptr<OneShotTimers> timerSource_;
    QList<MessageEntry> entries_;
    QList<CommonMessage> waiting_;
    QHash<QString, std::shared_ptr<void>> timers_;
    /// The hidden cards' removal timers; a drag does not hold them.
    QHash<QString, std::shared_ptr<void>> removals_;
    std::optional<QString> dragged_;
    bool mobileLayout_ = false;
};

} // namespace tovrin
