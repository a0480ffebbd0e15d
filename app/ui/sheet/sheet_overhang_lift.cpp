/*
 * Moves an item up by a `lift` value that it reads from another object by property name. A
 * ScopeFollower supplies the enclosing scope, whose overhang goes to `follow`, which rewires the
 * change connection and then calls `syncLift`. That slot copies the value into `lift_`, which the
 * transform reads back when its matrix is applied.
 */
#include "ui/sheet/sheet_overhang_lift.h"

#include "ui/scope/scope_follower.h"
#include "ui/view/sheet_provider.h"

#include <QMatrix4x4>
#include <QMetaProperty>
#include <QQuickTransform>

namespace tovrin {

/// @brief The translation by (0, −lift).
class SheetOverhangLift::Raise : public QQuickTransform {
public:
    explicit Raise(SheetOverhangLift *lift)
        : QQuickTransform(lift)
        , lift_(lift)
    {
    }
    void applyTo(QMatrix4x4 *matrix) const override { matrix->translate(0, float(-lift_->lift())); }
    void changed() { update(); }

private:
    SheetOverhangLift *lift_;
};

SheetOverhangLift::SheetOverhangLift(QQuickItem *parent)
    : QQuickItem(parent)
    , raise_(new Raise(this))
{
    raise_->appendToItem(this);
    scope_ = new ScopeFollower(
        this, isSheetOverhangScope,
        [this](QQuickItem *scope) -> QList<QMetaObject::Connection> {
            if (scope == nullptr) {
                return {};
            }
            auto *overhang = static_cast<SheetOverhangScope *>(scope);
            return {connect(overhang, &SheetOverhangScope::overhangChanged, this,
                [this, overhang] { follow(overhang->overhang()); })};
        },
        [this] {
            // `scope_` is still null if the follower calls back from inside its own constructor,
            // before the assignment has happened.
            auto *scope = static_cast<SheetOverhangScope *>(scope_ != nullptr ? scope_->scope() : nullptr);
            follow(scope != nullptr ? scope->overhang() : nullptr);
        },
        this);
}

SheetOverhangLift::~SheetOverhangLift()
{
    disconnect(liftConnection_);
}

void SheetOverhangLift::follow(QObject *overhang)
{
    if (overhang != overhang_) {
        // The old connection goes first, so a notifier that was left behind can no longer trigger
        // `syncLift`.
        disconnect(liftConnection_);
        overhang_ = overhang;
        if (overhang_ != nullptr) {
            const QMetaObject *meta = overhang_->metaObject();
            const QMetaProperty property = meta->property(meta->indexOfProperty("lift"));
            // An object without a `lift` property yields an invalid QMetaProperty, which has no
            // notify signal; `syncLift` then reads 0.
            if (property.hasNotifySignal()) {
                // Connecting by QMetaMethod needs a method known to the meta-object, so `syncLift`
                // must stay a declared slot with this exact signature.
                liftConnection_ = connect(overhang_, property.notifySignal(), this,
                    metaObject()->method(metaObject()->indexOfSlot("syncLift()")));
            }
        }
    }
    syncLift();
}

void SheetOverhangLift::syncLift()
{
    const double lift = overhang_ != nullptr ? overhang_->property("lift").toDouble() : 0;
    if (lift != lift_) {
        lift_ = lift;
        raise_->changed();
        emit liftChanged();
    }
}

} // namespace tovrin
