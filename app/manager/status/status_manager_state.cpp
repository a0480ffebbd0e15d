/*
 * Messages wait in waiting_ and become cards at the front of entries_, which the model exposes row
 * by row. A new message is merged or queued, then processQueue() brings up as many as the layout's
 * limit allows. When a card's handle in timers_ fires, the card is hidden, a handle in removals_
 * takes over, and the row goes last. hideMessage() only frees a place; the queue moves on through
 * processQueue(). While dragged_ is set, neither card timers nor the queue run.
 */
#include "manager/status/status_manager_state.h"

#include "base/common_print.h"
#include "base/snowflake.h"

#include <utility>

namespace tovrin {

StatusManagerState::StatusManagerState(std::shared_ptr<OneShotTimers> timers, QObject *parent)
    : QAbstractListModel(parent)
    , timerSource_(std::move(timers))
{
}

StatusManagerState::~StatusManagerState()
{
    // Dropping a handle cancels its timer. The callbacks hold this, so none may fire into an
    // object being torn down.
    timers_.clear();
    removals_.clear();
    waiting_.clear();
}

std::chrono::milliseconds StatusManagerState::resolveDuration(MessageLevel level, bool hasAction)
{
    using std::chrono::seconds;
    std::chrono::milliseconds duration = seconds(3);
    switch (level) {
    case MessageLevel::info:
    case MessageLevel::success:
        duration = seconds(3);
        break;
    case MessageLevel::warning:
        duration = seconds(5);
        break;
    case MessageLevel::error:
        duration = seconds(6);
        break;
    }
    // An action only lengthens the time: a warning goes from 5 s to 6 s, while an error keeps its
    // 6 s.
    if (hasAction && duration < seconds(6)) {
        duration = seconds(6);
    }
    return duration;
}

void StatusManagerState::setMobileLayout(bool mobile)
{
    if (mobileLayout_ == mobile) {
        return;
    }
    mobileLayout_ = mobile;
    emit mobileLayoutChanged();
    // Leaving the mobile layout raises the limit from 2 to 4, so waiting messages may come up
    // right away.
    processQueue();
}

void StatusManagerState::message(const QString &text, std::optional<MessageActionState> action, MessageLevel level)
{
    if (text.isEmpty()) {
        return;
    }
    CommonMessage message;
    message.id = uuidV4();
    message.text = text;
    message.level = level;
    message.duration = resolveDuration(level, action.has_value());
    if (action) {
        message.actionState
            = MessageAction{action->label, std::make_shared<const std::function<void()>>(std::move(action->onPressed))};
    }
    commonPrint.log(QStringLiteral("message: ") + text);
    // Merging comes before queueing, so a repeated message takes no place in the buffer, though it
    // is still logged.
    if (mergeMessage(message)) {
        return;
    }
    waiting_.append(message);
    trimBuffer();
    processQueue();
}

void StatusManagerState::withdraw(const QString &text, MessageLevel level)
{
    CommonMessage withdrawn;
    withdrawn.text = text;
    withdrawn.level = level;
    waiting_.removeIf([&](const CommonMessage &waiting) { return isSameMessage(waiting, withdrawn); });
    // The ids are collected first because hideMessage() replaces entries_, which would invalidate
    // a loop over it.
    QStringList shown;
    for (const MessageEntry &entry : entries_) {
        if (entry.visible && isSameMessage(entry.message, withdrawn)) {
            shown.append(entry.message.id);
        }
    }
    for (const QString &id : shown) {
        hideMessage(id);
    }
    if (!shown.isEmpty()) {
        processQueue();
    }
}

bool StatusManagerState::isSameMessage(const CommonMessage &a, const CommonMessage &b)
{
    return a.text == b.text && a.level == b.level;
}

// Looks for an equal message on screen, then among the waiting ones; true means the caller must
// not queue its copy. A card in its exit does not count, so the same text can come up again as a
// new card.
bool StatusManagerState::mergeMessage(const CommonMessage &message)
{
    for (int row = 0; row < entries_.size(); ++row) {
        const MessageEntry &entry = entries_.at(row);
        if (entry.visible && isSameMessage(entry.message, message)) {
            MessageEntry merged = entry;
            merged.message = message;
            // The new action and duration replace the old ones, but the id stays, because timers_
            // and dragged_ refer to the card by it.
            merged.message.id = entry.message.id;
            replaceEntry(row, merged);
            startTimer(merged.message);
            return true;
        }
    }
    for (const CommonMessage &waiting : waiting_) {
        // The waiting message keeps its place and content; the new one is dropped along with its
        // action.
        if (isSameMessage(waiting, message)) {
            return true;
        }
    }
    return false;
}

// Drops the oldest message but spares errors while anything else waits. If the 9 waiting start
// with error, info, index 1 goes; if all 9 are errors, drop stays 0 and the oldest error goes.
void StatusManagerState::trimBuffer()
{
    while (waiting_.size() > maxWaiting) {
        qsizetype drop = 0;
        for (qsizetype i = 0; i < waiting_.size(); ++i) {
            if (waiting_.at(i).level != MessageLevel::error) {
                drop = i;
                break;
            }
        }
        waiting_.removeAt(drop);
    }
}

// Cards in their exit are still rows but take no place, so a new card can come in while an old one
// plays out.
int StatusManagerState::visibleCount() const
{
    int count = 0;
    for (const MessageEntry &entry : entries_) {
        count += entry.visible ? 1 : 0;
    }
    return count;
}

int StatusManagerState::indexOf(const QString &id) const
{
    for (int row = 0; row < entries_.size(); ++row) {
        if (entries_.at(row).message.id == id) {
            return row;
        }
    }
    return -1;
}

// Moves waiting messages to cards until the limit is reached. On a full screen only an error gets
// further, by hiding the oldest visible card that is not an error. With 4 visible info cards, and
// info then error waiting, the error overtakes the waiting info, the card in row 3 is hidden, and
// the next round finds no error and stops.
void StatusManagerState::processQueue()
{
    if (dragged_) {
        return;
    }
    while (!waiting_.isEmpty()) {
        const int limit = mobileLayout_ ? maxVisibleMobile : maxVisible;
        CommonMessage taken;
        if (visibleCount() < limit) {
            taken = waiting_.takeFirst();
        } else {
            qsizetype error = -1;
            for (qsizetype i = 0; i < waiting_.size(); ++i) {
                if (waiting_.at(i).level == MessageLevel::error) {
                    error = i;
                    break;
                }
            }
            if (error < 0) {
                return;
            }
            // The list is newest first: the oldest card that is not an error is the last such.
            int oldest = -1;
            for (int row = int(entries_.size()) - 1; row >= 0; --row) {
                const MessageEntry &entry = entries_.at(row);
                if (entry.visible && entry.message.level != MessageLevel::error) {
                    oldest = row;
                    break;
                }
            }
            // The visible cards are all errors, so the waiting error stays queued until a place is
            // free.
            if (oldest < 0) {
                return;
            }
            hideMessage(entries_.at(oldest).message.id);
            taken = waiting_.takeAt(error);
        }
        beginInsertRows({}, 0, 0);
        // The list is copied, changed and swapped in, so a copy taken earlier by a reader stays as
        // it was.
        QList<MessageEntry> next = entries_;
        next.prepend(MessageEntry{taken, true, false});
        entries_ = std::move(next);
        endInsertRows();
        startTimer(taken);
    }
}

void StatusManagerState::startTimer(const CommonMessage &message)
{
    timers_.remove(message.id);
    if (dragged_) {
        return;
    }
    const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(message.duration);
    timers_.insert(message.id, timerSource_->start(duration, [this, id = message.id] {
        // The timer is released after its own call has returned, not inside it.
        QMetaObject::invokeMethod(
            this, [expired = timers_.take(id)] { (void)expired; }, Qt::QueuedConnection);
        // The handle has already left timers_, so the removal inside hideMessage() finds nothing
        // and cannot destroy the timer during its own call.
        hideMessage(id);
        processQueue();
    }));
}

void StatusManagerState::hideMessage(const QString &messageId, bool swiped)
{
    // A copy: the caller's text may live in the list this replaces.
    const QString id = messageId;
    timers_.remove(id);
    const int row = indexOf(id);
    if (row < 0 || !entries_.at(row).visible) {
        return;
    }
    MessageEntry hidden = entries_.at(row);
    hidden.visible = false;
    hidden.swiped = swiped;
    replaceEntry(row, hidden);
    removals_.insert(id, timerSource_->start(removalGrace, [this, id] {
        // Released after its own call has returned, as above.
        QMetaObject::invokeMethod(
            this, [expired = removals_.take(id)] { (void)expired; }, Qt::QueuedConnection);
        removeMessage(id);
    }));
}

void StatusManagerState::removeMessage(const QString &id)
{
    // Both the view and the removal timer may ask for this; whichever comes second finds no row.
    const int row = indexOf(id);
    if (row < 0) {
        return;
    }
    // (The removal timer's own call has taken its handle already.)
    removals_.remove(id);
    beginRemoveRows({}, row, row);
    QList<MessageEntry> next = entries_;
    next.removeAt(row);
    entries_ = std::move(next);
    endRemoveRows();
}

void StatusManagerState::cancelMessage(const QString &id, bool swiped)
{
    // The drag has to end first, or resumeTimers() and processQueue() below would do nothing.
    if (dragged_ == id) {
        dragged_.reset();
    }
    waiting_.removeIf([&id](const CommonMessage &message) { return message.id == id; });
    hideMessage(id, swiped);
    resumeTimers();
    processQueue();
}

void StatusManagerState::setDragging(const QString &id, bool dragging)
{
    if (dragging) {
        if (dragged_ == id) {
            return;
        }
        dragged_ = id;
        // The handles are dropped, not paused, so the elapsed time is forgotten: a warning held
        // after 4 of its 5 s gets another 5 s when the drag ends.
        timers_.clear();
        return;
    }
    if (dragged_ != id) {
        return;
    }
    dragged_.reset();
    resumeTimers();
    processQueue();
}

void StatusManagerState::resumeTimers()
{
    for (const MessageEntry &entry : entries_) {
        // Cards that still have a timer are left alone, so cancelling one card does not lengthen
        // the time of the others.
        if (entry.visible && !timers_.contains(entry.message.id)) {
            startTimer(entry.message);
        }
    }
}

void StatusManagerState::triggerAction(const QString &id)
{
    const int row = indexOf(id);
    if (row < 0) {
        return;
    }
    // Copied before the cancel, which replaces the list this entry lives in. The action runs last,
    // so anything it posts finds the card already hidden.
    const std::optional<MessageAction> action = entries_.at(row).message.actionState;
    cancelMessage(id);
    if (action && action->action && *action->action) {
        (*action->action)();
    }
}

void StatusManagerState::replaceEntry(int row, MessageEntry entry)
{
    QList<MessageEntry> next = entries_;
    next[row] = std::move(entry);
    entries_ = std::move(next);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

int StatusManagerState::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant StatusManagerState::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= entries_.size()) {
        return {};
    }
    const MessageEntry &entry = entries_.at(index.row());
    switch (role) {
    case IdRole:
        return entry.message.id;
    case TextRole:
    case Qt::DisplayRole:
        return entry.message.text;
    case LevelRole:
        return static_cast<int>(entry.message.level);
    case ActionLabelRole:
        return entry.message.actionState ? entry.message.actionState->label : QString();
    case HasActionRole:
        return entry.message.actionState.has_value();
    case ShownRole:
        return entry.visible;
    case SwipedRole:
        return entry.swiped;
    default:
        return {};
    }
}

QHash<int, QByteArray> StatusManagerState::roleNames() const
{
    return {
        {IdRole, "messageId"},
        {TextRole, "text"},
        {LevelRole, "level"},
        {ActionLabelRole, "actionLabel"},
        {HasActionRole, "hasAction"},
        {ShownRole, "shown"},
        {SwipedRole, "swiped"},
    };
}

} // namespace tovrin
