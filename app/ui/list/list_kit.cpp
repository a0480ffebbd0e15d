/*
 * Gives QML static access to the list arithmetic. Integer positions are range-checked and turned
 * into the C++ enum before ItemPositionExt decides, and paddings travel as maps that become
 * QMarginsF for the calculation. The one function that changes state restacks existing sibling
 * items.
 */
#include "ui/list/list_kit.h"

#include "ui/button/tonal_button_theme.h"
#include "ui/list/item_position.h"
#include "ui/metrics/text_scale_metrics.h"

#include <QQuickItem>

#include <algorithm>

namespace tovrin {

namespace {

// Values outside 0 to 3, such as None (-1) or 4, become an empty optional and so get radius 0.
std::optional<ItemPosition> positionFromQml(int position)
{
    if (position < 0 || position > static_cast<int>(ItemPosition::startAndEnd)) {
        return std::nullopt;
    }
    return static_cast<ItemPosition>(position);
}

QVariantMap marginsToMap(const QMarginsF &m)
{
    return {{QStringLiteral("left"), m.left()}, {QStringLiteral("top"), m.top()}, {QStringLiteral("right"), m.right()},
        {QStringLiteral("bottom"), m.bottom()}};
}

} // namespace

QMarginsF listHeaderEffectivePadding(const QMarginsF &padding, double captionTextHeight)
{
    // With a text height of 16, d is 10: a top of 24 becomes 14, and a bottom of 8 stops at 6.
    // Text taller than the button makes d negative, so at height 40 a top of 24 grows to 26.
    const double d = (TonalButtonSizeExt::extentOf(TonalButtonSize::section) - captionTextHeight) / 2;
    return {padding.left(), std::max(0.0, padding.top() - d), padding.right(), std::max(6.0, padding.bottom() - d)};
}

int ListKit::positionOf(int index, int count)
{
    return static_cast<int>(ItemPositionExt::of(index, count));
}

double ListKit::topRadius(int position)
{
    return ItemPositionExt::topRadius(positionFromQml(position));
}

double ListKit::bottomRadius(int position)
{
    return ItemPositionExt::bottomRadius(positionFromQml(position));
}

bool ListKit::separated(int position, bool proxy)
{
    return ItemPositionExt::separated(positionFromQml(position), proxy);
}

double ListKit::mAp(double n, double textScale)
{
    return TextScaleMetrics::mAp(n, textScale);
}

QVariantMap ListKit::listHeaderPadding(double textScale)
{
    return marginsToMap(TextScaleMetrics::listHeaderPaddingOf(textScale));
}

QVariantMap ListKit::headerRowPadding(const QVariantMap &padding, double captionTextHeight)
{
    // A missing key reads as 0.
    const QMarginsF given(padding.value(QStringLiteral("left")).toDouble(),
        padding.value(QStringLiteral("top")).toDouble(), padding.value(QStringLiteral("right")).toDouble(),
        padding.value(QStringLiteral("bottom")).toDouble());
    return marginsToMap(listHeaderEffectivePadding(given, captionTextHeight));
}

void ListKit::stackInOrder(const QVariantList &items)
{
    QQuickItem *previous = nullptr;
    for (const QVariant &value : items) {
        auto *item = qobject_cast<QQuickItem *>(value.value<QObject *>());
        if (item == nullptr) {
            continue;
        }
        if (previous != nullptr && item->parentItem() == previous->parentItem()) {
            // Fetched again for each item because a move shifts the indexes. With children A, B, C
            // and the wanted order C, A, B, first A moves behind C, then B behind A.
            const QList<QQuickItem *> siblings = item->parentItem()->childItems();
            if (siblings.indexOf(item) != siblings.indexOf(previous) + 1) {
                item->stackAfter(previous);
            }
        }
        previous = item;
    }
}

} // namespace tovrin
