#pragma once

// Which scroll views get the kit's scroll bar. Qt has no scroll behaviour
// that reaches every Flickable, so a view asks for its bar
// (`ScrollBehavior.bar: true`) and the nearest behaviour scope decides.

#include "ui/scroll/common_scroll_bar.h"

#include <QMarginsF>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

/// @brief The application's scroll behaviour (placed at the root): vertical
/// views get the kit's bar on desktop platforms only.
class BaseScrollBehavior : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    /// The insets given to the bar's track.
    Q_PROPERTY(QMarginsF insets READ insets WRITE setInsets NOTIFY insetsChanged)
    /// Whether the platform is a touch platform (Android, iOS, Fuchsia);
    /// never on this one unless a test says so.
    Q_PROPERTY(bool touchPlatform READ touchPlatform WRITE setTouchPlatform NOTIFY touchPlatformChanged)

public:
    using QQuickItem::QQuickItem;

    [[nodiscard]] QMarginsF insets() const { return insets_; }
    void setInsets(QMarginsF insets);
    [[nodiscard]] bool touchPlatform() const { return touchPlatform_; }
    void setTouchPlatform(bool touch);
    /// Whether a vertical view under this behaviour gets a bar.
    [[nodiscard]] virtual bool showsBar() const { return !touchPlatform_; }

    /// The nearest behaviour above the item, or null.
    [[nodiscard]] static BaseScrollBehavior *of(const QQuickItem *item);

signals:
    void insetsChanged();
    void touchPlatformChanged();

private:
    QMarginsF insets_;
    bool touchPlatform_ = false;
};

/// @brief Shows the bar on every platform (sheets use it for their bodies).
class ShowBarScrollBehavior : public tovrin::BaseScrollBehavior {
    Q_OBJECT
    QML_ELEMENT

public:
    using BaseScrollBehavior::BaseScrollBehavior;
    [[nodiscard]] bool showsBar() const override { return true; }
};

/// @brief `ScrollBehavior.bar: true` on a Flickable asks for the kit's bar;
/// it gets one when it scrolls vertically and the behaviour shows bars
/// (without a behaviour scope, as the base one: desktop shows them).
class ScrollBehaviorAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool bar READ bar WRITE setBar NOTIFY barChanged)
    Q_PROPERTY(tovrin::CommonScrollBar *scrollBar READ scrollBar NOTIFY scrollBarChanged)

public:
    explicit ScrollBehaviorAttached(QObject *attachee);
    [[nodiscard]] bool bar() const { return bar_; }
    void setBar(bool bar);
    [[nodiscard]] CommonScrollBar *scrollBar() const { return scrollBar_; }

signals:
    void barChanged();
    void scrollBarChanged();

private:
    void sync();

    QPointer<QQuickItem> view_;
    bool bar_ = false;
    QPointer<CommonScrollBar> scrollBar_;
};

/// @brief The attaching type of `ScrollBehavior.bar`.
class ScrollBehavior : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("only attached: ScrollBehavior.bar")
    QML_ATTACHED(tovrin::ScrollBehaviorAttached)

public:
    using QObject::QObject;
    static ScrollBehaviorAttached *qmlAttachedProperties(QObject *object);
    /// Whether the view scrolls vertically (a horizontal list gets no bar).
    [[nodiscard]] static bool isVertical(const QQuickItem *view);
};

} // namespace tovrin
