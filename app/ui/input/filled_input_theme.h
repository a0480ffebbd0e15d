#pragma once

#include <QColor>
#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

class ScopeTracker;

/// @brief `FilledInputTheme.active`, `.radius`, `.fillColor` (invalid when
/// the field takes the raised surface tier), `.horizontalPadding` and
/// `.verticalPadding` of a text field: the nearest filled-input theme above.
class FilledInputThemeAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(double radius READ radius NOTIFY changed)
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY changed)
    Q_PROPERTY(double horizontalPadding READ horizontalPadding NOTIFY changed)
    Q_PROPERTY(double verticalPadding READ verticalPadding NOTIFY changed)

public:
    explicit FilledInputThemeAttached(QObject *attachee);
    [[nodiscard]] bool active() const;
    [[nodiscard]] double radius() const;
    [[nodiscard]] QColor fillColor() const;
    [[nodiscard]] double horizontalPadding() const;
    [[nodiscard]] double verticalPadding() const;

signals:
    void changed();

private:
    void follow();

    ScopeTracker *tracker_ = nullptr;
    QMetaObject::Connection scopeConnection_;
};

/// @brief Gives the text fields below it a filled, borderless look: the
/// fill (or the raised surface tier), no change on hover, a 2 px primary
/// ring inside the outline while focused (error colour on an error), and a
/// label that never floats.
class FilledInputTheme : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(tovrin::FilledInputThemeAttached)
    Q_PROPERTY(double borderRadius READ borderRadius WRITE setBorderRadius NOTIFY changed)
    Q_PROPERTY(double horizontalPadding READ horizontalPadding WRITE setHorizontalPadding NOTIFY changed)
    Q_PROPERTY(double verticalPadding READ verticalPadding WRITE setVerticalPadding NOTIFY changed)
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY changed)

public:
    explicit FilledInputTheme(QQuickItem *parent = nullptr);
    [[nodiscard]] double borderRadius() const { return borderRadius_; }
    void setBorderRadius(double radius);
    [[nodiscard]] double horizontalPadding() const { return horizontalPadding_; }
    void setHorizontalPadding(double padding);
    [[nodiscard]] double verticalPadding() const { return verticalPadding_; }
    void setVerticalPadding(double padding);
    [[nodiscard]] QColor fillColor() const { return fillColor_; }
    void setFillColor(const QColor &color);

    static FilledInputThemeAttached *qmlAttachedProperties(QObject *object);

signals:
    void changed();

private:
    double borderRadius_ = 16;
    double horizontalPadding_ = 12;
    double verticalPadding_ = 12;
    QColor fillColor_;
};

} // namespace tovrin
