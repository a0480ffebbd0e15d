#pragma once

#include <QObject>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

/// @brief The run of one list entry: 0 hidden, 1 shown. A run forward or
/// back moves at the pace of a full run over the set duration, so a run
/// reversed halfway takes half the time back.
class EntryController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the entries that run it")
    Q_PROPERTY(double value READ value NOTIFY valueChanged)

public:
    enum class Status { dismissed, forward, reverse, completed };

    explicit EntryController(double value, QObject *parent = nullptr);

    [[nodiscard]] double value() const { return value_; }
    [[nodiscard]] Status status() const { return status_; }
    [[nodiscard]] bool isAnimating() const { return status_ == Status::forward || status_ == Status::reverse; }
    [[nodiscard]] int duration() const { return duration_; }
    void setDuration(int milliseconds) { duration_ = milliseconds; }
    /// Runs towards 1.
    void forward();
    /// Runs towards 0.
    void reverse();

signals:
    void valueChanged();
    void statusChanged(tovrin::EntryController::Status status);

private:
    void runTo(double target);
    void setValue(double value);
    void setStatus(Status status);

    QVariantAnimation run_;
    double value_;
    Status status_;
    int duration_ = 0;
};

} // namespace tovrin
