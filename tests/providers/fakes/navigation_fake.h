#pragma once

#include "providers/seams/navigation.h"

#include <QList>

namespace tovrin::test {

/// Hands out a fixed list of destinations and counts the calls.
class FixedNavigation final : public Navigation {
public:
    explicit FixedNavigation(QList<NavigationItem> items)
        : items_(std::move(items))
    {
    }
    QList<NavigationItem> getItems() const override
    {
        ++calls;
        return items_;
    }
    mutable int calls = 0;

private:
    QList<NavigationItem> items_;
};

/// The four destinations of the application in their order: home, servers,
/// store, account, each in both layouts.
inline QList<NavigationItem> fourNavigationItems()
{
    QList<NavigationItem> items;
    for (PageLabel label : {PageLabel::home, PageLabel::servers, PageLabel::store, PageLabel::account}) {
        NavigationItem item;
        item.label = label;
        items.append(item);
    }
    return items;
}

} // namespace tovrin::test
