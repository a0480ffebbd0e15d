#pragma once

#include "enum/enum_table.h"

#include <QObject>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

class ScopeFollower;

/// The values of a ViewScope that a reader can depend on one by one.
enum class ViewScopeAspect { size, isMobile, windowControls };

template <> struct EnumInfo<ViewScopeAspect> {
    using E = ViewScopeAspect;
    static constexpr std::string_view typeName = "ViewScopeAspect";
    static constexpr std::array table{
        TOVRIN_MEMBER(size),
        TOVRIN_MEMBER(isMobile),
        TOVRIN_MEMBER(windowControls),
    };
};
static_assert(enumTableInOrder<ViewScopeAspect>());

/// The room the window's own title-bar controls take at its top-left
/// corner: 78 x 32 off the mobile layout from major version 11 on, else
/// nothing. This platform's system services report major version 0: its
/// window manager draws the title bar outside the content.
[[nodiscard]] QSizeF windowControlsFor(bool isMobile, int osMajorVersion);

/// @brief What an item reads of the view: `ViewScope.size`, `.isMobile`
/// and `.windowControls`, each with its own change signal, so a binding on
/// one is not re-run when another changes. Without a scope above, the
/// desktop layout and zero sizes (and one warning: a missing scope is a
/// fault of the caller).
class ViewScopeAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QSizeF size READ size NOTIFY sizeChanged)
    Q_PROPERTY(bool isMobile READ isMobile NOTIFY isMobileChanged)
    Q_PROPERTY(QSizeF windowControls READ windowControls NOTIFY windowControlsChanged)

public:
    explicit ViewScopeAttached(QObject *attachee);

    [[nodiscard]] QSizeF size() const { return size_; }
    [[nodiscard]] bool isMobile() const { return isMobile_; }
    [[nodiscard]] QSizeF windowControls() const { return windowControls_; }

    /// The layout flag of an item's scope, read without depending on it.
    Q_INVOKABLE static bool isMobileView(QQuickItem *item);

signals:
    void sizeChanged();
    void isMobileChanged();
    void windowControlsChanged();

private:
    void update();

    QQuickItem *item_ = nullptr;
    ScopeFollower *follower_ = nullptr;
    QSizeF size_;
    bool isMobile_ = false;
    QSizeF windowControls_;
};

/// @brief Publishes the view's size, the layout flag and the window
/// controls' room to everything below it; the application root places one.
/// `windowControls` follows `isMobile` and `osMajorVersion`.
class ViewScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(tovrin::ViewScopeAttached)
    Q_PROPERTY(QSizeF size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(bool isMobile READ isMobile WRITE setIsMobile NOTIFY isMobileChanged)
    Q_PROPERTY(int osMajorVersion READ osMajorVersion WRITE setOsMajorVersion NOTIFY windowControlsChanged)
    Q_PROPERTY(QSizeF windowControls READ windowControls NOTIFY windowControlsChanged)

public:
    explicit ViewScope(QQuickItem *parent = nullptr);

    [[nodiscard]] QSizeF size() const { return size_; }
    void setSize(QSizeF size);
    [[nodiscard]] bool isMobile() const { return isMobile_; }
    void setIsMobile(bool isMobile);
    [[nodiscard]] int osMajorVersion() const { return osMajorVersion_; }
    void setOsMajorVersion(int version);
    [[nodiscard]] QSizeF windowControls() const { return windowControlsFor(isMobile_, osMajorVersion_); }

    /// The nearest scope above the item, or null (without a warning).
    [[nodiscard]] static ViewScope *of(const QQuickItem *item);
    /// The item's layout flag. With `listen`, the item's reader is made (if
    /// it is not yet) and follows the flag alone: connect to its
    /// isMobileChanged through readerOf. Without, a plain read.
    [[nodiscard]] static bool isMobileOf(QQuickItem *item, bool listen = true);
    [[nodiscard]] static QSizeF windowControlsOf(QQuickItem *item);
    /// The item's reader, made on first request.
    [[nodiscard]] static ViewScopeAttached *readerOf(QQuickItem *item);

    static ViewScopeAttached *qmlAttachedProperties(QObject *object);

signals:
    void sizeChanged();
    void isMobileChanged();
    void windowControlsChanged();
    /// Any of the three values changed.
    void changed(tovrin::ViewScopeAspect aspect);

private:
    QSizeF size_;
    bool isMobile_ = false;
    int osMajorVersion_ = 0;
};

} // namespace tovrin
