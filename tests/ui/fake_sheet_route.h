#pragma once

// A route for a sheet's model without a window: its presentation is set by
// hand, and what the model asks of it is recorded.

#include "ui/sheet/sheet_model.h"

#include <QList>

namespace tovrin::test {

class FakePresentation : public AnimationValue {
    Q_OBJECT

public:
    using AnimationValue::AnimationValue;

    [[nodiscard]] double value() const override { return value_; }
    [[nodiscard]] AnimationStatus status() const override { return status_; }
    void set(double value, AnimationStatus status)
    {
        value_ = value;
        status_ = status;
        emit valueChanged();
        emit statusChanged();
    }

private:
    double value_ = 1;
    AnimationStatus status_ = AnimationStatus::completed;
};

class FakeSheetRoute : public SheetRoute {
public:
    [[nodiscard]] AnimationValue *presentation() const override { return &presentation_; }
    /// Sets the presentation, as the real route's drag does.
    void drag(double value) override
    {
        drags.append(value);
        presentation_.set(value, presentation_.status());
    }
    void restore(double velocity) override { restores.append(velocity); }
    /// Starts closing (status reverse), as the real route's close does.
    void close(double velocity) override
    {
        closes.append(velocity);
        presentation_.set(presentation_.value(), AnimationStatus::reverse);
    }

    mutable FakePresentation presentation_;
    QList<double> drags;
    QList<double> restores;
    QList<double> closes;
};

/// A sheet's model over a fake route, laid out once in a viewport (800 high
/// unless given) with its content unknown: detents 450 and 720.
class TestSheet : public QObject {
    Q_OBJECT
    Q_PROPERTY(tovrin::SheetModel *model READ model CONSTANT)

public:
    explicit TestSheet(QObject *parent = nullptr)
        : TestSheet(800, 0, parent)
    {
    }
    TestSheet(double viewHeight, double keyboard, QObject *parent = nullptr)
        : QObject(parent)
    {
        model_.beginLayout(viewHeight, keyboard);
        model_.endLayout();
    }

    [[nodiscard]] SheetModel *model() { return &model_; }
    /// Drags the sheet by `delta` from where it is and lets go without
    /// velocity: on a detent it rests there.
    void dragTo(double height)
    {
        model_.dragBy(height - model_.height());
        model_.dragEnd(0);
    }

    FakeSheetRoute route;

private:
    SheetModel model_{&route};
};

} // namespace tovrin::test
