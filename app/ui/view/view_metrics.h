#pragma once

#include <QMarginsF>
#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

class ScopeFollower;

/// The view's paddings for a subtree, in logical pixels: `viewPadding` is
/// what system chrome covers, `viewInsets` what the on-screen keyboard
/// covers, and `padding` the part of viewPadding the keyboard leaves.
struct ViewMetricsData {
    QMarginsF padding;
    QMarginsF viewPadding;
    QMarginsF viewInsets;

    bool operator==(const ViewMetricsData &) const = default;
};

/// @brief `ViewMetrics.paddingTop` and the bottom values an item reads of
/// the nearest ViewMetrics (zero without one). Notifies only on change.
class ViewMetricsAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double paddingTop READ paddingTop NOTIFY changed)
    Q_PROPERTY(double paddingBottom READ paddingBottom NOTIFY changed)
    Q_PROPERTY(double viewPaddingBottom READ viewPaddingBottom NOTIFY changed)
    Q_PROPERTY(double viewInsetsBottom READ viewInsetsBottom NOTIFY changed)

public:
    explicit ViewMetricsAttached(QObject *attachee, QObject *parent = nullptr);

    [[nodiscard]] const ViewMetricsData &data() const { return data_; }
    [[nodiscard]] double paddingTop() const { return data_.padding.top(); }
    [[nodiscard]] double paddingBottom() const { return data_.padding.bottom(); }
    [[nodiscard]] double viewPaddingBottom() const { return data_.viewPadding.bottom(); }
    [[nodiscard]] double viewInsetsBottom() const { return data_.viewInsets.bottom(); }

signals:
    void changed();

private:
    void update();

    ScopeFollower *follower_ = nullptr;
    ViewMetricsData data_;
};

/// @brief Sets the view's paddings for everything below it. At the root
/// (`followsKeyboard`), the keyboard's height from the input method is the
/// bottom inset; this platform has no safe area. Kit items put their own
/// below themselves, and tests inject one.
class ViewMetrics : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(tovrin::ViewMetricsAttached)
    Q_PROPERTY(QMarginsF padding READ padding WRITE setPadding NOTIFY metricsChanged)
    Q_PROPERTY(QMarginsF viewPadding READ viewPadding WRITE setViewPadding NOTIFY metricsChanged)
    Q_PROPERTY(QMarginsF viewInsets READ viewInsets WRITE setViewInsets NOTIFY metricsChanged)
    Q_PROPERTY(bool followsKeyboard READ followsKeyboard WRITE setFollowsKeyboard NOTIFY followsKeyboardChanged)

public:
    explicit ViewMetrics(QQuickItem *parent = nullptr);

    [[nodiscard]] const ViewMetricsData &metrics() const { return data_; }
    void setMetrics(const ViewMetricsData &data);
    [[nodiscard]] QMarginsF padding() const { return data_.padding; }
    void setPadding(QMarginsF padding);
    [[nodiscard]] QMarginsF viewPadding() const { return data_.viewPadding; }
    void setViewPadding(QMarginsF padding);
    [[nodiscard]] QMarginsF viewInsets() const { return data_.viewInsets; }
    void setViewInsets(QMarginsF insets);
    [[nodiscard]] bool followsKeyboard() const { return followsKeyboard_; }
    void setFollowsKeyboard(bool follows);

    /// The metrics of the nearest ViewMetrics above the item (zero without one).
    [[nodiscard]] static ViewMetricsData of(const QQuickItem *item);

    static ViewMetricsAttached *qmlAttachedProperties(QObject *object);

signals:
    void metricsChanged();
    void followsKeyboardChanged();

private:
    void readKeyboard();

    ViewMetricsData data_;
    bool followsKeyboard_ = false;
    QMetaObject::Connection keyboard_;
};

} // namespace tovrin
