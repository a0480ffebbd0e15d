/*
 * Converts the behaviour settings and the named filters to and from JSON, and supplies the default
 * lists they start from. Reading runs from safeFromJson through fromJson, which fills a
 * default-constructed record and replaces its defaults with what the document holds. Helpers look
 * for a current key first and fall back to an older one, so older documents are converted while
 * they are read, and toJson writes current keys only. The dashboard cards have the longest
 * conversion, because older lists differ in names, in default set and in the cards they could
 * hold.
 */
#include "models/app_setting_props.h"

#include "base/converter.h"
#include "models/record_hash.h"
#include "models/record_read.h"
#include "models/record_text.h"

#include <QSet>

#include <algorithm>

namespace tovrin {

namespace {

// The literals passed here hold Chinese text and flag emoji as narrow strings, so they are decoded
// as UTF-8. This relies on the build using UTF-8 for narrow literals.
QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

/// Card names of older versions and the cards that took their place.
const std::pair<const char *, DashboardWidget> olderCardNames[] = {
    {"networkDetection", DashboardWidget::intranetIp},
    {"outboundModeV2", DashboardWidget::outboundMode},
    {"systemProxyButton", DashboardWidget::networkTakeover},
    {"tunButton", DashboardWidget::networkTakeover},
    {"connections", DashboardWidget::connectionStats},
    {"requests", DashboardWidget::connectionStats},
    {"dnsQueries", DashboardWidget::connectionStats},
    {"trafficUsage", DashboardWidget::networkSpeed},
};

// The older names are tried before the current ones, and a non-text item gives none instead of an
// error. Several older names lead to one card: "tunButton" and "systemProxyButton" both become
// networkTakeover. Results can therefore repeat, and callers have to remove the duplicates
// themselves.
std::optional<DashboardWidget> cardOf(const Json &item)
{
    if (!item.is_string()) {
        return std::nullopt;
    }
    const QString name = QString::fromStdString(item.get<std::string>());
    for (const auto &[older, card] : olderCardNames) {
        if (name == QLatin1String(older)) {
            return card;
        }
    }
    return fromName<DashboardWidget>(name);
}

// The first occurrence fixes the position: "requests", "networkSpeed", "connections" ends as
// connectionStats, networkSpeed.
void appendOnce(QList<DashboardWidget> &cards, DashboardWidget card)
{
    if (!cards.contains(card)) {
        cards.append(card);
    }
}

/// The value that stands for "userAgents": the stored list, or one custom
/// user agent of older versions added to the two defaults.
Json readUserAgents(const Json &json)
{
    // The current key wins even when it holds null; the caller then keeps the defaults and the
    // older key is not consulted. The contains test also has to come first because operator[] on a
    // const object must not be asked for a missing key.
    if (json.contains("userAgents")) {
        return json["userAgents"];
    }
    const auto custom = json.find("customUserAgent");
    if (custom == json.end() || !custom->is_string()) {
        return nullptr;
    }
    const QString trimmed = QString::fromStdString(custom->get<std::string>()).trimmed();
    // Null tells the caller to keep the default list, which already says all there is to say when
    // the older value is blank or equals a default.
    if (trimmed.isEmpty() || defaultUserAgents().contains(trimmed)) {
        return nullptr;
    }
    // This builds a new JSON array, so the shared static list is not changed. A stored " foo/1 "
    // gives three entries: the two defaults, then "foo/1".
    Json agents = defaultUserAgents();
    agents.push_back(trimmed);
    return agents;
}

/// "sidebarExpanded" was once "showLabel".
Json readSidebarExpanded(const Json &json)
{
    if (json.contains("sidebarExpanded")) {
        return json["sidebarExpanded"];
    }
    // Null means that neither key is there. An older value is passed on as it is, and its type is
    // only checked by the caller, under the name "sidebarExpanded".
    const auto older = json.find("showLabel");
    return older == json.end() ? Json() : *older;
}

/// The tab animation was once a switch "isAnimateToPage"; off meant fade.
Json readTabAnimation(const Json &json)
{
    if (json.contains("tabAnimation")) {
        return json["tabAnimation"];
    }
    const auto older = json.find("isAnimateToPage");
    // Only an explicit false is converted. With true, a value of another type or no key at all,
    // the result is null and the default animation stays.
    if (older != json.end() && older->is_boolean() && !older->get<bool>()) {
        return "fade";
    }
    return nullptr;
}

// Reads table name to column name to width. Both levels pass through jr::object before they are
// iterated, since key() works on object iterators only. {"a": {"x": 80}} gives out["a"]["x"] ==
// 80.0, and a table without columns is kept with an empty map. QMap sorts by key, so the stored
// order has no influence on comparison.
QMap<QString, QMap<QString, double>> readColumnWidths(const Json &value)
{
    const Json &tables = jr::object(value, "tableColumnWidths");
    QMap<QString, QMap<QString, double>> out;
    for (auto table = tables.begin(); table != tables.end(); ++table) {
        const Json &columns = jr::object(table.value(), "tableColumnWidths");
        QMap<QString, double> widths;
        for (auto column = columns.begin(); column != columns.end(); ++column) {
            widths.insert(QString::fromStdString(column.key()), jr::toDouble(column.value(), "tableColumnWidths"));
        }
        out.insert(QString::fromStdString(table.key()), widths);
    }
    return out;
}

} // namespace

const QStringList &defaultUserAgents()
{
    // A function-local static is built on first use, so it is ready whenever a member initialiser
    // of AppSettingProps asks for it, even while other globals are still being set up.
    static const QStringList agents{QStringLiteral("clash-verge/v2.4.2"), QStringLiteral("ClashforWindows/0.19.23")};
    return agents;
}

const QString &defaultTestUrl()
{
    static const QString url = QStringLiteral("https://www.gstatic.com/generate_204");
    return url;
}

const QList<DashboardWidget> &defaultDashboardWidgets()
{
    // The list must contain currentOutbound: dashboardWidgetsFromJson recognises the current form
    // by that card, and without it a saved default list would be treated as an older one.
    static const QList<DashboardWidget> cards{
        DashboardWidget::currentOutbound,
        DashboardWidget::networkSpeed,
        DashboardWidget::outboundMode,
        DashboardWidget::vpnButton,
        DashboardWidget::networkTakeover,
        DashboardWidget::intranetIp,
        DashboardWidget::serviceStatus,
        DashboardWidget::profiles,
        DashboardWidget::proxyGroups,
        DashboardWidget::connectionStats,
    };
    return cards;
}

const QList<Filter> &defaultFilters()
{
    // (?i) makes the patterns ignore case, so [a-z] in the look-arounds covers capitals too. The
    // look-arounds stop short codes from matching inside words: "us" is found in "US-01" and "us1"
    // but not in "Russia". Digits and punctuation count as boundaries, which \b would not do for
    // "us1". The raw literals keep the backslashes as the regex engine needs them.
    static const QList<Filter> filters{
        {utf8("Hong Kong"), utf8(R"((?i)🇭🇰|港|(?<![a-z])hk(?![a-z])|hong\s*kong)")},
        {utf8("Taiwan"), utf8(R"((?i)🇹🇼|台湾|台灣|台北|新北|彰化|(?<![a-z])tw(?![a-z])|taiwan)")},
        {utf8("Japan"), utf8(R"((?i)🇯🇵|日本|东京|東京|大阪|埼玉|(?<![a-z])jp(?![a-z])|japan|tokyo|osaka)")},
        {utf8("Singapore"), utf8(R"((?i)🇸🇬|新加坡|狮城|獅城|(?<![a-z])sg(?![a-z])|singapore)")},
        {utf8("United States"),
            utf8(
                R"((?i)🇺🇸|美国|美國|美西|美东|美東|洛杉矶|圣何塞|西雅图|硅谷|纽约|(?<![a-z])usa?(?![a-z])|united\s*states)")},
        {utf8("South Korea"), utf8(R"((?i)🇰🇷|韩国|韓國|首尔|首爾|(?<![a-z])kr(?![a-z])|korea|seoul)")},
        {utf8("United Kingdom"),
            utf8(R"((?i)🇬🇧|英国|英國|伦敦|倫敦|(?<![a-z])(uk|gb)(?![a-z])|united\s*kingdom|britain|london)")},
        {utf8("Remaining Traffic"), utf8(R"((?i)剩余|剩餘|已用|流量\s*[:：]|traffic|remaining)")},
        {utf8("Expiry Date"), utf8(R"((?i)到期|过期|過期|有效期|expir)")},
        {utf8("Traffic Reset"), utf8(R"((?i)重置|reset)")},
        {utf8("Website & Notices"),
            utf8(
                R"((?i)官网|官網|网址|網址|域名|公告|套餐|客服|群组|群組|频道|頻道|website|telegram|(?<![a-z])tg(?![a-z]))")},
    };
    return filters;
}

// --- Filter ---

std::size_t Filter::hash() const
{
    // Uses the same two fields as the defaulted operator==, so equal filters hash alike.
    return hashFields(label, regex);
}

QString Filter::toString() const
{
    return RecordText("Filter").field("label", label).field("regex", regex).str();
}

Json Filter::toJson() const
{
    return Json{{"label", label}, {"regex", regex}};
}

Filter Filter::fromJson(const Json &json)
{
    jr::object(json, "Filter");
    // Braced initialisers are evaluated from left to right, so a problem with "label" is reported
    // before one with "regex".
    return Filter{
        jr::toString(jr::required(json, "label"), "label"), jr::toString(jr::required(json, "regex"), "regex")};
}

// --- dashboard cards ---

QList<DashboardWidget> dashboardWidgetsFromJson(const Json &items)
{
    if (items.is_null()) {
        return defaultDashboardWidgets();
    }
    if (!items.is_array()) {
        jr::typeError(items, "a list", "dashboardWidgets");
    }
    QList<DashboardWidget> cards;

    // One "currentOutbound" anywhere marks the whole list as current, because the conversion below
    // puts that card into each list it builds. Comparing a non-text item with it is simply false.
    const bool currentForm
        = std::any_of(items.begin(), items.end(), [](const Json &item) { return item == "currentOutbound"; });
    // Order is kept, and older names are still accepted here: "currentOutbound", "tunButton",
    // "systemProxyButton" gives currentOutbound, networkTakeover. No default cards are added, so
    // cards the user took away stay away.
    if (currentForm) {
        for (const Json &item : items) {
            if (const auto card = cardOf(item)) {
                appendOnce(cards, *card);
            }
        }
        return cards;
    }

    // The default card set of older versions becomes today's default set.
    QSet<QString> stored;
    // Non-text items never reach the set, so this flag is needed to keep a list with such an item
    // from passing as the older default.
    bool onlyTexts = true;
    for (const Json &item : items) {
        if (!item.is_string()) {
            onlyTexts = false;
            continue;
        }
        const QString name = QString::fromStdString(item.get<std::string>());
        // Both spellings count as one name, so an older default list matches whichever of them it
        // was saved with.
        stored.insert(name == QLatin1String("outboundModeV2") ? QStringLiteral("outboundMode") : name);
    }
    // Sets are compared, so order and repeats do not matter: the seven names in a rearranged order
    // still count as the untouched default. One name more or less makes it a list of the user's
    // own, which is mapped card by card.
    static const QSet<QString> olderDefault{
        QStringLiteral("networkSpeed"),
        QStringLiteral("systemProxyButton"),
        QStringLiteral("tunButton"),
        QStringLiteral("outboundMode"),
        QStringLiteral("networkDetection"),
        QStringLiteral("trafficUsage"),
        QStringLiteral("intranetIp"),
    };
    if (onlyTexts && stored == olderDefault) {
        return defaultDashboardWidgets();
    }

    // May hold duplicates for now; they are dropped when the final list is built. The emptiness
    // test below needs the mapped cards alone, before currentOutbound is put in front.
    QList<DashboardWidget> mapped;
    for (const Json &item : items) {
        if (const auto card = cardOf(item)) {
            mapped.append(*card);
        }
    }
    static const QSet<QString> removedCards{
        QStringLiteral("runTime"), QStringLiteral("overrideDnsButton"), QStringLiteral("overrideNtpButton")};
    // std::all_of is true for an empty range, so an empty stored list counts as one with only
    // removed cards. The lambda needs no capture because removedCards is static.
    const bool onlyRemovedCards = std::all_of(items.begin(), items.end(), [](const Json &item) {
        return item.is_string() && removedCards.contains(QString::fromStdString(item.get<std::string>()));
    });
    // Tells a deliberately small dashboard from an unusable list. [] maps to nothing but passes
    // the test above, so it ends as currentOutbound alone; [5] maps to nothing and fails it, so it
    // gets the default cards.
    if (mapped.isEmpty() && !onlyRemovedCards) {
        return defaultDashboardWidgets();
    }
    // Older lists lack this card, so it goes first and the mapped ones follow: "trafficUsage",
    // "networkSpeed" gives currentOutbound, networkSpeed. Once saved, the result carries the mark
    // of the current form and is not converted again.
    cards.append(DashboardWidget::currentOutbound);
    for (DashboardWidget card : mapped) {
        appendOnce(cards, card);
    }
    return cards;
}

// --- AppSettingProps ---

std::size_t AppSettingProps::hash() const
{
    // Lists the fields that operator== compares. Only that operator picks up a new field by
    // itself; this list, toString, toJson and fromJson have to be extended by hand.
    return hashFields(locale, dashboardWidgets, onlyStatisticsProxy, showNotificationStopAction, autoLaunch,
        silentLaunch, autoRun, closeConnections, testUrl, tabAnimation, floatingNavigationBar, autoCheckUpdate,
        sidebarExpanded, acceptedDisclaimerVersion, minimizeOnExit, hidden, developerMode, restoreStrategy,
        showTrayTitle, checkCertificate, userAgents, filters, hideIp, editorLineWrap, editorFontSize, serviceOrder,
        disabledServices, tableColumnWidths);
}

QString AppSettingProps::toString() const
{
    return RecordText("AppSettingProps")
        .field("locale", locale)
        .field("dashboardWidgets", dashboardWidgets)
        .field("onlyStatisticsProxy", onlyStatisticsProxy)
        .field("showNotificationStopAction", showNotificationStopAction)
        .field("autoLaunch", autoLaunch)
        .field("silentLaunch", silentLaunch)
        .field("autoRun", autoRun)
        .field("closeConnections", closeConnections)
        .field("testUrl", testUrl)
        .field("tabAnimation", tabAnimation)
        .field("floatingNavigationBar", floatingNavigationBar)
        .field("autoCheckUpdate", autoCheckUpdate)
        .field("sidebarExpanded", sidebarExpanded)
        .field("acceptedDisclaimerVersion", acceptedDisclaimerVersion)
        .field("minimizeOnExit", minimizeOnExit)
        .field("hidden", hidden)
        .field("developerMode", developerMode)
        .field("restoreStrategy", restoreStrategy)
        .field("showTrayTitle", showTrayTitle)
        .field("checkCertificate", checkCertificate)
        .field("userAgents", userAgents)
        .field("filters", filters)
        .field("hideIp", hideIp)
        .field("editorLineWrap", editorLineWrap)
        .field("editorFontSize", editorFontSize)
        .field("serviceOrder", serviceOrder)
        .field("disabledServices", disabledServices)
        .field("tableColumnWidths", tableColumnWidths)
        .str();
}

Json AppSettingProps::toJson() const
{
    Json filterList = Json::array();
    for (const Filter &filter : filters) {
        filterList.push_back(filter.toJson());
    }
    Json widths = Json::object();
    for (auto table = tableColumnWidths.cbegin(); table != tableColumnWidths.cend(); ++table) {
        // A table without columns is written as an empty object, so it is still there after
        // reading back.
        Json columns = Json::object();
        for (auto column = table->cbegin(); column != table->cend(); ++column) {
            columns[column.key().toStdString()] = column.value();
        }
        widths[table.key().toStdString()] = std::move(columns);
    }
    // Each inner pair begins with a text, which is what makes the JSON library build an object
    // here and not an array. The key texts must match those in fromJson, or a saved value is lost
    // on the next start.
    return Json{
        {"locale", locale},
        {"dashboardWidgets", dashboardWidgets},
        {"onlyStatisticsProxy", onlyStatisticsProxy},
        {"showNotificationStopAction", showNotificationStopAction},
        {"autoLaunch", autoLaunch},
        {"silentLaunch", silentLaunch},
        {"autoRun", autoRun},
        {"closeConnections", closeConnections},
        {"testUrl", testUrl},
        {"tabAnimation", tabAnimation},
        {"floatingNavigationBar", floatingNavigationBar},
        {"autoCheckUpdate", autoCheckUpdate},
        {"sidebarExpanded", sidebarExpanded},
        {"acceptedDisclaimerVersion", acceptedDisclaimerVersion},
        {"minimizeOnExit", minimizeOnExit},
        {"hidden", hidden},
        {"developerMode", developerMode},
        {"restoreStrategy", restoreStrategy},
        {"showTrayTitle", showTrayTitle},
        {"checkCertificate", checkCertificate},
        {"userAgents", userAgents},
        {"filters", std::move(filterList)},
        {"hideIp", hideIp},
        {"editorLineWrap", editorLineWrap},
        {"editorFontSize", editorFontSize},
        {"serviceOrder", serviceOrder},
        {"disabledServices", disabledServices},
        {"tableColumnWidths", std::move(widths)},
    };
}

AppSettingProps AppSettingProps::fromJson(const Json &json)
{
    jr::object(json, "appSettingProps");
    // The defaults live in the member initialisers only: the readers that take a fallback are
    // given the field's present value, so a missing key leaves it as it was.
    AppSettingProps props;
    props.locale = jr::optString(json, "locale");
    if (const Json *cards = jr::find(json, "dashboardWidgets")) {
        props.dashboardWidgets = dashboardWidgetsFromJson(*cards);
    }
    props.onlyStatisticsProxy = jr::boolOr(json, "onlyStatisticsProxy", props.onlyStatisticsProxy);
    props.showNotificationStopAction = jr::boolOr(json, "showNotificationStopAction", props.showNotificationStopAction);
    props.autoLaunch = jr::boolOr(json, "autoLaunch", props.autoLaunch);
    props.silentLaunch = jr::boolOr(json, "silentLaunch", props.silentLaunch);
    props.autoRun = jr::boolOr(json, "autoRun", props.autoRun);
    props.closeConnections = jr::boolOr(json, "closeConnections", props.closeConnections);
    props.testUrl = jr::stringOr(json, "testUrl", props.testUrl);
    const Json tabAnimation = readTabAnimation(json);
    if (!tabAnimation.is_null()) {
        // The "fade" made from the older switch passes through the same word parser as a stored
        // value, so it needs no path of its own.
        props.tabAnimation = fromWordStrict<TabAnimation>(jr::toString(tabAnimation, "tabAnimation"));
    }
    props.floatingNavigationBar = jr::boolOr(json, "floatingNavigationBar", props.floatingNavigationBar);
    props.autoCheckUpdate = jr::boolOr(json, "autoCheckUpdate", props.autoCheckUpdate);
    const Json sidebarExpanded = readSidebarExpanded(json);
    // Null covers both a missing key and a stored null; the default stays in either case.
    if (!sidebarExpanded.is_null()) {
        props.sidebarExpanded = jr::toBool(sidebarExpanded, "sidebarExpanded");
    }
    props.acceptedDisclaimerVersion = jr::intOr(json, "acceptedDisclaimerVersion", props.acceptedDisclaimerVersion);
    props.minimizeOnExit = jr::boolOr(json, "minimizeOnExit", props.minimizeOnExit);
    props.hidden = jr::boolOr(json, "hidden", props.hidden);
    props.developerMode = jr::boolOr(json, "developerMode", props.developerMode);
    props.restoreStrategy = jr::enumOr(json, "restoreStrategy", props.restoreStrategy);
    props.showTrayTitle = jr::boolOr(json, "showTrayTitle", props.showTrayTitle);
    props.checkCertificate = jr::boolOr(json, "checkCertificate", props.checkCertificate);
    const Json userAgents = readUserAgents(json);
    if (!userAgents.is_null()) {
        props.userAgents = jr::toStringList(userAgents, "userAgents");
    }
    if (const Json *filters = jr::find(json, "filters")) {
        if (!filters->is_array()) {
            jr::typeError(*filters, "a list", "filters");
        }
        // The stored list replaces the defaults and is not added to them. An empty stored list
        // therefore leaves no filters, which keeps a user's choice to delete them all.
        props.filters.clear();
        for (const Json &filter : *filters) {
            props.filters.append(Filter::fromJson(filter));
        }
    }
    props.hideIp = jr::boolOr(json, "hideIp", props.hideIp);
    props.editorLineWrap = jr::boolOr(json, "editorLineWrap", props.editorLineWrap);
    props.editorFontSize = jr::enumOr(json, "editorFontSize", props.editorFontSize);
    props.serviceOrder = jr::stringListOr(json, "serviceOrder");
    props.disabledServices = jr::stringListOr(json, "disabledServices");
    if (const Json *widths = jr::find(json, "tableColumnWidths")) {
        props.tableColumnWidths = readColumnWidths(*widths);
    }
    return props;
}

AppSettingProps AppSettingProps::safeFromJson(const Json &json)
{
    // Null has to be handled first, because fromJson insists on an object.
    if (json.is_null()) {
        return {};
    }
    // The throwing reader itself is handed over, so strict and tolerant reading share one set of
    // rules and a key added to fromJson is covered here as well.
    return decodeSalvaging(QStringLiteral("app settings"), json, &AppSettingProps::fromJson);
}

} // namespace tovrin
