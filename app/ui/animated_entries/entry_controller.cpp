/*
 * Moves one value between 0 and 1 and keeps a status beside it. Both directions go through runTo,
 * which starts from the current value; the animation's signals then feed setValue and setStatus,
 * which emit only when something differs.
 */
#include "ui/animated_entries/entry_controller.h"

#include <cmath>

namespace tovrin {

EntryController::EntryController(double value, QObject *parent)
    : QObject(parent)
    , value_(value)
    , status_(value >= 1 ? Status::completed : Status::dismissed)
{
    connect(&run_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setValue(v.toDouble()); });
    connect(&run_, &QAbstractAnimation::finished, this, [this] {
        setValue(run_.endValue().toDouble());
        setStatus(value_ >= 1 ? Status::completed : Status::dismissed);
    });
}

void EntryController::forward()
{
    runTo(1);
}

void EntryController::reverse()
{
    runTo(0);
}

void EntryController::runTo(double target)
{
    run_.stop();
    // Only the distance left is timed: with a duration of 200, going from 0.25 to 1 takes 150 ms.
    // At 0 ms the value jumps to the target and no forward or reverse status is emitted.
    const int ms = static_cast<int>(std::lround(duration_ * std::abs(target - value_)));
    if (ms <= 0) {
        setValue(target);
        setStatus(target >= 1 ? Status::completed : Status::dismissed);
        return;
    }
    setStatus(target > value_ ? Status::forward : Status::reverse);
    run_.setStartValue(value_);
    run_.setEndValue(target);
    run_.setDuration(ms);
    run_.start();
}

void EntryController::setValue(double value)
{
    if (value == value_) {
        return;
    }
    value_ = value;
    emit valueChanged();
}

void EntryController::setStatus(Status status)
{
    if (status == status_) {
        return;
    }
    status_ = status;
    emit statusChanged(status);
}

} // namespace tovrin
