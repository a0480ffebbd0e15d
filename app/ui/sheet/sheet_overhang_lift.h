#pragma once

// Keeps content that hangs at a sheet's bottom edge (a footer) on screen
// while the sheet is dragged out below its lower detent.

#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

class ScopeFollower;

/// @brief Raises itself by the lift of the nearest SheetOverhangScope's
/// notifier (0 without one), as a transform that moves painting and hit
/// tests alike. It follows the notifier's changes and moves to another
/// notifier when the scope holds one.
class SheetOverhangLift : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double lift READ lift NOTIFY liftChanged)

public:
    explicit SheetOverhangLift(QQuickItem *parent = nullptr);
    ~SheetOverhangLift() override;
    SheetOverhangLift(const SheetOverhangLift &) = delete;
    SheetOverhangLift &operator=(const SheetOverhangLift &) = delete;

    [[nodiscard]] double lift() const { return lift_; }

signals:
    void liftChanged();

private slots:
    void syncLift();

private:
    class Raise;

    void follow(QObject *overhang);

    ScopeFollower *scope_ = nullptr;
    QPointer<QObject> overhang_;
    QMetaObject::Connection liftConnection_;
    Raise *raise_ = nullptr;
    double lift_ = 0;
};

} // namespace tovrin
