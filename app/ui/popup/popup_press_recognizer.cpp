/*
 * Holds a press back until it belongs to the popup box, then relays its moves and its end.
 * addPointer() starts the tracking, and press() is the one way to acceptance, reached from the
 * delay clock, from a start without delay or from an early release. A set down_ means a pointer is
 * tracked, and reset() ends both tracking and acceptance.
 */
#include "ui/popup/popup_press_recognizer.h"

#include <QAbstractAnimation>
#include <QLineF>

#include <functional>
#include <optional>
#include <utility>

namespace tovrin {

namespace {

/// @brief The press delay on Qt's animation clock, counted from its first
/// tick: the clock that restarts after an idle spell jumps by that spell
/// in its first tick, which must not count as waiting.
class PopupPressDelayClock : public QAbstractAnimation {
public:
    PopupPressDelayClock(std::function<void()> fired, QObject *parent)
        : QAbstractAnimation(parent)
        , fired_(std::move(fired))
    {
        // Starting and stopping both forget the first tick, so each wait is counted anew.
        connect(this, &QAbstractAnimation::stateChanged, this, [this] { first_.reset(); });
    }
    void setMs(int ms) { ms_ = ms; }
    // Endless: the clock runs until it is stopped.
    [[nodiscard]] int duration() const override { return -1; }

protected:
    void updateCurrentTime(int ms) override
    {
        if (ms == 0) {
            return;
        }
        if (!first_) {
            first_ = ms;
        } else if (ms - *first_ >= ms_) {
            stop();
            fired_();
        }
    }

private:
    std::function<void()> fired_;
    int ms_ = 0;
    std::optional<int> first_;
};

} // namespace

double popupPressSlop(bool mouse)
{
    return mouse ? 1.0 : 18.0;
}

bool popupPressMoved(const PopupPointer &from, const PopupPointer &to)
{
    return QLineF(from.globalPosition, to.globalPosition).length() >= popupPressSlop(from.mouse);
}

PopupPressRecognizer::PopupPressRecognizer(QObject *parent)
    : QObject(parent)
    , delay_(new PopupPressDelayClock([this] { press(); }, this))
{
}

PopupPressRecognizer::~PopupPressRecognizer()
{
    delay_->stop();
}

bool PopupPressRecognizer::addPointer(const PopupPointer &down)
{
    if (down_ || !callbacks_.canOpen || !callbacks_.canOpen()) {
        return false;
    }
    down_ = down;
    accepted_ = false;
    if (delayMs_ > 0) {
        static_cast<PopupPressDelayClock *>(delay_)->setMs(delayMs_);
        delay_->start();
    } else {
        press();
    }
    return true;
}

bool PopupPressRecognizer::isTracked(const QPointingDevice *device, int id) const
{
    return down_ && down_->device == device && down_->id == id;
}

void PopupPressRecognizer::press()
{
    delay_->stop();
    // A second call does nothing, so handleUp() can call this whether or not the delay has already
    // accepted the press.
    if (!down_ || accepted_) {
        return;
    }
    accepted_ = true;
    emit acceptedChanged();
    if (callbacks_.press) {
        callbacks_.press(*down_);
    }
}

void PopupPressRecognizer::handleMove(const PopupPointer &point)
{
    if (!down_) {
        return;
    }
    if (accepted_) {
        if (callbacks_.move) {
            callbacks_.move(point);
        }
    } else if (popupPressMoved(*down_, point)) {
        // The press travelled before it was ours: whatever scrolls wins.
        reset();
    }
}

void PopupPressRecognizer::handleUp(const PopupPointer &point)
{
    if (!down_) {
        return;
    }
    // A tap shorter than the delay is still the box's.
    press();
    if (callbacks_.up) {
        callbacks_.up(point);
    }
    reset();
}

void PopupPressRecognizer::handleCancel()
{
    if (!down_) {
        return;
    }
    // reset() clears the flag, so it is remembered first: only a press that was announced is
    // cancelled.
    const bool wasAccepted = accepted_;
    reset();
    if (wasAccepted && callbacks_.cancel) {
        callbacks_.cancel();
    }
}

void PopupPressRecognizer::reset()
{
    delay_->stop();
    down_.reset();
    if (accepted_) {
        accepted_ = false;
        emit acceptedChanged();
    }
}

} // namespace tovrin
