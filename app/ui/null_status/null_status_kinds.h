#pragma once

#include <QObject>

#include <QtQml/qqmlregistration.h>
#include <algorithm>

namespace tovrin {

/// The illustrations for QML, in the enumeration's order:
/// `NullStatusIllustration.Data` .. `NullStatusIllustration.Search`.
namespace NullStatusIllustrationQml {
Q_NAMESPACE
QML_NAMED_ELEMENT(NullStatusIllustration)
enum Value {
    Data,
    Terminal,
    Globe,
    Document,
    Code,
    Rules,
    Nodes,
    Clock,
    Dns,
    ClockPentagon,
    Eye,
    Shield,
    Wifi,
    Checklist,
    Picture,
    Letter,
    Padlock,
    Camera,
    Error,
    Search
};
Q_ENUM_NS(Value)
} // namespace NullStatusIllustrationQml

/// What a null-status switcher shows, in this order; `loading` is never
/// shown (the first load shows a blank box instead).
enum class NullStatusSlot { loading, empty, noResults, content };

/// The slot once the first load is over.
[[nodiscard]] NullStatusSlot nullStatusSlotOf(bool isEmpty, bool isSearching);

/// @brief The null-status layout's arithmetic for QML.
class NullStatusLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    enum Slot { Loading, Empty, NoResults, Content };
    Q_ENUM(Slot)

    /// Compact below a window height of 560.
    Q_INVOKABLE static bool compact(double windowHeight) { return windowHeight < 560; }
    Q_INVOKABLE static double illustrationSize(double windowHeight) { return compact(windowHeight) ? 120 : 160; }
    Q_INVOKABLE static double illustrationGap(double windowHeight) { return compact(windowHeight) ? 12 : 16; }
    /// The action enters after the title, and after the description when
    /// there is one: 60 ms apart.
    Q_INVOKABLE static int actionDelay(bool hasDescription) { return hasDescription ? 180 : 120; }
    /// The block's top at alignment (0, −0.2): 40 % of the free height above.
    Q_INVOKABLE static double blockTop(double available, double block)
    {
        return std::max(0.0, available - block) * 0.4;
    }
    Q_INVOKABLE static int slotOf(bool isEmpty, bool isSearching)
    {
        return static_cast<int>(nullStatusSlotOf(isEmpty, isSearching));
    }
};

} // namespace tovrin
