#pragma once

#include "base/date_time.h"
#include "base/json.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace tovrin {

/// @brief One named icon URL of an icon set.
struct IconSetIcon {
    QString name;
    QString url;

    bool operator==(const IconSetIcon &) const = default;
    [[nodiscard]] size_t hash() const;
    /// "IconSetIcon(name: <name>, url: <url>)".
    [[nodiscard]] QString toString() const;
    /// Both keys required as texts; throws JsonTypeError otherwise.
    static IconSetIcon fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
};

/// @brief A downloaded set of named icon URLs.
struct IconSet {
    std::int64_t id = 0;
    QString name;
    QString url;
    QList<IconSetIcon> icons;
    std::optional<DateTime> lastUpdateTime;
    std::optional<std::int64_t> order;

    bool operator==(const IconSet &) const = default;
    [[nodiscard]] size_t hash() const;
    [[nodiscard]] QString toString() const;

    /// The URL of the first icon, "" without icons.
    [[nodiscard]] QString cover() const;
    /// "icon_set_<id>".
    [[nodiscard]] QString updatingKey() const;
};

/// The icons and the name of a downloaded icon-set description.
struct ParsedIconSet {
    QList<IconSetIcon> icons;
    QString name;
    bool operator==(const ParsedIconSet &) const = default;
};

/// Reads {"name": ..., "icons": [{"name": ..., "url": ...}, ...]}: keeps the
/// icons with an http(s) URL with a host, each URL once; a missing name comes
/// from the URL's last path segment. Throws FormatError: the JSON decoder's
/// message for text that is no JSON, "Not an icon set" without an "icons"
/// list, "An icon set without icons" when no icon is usable.
[[nodiscard]] ParsedIconSet parseIconSet(const QString &text);

} // namespace tovrin
