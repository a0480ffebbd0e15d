/*
 * Lets QML call the node helpers, whose missing values are std::optional: an undefined or null
 * QVariant becomes nullopt on the way in, and a missing country code becomes the empty text on the
 * way out.
 */
#include "tovrin/views/tovrin_nodes_qml.h"

#include "tovrin/views/nodes/tovrin_nodes.h"
#include "ui/color/color_scheme.h"
#include "ui/theme/theme_controller.h"

#include <cstdint>
#include <optional>

namespace tovrin {
namespace {

std::optional<QString> nodesNameOf(const QVariant &name)
{
    if (!name.isValid() || name.isNull()) {
        return std::nullopt;
    }
    return name.toString();
}

std::optional<std::int64_t> nodesDelayOf(const QVariant &delay)
{
    // toLongLong also accepts numeric text, so "120" gives 120, while "abc" clears `ok` and counts
    // as no delay.
    bool ok = false;
    const qint64 value = delay.toLongLong(&ok);
    if (!delay.isValid() || delay.isNull() || !ok) {
        return std::nullopt;
    }
    return value;
}

} // namespace

QString TovrinNodesQml::displayNodeName(const QString &name)
{
    // The namespace is needed: unqualified, the name would find this member first and call itself
    // without end.
    return tovrin::displayNodeName(name);
}

QString TovrinNodesQml::countryCodeOf(const QVariant &name)
{
    const std::optional<QString> text = nodesNameOf(name);
    return text ? tovrin::countryCodeOf(*text).value_or(QString()) : QString();
}

QColor TovrinNodesQml::countryBadgeColor(const QVariant &name, const QColor &primary)
{
    return tovrin::countryBadgeColor(nodesNameOf(name), primary);
}

QString TovrinNodesQml::delayText(const QVariant &delay)
{
    return tovrin::delayText(nodesDelayOf(delay));
}

QColor TovrinNodesQml::delayColor(const QVariant &delay)
{
    return tovrin::delayColor(ThemeController::instance().schemeFor(false), nodesDelayOf(delay));
}

} // namespace tovrin
