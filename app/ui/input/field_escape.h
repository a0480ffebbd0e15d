#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

/// @brief `FieldEscape.enabled` and `FieldEscape.clears` of a text field:
/// while the field has the keys on a page that nothing covers, Escape is
/// the field's. A field that `clears` and holds text empties it (and keeps
/// the keys; `cleared` follows); otherwise the field hands the keys to its
/// page. Either way the press goes no further: it is no back request.
///
/// In a dialog, a sheet or a popup, or under one, Escape passes on to what
/// closes it, so a cancelled form writes nothing.
class FieldEscapeAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(bool clears READ clears WRITE setClears NOTIFY changed)

public:
    explicit FieldEscapeAttached(QObject *attachee);

    [[nodiscard]] bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    [[nodiscard]] bool clears() const { return clears_; }
    void setClears(bool clears);

signals:
    void changed();
    /// Escape emptied the field (no edit signal reports it).
    void cleared();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// Whether the field took this Escape.
    bool take();

    QPointer<QQuickItem> field_;
    bool enabled_ = false;
    bool clears_ = false;
};

class FieldEscape : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("An attached behaviour of text fields")
    QML_ATTACHED(tovrin::FieldEscapeAttached)

public:
    static FieldEscapeAttached *qmlAttachedProperties(QObject *object);

    /// Whether the item stands on a page in front: every route around it is
    /// a page and the current one of its navigator (no dialog, sheet, popup
    /// or menu around it or above it). An item outside any route does.
    [[nodiscard]] static bool onPageInFront(const QQuickItem *item);
    /// Hands the keys from the field to the page it stands on (the window's
    /// content outside a page).
    static void leave(QQuickItem *field);
};

} // namespace tovrin
