#pragma once

#include "base/json.h"
#include "enum/enum.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tovrin {

/// @brief A named node filter: a regular expression over proxy names.
struct Filter {
    QString label;
    QString regex;

    bool operator==(const Filter &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;

    [[nodiscard]] Json toJson() const;
    /// Both "label" and "regex" must be texts.
    [[nodiscard]] static Filter fromJson(const Json &json);
};

/// The download user agents offered before the user adds one of their own.
/// Subscription servers see them verbatim, so they must stay as written.
[[nodiscard]] const QStringList &defaultUserAgents();
/// The delay-test URL used where a group or a call names none.
[[nodiscard]] const QString &defaultTestUrl();
[[nodiscard]] const QList<DashboardWidget> &defaultDashboardWidgets();
[[nodiscard]] const QList<Filter> &defaultFilters();

/// @brief The behaviour section of the settings document: language, launch
/// options, what closing does, the delay-test URL, the user agents, the tray
/// title, certificate checking, and fields that are only kept for the screens.
struct AppSettingProps {
    std::optional<QString> locale;
    QList<DashboardWidget> dashboardWidgets = defaultDashboardWidgets();
    bool onlyStatisticsProxy = false;
    bool showNotificationStopAction = true;
    bool autoLaunch = false;
    bool silentLaunch = false;
    bool autoRun = false;
    bool closeConnections = true;
    QString testUrl = defaultTestUrl();
    TabAnimation tabAnimation = TabAnimation::slide;
    bool floatingNavigationBar = true;
    bool autoCheckUpdate = true;
    bool sidebarExpanded = true;
    std::int64_t acceptedDisclaimerVersion = 0;
    bool minimizeOnExit = true;
    bool hidden = false;
    bool developerMode = false;
    RestoreStrategy restoreStrategy = RestoreStrategy::compatible;
    bool showTrayTitle = true;
    bool checkCertificate = true;
    QStringList userAgents = defaultUserAgents();
    QList<Filter> filters = defaultFilters();
    bool hideIp = false;
    bool editorLineWrap = false;
    EditorFontSize editorFontSize = EditorFontSize::standard;
    QStringList serviceOrder;
    QStringList disabledServices;
    /// Column widths per table; compared and written regardless of the
    /// stored key order.
    QMap<QString, QMap<QString, double>> tableColumnWidths;

    bool operator==(const AppSettingProps &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;

    /// All 28 keys, in declaration order; never an older key.
    [[nodiscard]] Json toJson() const;
    /// The plain reader, with the conversions of the older stored forms
    /// (one custom user agent, "showLabel", "isAnimateToPage", old card
    /// names). Throws the first error met.
    [[nodiscard]] static AppSettingProps fromJson(const Json &json);
    /// Absent (null): the default section. Present: damaged keys or items
    /// are dropped (and logged as app settings values), the rest is kept.
    [[nodiscard]] static AppSettingProps safeFromJson(const Json &json);
};

/// The dashboard cards of a stored list, older card names and older default
/// sets converted; absent (null) gives the default cards.
[[nodiscard]] QList<DashboardWidget> dashboardWidgetsFromJson(const Json &list);

} // namespace tovrin
