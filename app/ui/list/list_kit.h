#pragma once

#include <QMarginsF>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

/// The caption row of a section header is as tall as a section-size button
/// (36), so a caption keeps its place with or without action buttons; the
/// padding above and below gives back what that row adds around the text:
/// top max(0, top − d), bottom max(6, bottom − d), d = (36 − text height) / 2.
[[nodiscard]] QMarginsF listHeaderEffectivePadding(const QMarginsF &padding, double captionTextHeight);

/// @brief The list kit's arithmetic for QML: `ListKit.positionOf(i, n)`,
/// corner radii and separators by position, and the paddings that follow
/// the text scale.
class ListKit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    /// An ItemPosition value (ItemPosition.Start ...).
    Q_INVOKABLE static int positionOf(int index, int count);
    /// Position ItemPosition.None (-1) is a row outside any section.
    Q_INVOKABLE static double topRadius(int position);
    Q_INVOKABLE static double bottomRadius(int position);
    Q_INVOKABLE static bool separated(int position, bool proxy);
    /// n × min(damped text scale, 1).
    Q_INVOKABLE static double mAp(double n, double textScale);
    /// {left, top, right, bottom} of a section header at this text scale.
    Q_INVOKABLE static QVariantMap listHeaderPadding(double textScale);
    /// The header's padding around its caption row (see
    /// listHeaderEffectivePadding), from an explicit or the default padding.
    Q_INVOKABLE static QVariantMap headerRowPadding(const QVariantMap &padding, double captionTextHeight);
    /// Puts sibling items into this stacking order (a Column lays its
    /// children out in that order); items of another parent are left alone.
    Q_INVOKABLE static void stackInOrder(const QVariantList &items);
};

} // namespace tovrin
