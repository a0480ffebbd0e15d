#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

class InsetScopeAttached;
class SheetProviderAttached;
class ViewMetricsAttached;

/// The context getters an item reads of the scopes above it.
namespace BuildContextExtension {

/// The top of a floating app bar's reach: the FloatingBarScope's value, else
/// 68 in a compact sheet, else the top view padding + 72.
[[nodiscard]] double appBarInsetFor(std::optional<double> floatingBar, bool compactSheet, double paddingTop);
/// Where a scrolling page's first row starts: the TopInsetScope's value,
/// else 68 in a compact sheet, else the app bar's inset + 12.
[[nodiscard]] double contentTopPaddingFor(std::optional<double> topInset, bool compactSheet, double appBarInset);

/// Whether the nearest SheetProvider shows the item in a bottom or form sheet.
[[nodiscard]] bool isInCompactSheet(const QQuickItem *item);
[[nodiscard]] double appBarInset(const QQuickItem *item);
[[nodiscard]] double contentTopPadding(const QQuickItem *item);
/// The layout flag, read without depending on it.
[[nodiscard]] bool isMobileView(QQuickItem *item);

} // namespace BuildContextExtension

/// @brief The getters for QML: `BuildContextExtension.appBarInset`,
/// `.contentTopPadding` and `.isInCompactSheet` follow the scopes above the
/// item; `.isMobileView()` reads without following.
class BuildContextAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool isInCompactSheet READ isInCompactSheet NOTIFY changed)
    Q_PROPERTY(double appBarInset READ appBarInset NOTIFY changed)
    Q_PROPERTY(double contentTopPadding READ contentTopPadding NOTIFY changed)

public:
    explicit BuildContextAttached(QObject *attachee);

    [[nodiscard]] bool isInCompactSheet() const { return compact_; }
    [[nodiscard]] double appBarInset() const { return appBarInset_; }
    [[nodiscard]] double contentTopPadding() const { return contentTopPadding_; }
    Q_INVOKABLE bool isMobileView() const;

signals:
    void changed();

private:
    void update();

    QQuickItem *item_ = nullptr;
    SheetProviderAttached *sheet_ = nullptr;
    InsetScopeAttached *floatingBar_ = nullptr;
    InsetScopeAttached *topInset_ = nullptr;
    ViewMetricsAttached *metrics_ = nullptr;
    bool compact_ = false;
    double appBarInset_ = 72;
    double contentTopPadding_ = 84;
};

/// @brief Carries the getters' attached type in QML; never made.
class BuildContextQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(BuildContextExtension)
    QML_UNCREATABLE("BuildContextExtension only has attached properties")
    QML_ATTACHED(tovrin::BuildContextAttached)

public:
    static BuildContextAttached *qmlAttachedProperties(QObject *object);
};

} // namespace tovrin
