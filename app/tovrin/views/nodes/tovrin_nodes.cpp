/*
 * Works out which proxy groups the node screens offer and which node is in use, and turns node
 * names and delays into texts and colours. The current-node provider builds on the groups
 * provider: it starts from the selection of the first offered group and follows nested groups from
 * there, so the order of that list matters. The remaining functions keep no state; a badge colour
 * comes from the country code, which is read from the name's flag or, failing that, its words.
 */
#include "tovrin/views/nodes/tovrin_nodes.h"

#include "enum/enum.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/state/proxies.h"
#include "tovrin/views/texts/tovrin_texts.h"
#include "ui/color/color_scheme.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace tovrin {

namespace {

const QString globalGroupName = QStringLiteral("GLOBAL");

// Two regional-indicator symbols: QString holds each as a surrogate pair,
// so the pattern is matched on code points (UseUnicodePropertiesOption is
// not needed: PCRE2 in UTF mode reads the pairs as code points).
const QRegularExpression &flagPattern()
{
    static const QRegularExpression pattern(QStringLiteral("[\\x{1F1E6}-\\x{1F1FF}]{2}"));
    return pattern;
}

const QRegularExpression &capitalsPattern()
{
    // The lookarounds reject a longer run as a whole: "USAB" gives nothing, where a bare {2,3}
    // would stop inside it and give "USA".
    static const QRegularExpression pattern(QStringLiteral("(?<![A-Za-z])([A-Z]{2,3})(?![A-Za-z])"));
    return pattern;
}

struct CountryAliases {
    const char *code;
    // The search stops at the first null, so a row's aliases must stand without gaps. The US row
    // fills all seven places; a longer row needs a larger array.
    std::array<const char *, 7> aliases; // unused entries are null
};

// Searched in this order, each row's aliases in order: the first match wins.
constexpr CountryAliases countryAliases[] = {
    {"HK", {"香港", "Hong Kong", "HK"}},
    {"TW", {"台湾", "台灣", "Taiwan", "TW"}},
    {"JP", {"日本", "Japan", "JP", "东京", "大阪"}},
    {"SG", {"新加坡", "狮城", "Singapore", "SG"}},
    {"US", {"美国", "美國", "United States", "USA", "US", "洛杉矶", "硅谷"}},
    {"KR", {"韩国", "韓國", "Korea", "KR", "首尔"}},
    {"GB", {"英国", "United Kingdom", "UK", "伦敦"}},
    {"DE", {"德国", "Germany", "DE"}},
    {"FR", {"法国", "France"}},
    {"NL", {"荷兰", "Netherlands"}},
    {"CA", {"加拿大", "Canada"}},
    {"AU", {"澳大利亚", "澳洲", "Australia"}},
    {"RU", {"俄罗斯", "Russia"}},
    {"IN", {"印度", "India"}},
    {"TR", {"土耳其", "Turkey"}},
    {"MY", {"马来西亚", "Malaysia"}},
    {"TH", {"泰国", "Thailand"}},
    {"VN", {"越南", "Vietnam"}},
    {"PH", {"菲律宾", "Philippines"}},
    {"AR", {"阿根廷", "Argentina"}},
    {"BR", {"巴西", "Brazil"}},
};

// The modulus in countryBadgeColor must equal the number of colours here.
constexpr QRgb badgePalette[] = {0xFF1F5EFF, 0xFFFF6B3D, 0xFF12B886, 0xFF7950F2, 0xFFE64980, 0xFF1098AD, 0xFFF59F00};

bool isAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0x7F; });
}

// The capitalised runs of the name that stand alone (no Latin letter next
// to them): "US" in "Node US-West", none in "USA1"'s "USA" but "USA" itself.
QStringList capitalRuns(const QString &name)
{
    QStringList runs;
    QRegularExpressionMatchIterator it = capitalsPattern().globalMatch(name);
    while (it.hasNext()) {
        runs.append(it.next().captured(1));
    }
    return runs;
}

} // namespace

const Provider<QList<Group>> tovrinGroupsProvider(
    QStringLiteral("tovrinGroupsProvider"),
    [](Ref &ref) {
        const GroupsState shown = ref.watch(currentGroupsStateProvider);
        const Mode mode = ref.watch(patchClashConfigProvider.select([](const PatchClashConfig &c) { return c.mode; }));
        QList<Group> offered;
        // GLOBAL goes first because tovrinCurrentNodeProvider starts from the first group. Unlike
        // the selectors below, it is taken whatever its type and even with no members.
        if (mode == Mode::global) {
            for (const Group &group : shown.value) {
                if (group.name == globalGroupName) {
                    offered.append(group);
                    break;
                }
            }
        }
        for (const Group &group : shown.value) {
            // The name check keeps GLOBAL from being listed twice in global mode and from being
            // listed at all in the others.
            if (group.type == GroupType::Selector && group.name != globalGroupName && !group.all.isEmpty()) {
                offered.append(group);
            }
        }
        return offered;
    },
    ProviderLifetime::autoDispose);

const Provider<std::optional<QString>> tovrinCurrentNodeProvider(
    QStringLiteral("tovrinCurrentNodeProvider"),
    [](Ref &ref) -> std::optional<QString> {
        const QList<Group> offered = ref.watch(tovrinGroupsProvider);
        if (offered.isEmpty()) {
            return std::nullopt;
        }
        std::optional<QString> name = ref.watch(selectedProxyNameProvider(offered.first().name));
        if (!name) {
            return std::nullopt;
        }
        // The lookup uses the full list, not the offered one, because a selection can name a group
        // that is not offered, such as one that is no Selector.
        const QList<Group> all = ref.watch(groupsProvider);
        // Each hop replaces a group's name with its current choice: "Auto" whose choice is "HK 01"
        // becomes "HK 01", and the next hop ends the loop because no group has that name. The
        // limit of four also ends groups that point at each other; the name reached by then is
        // returned, even if it is still a group's. A group with an empty or informational choice
        // keeps its own name.
        for (int hop = 0; hop < 4; ++hop) {
            const auto group = std::find_if(all.begin(), all.end(), [&](const Group &g) { return g.name == *name; });
            if (group == all.end() || !group->now || group->now->isEmpty() || isInformationalNode(*group->now)) {
                break;
            }
            name = *group->now;
        }
        return name;
    },
    ProviderLifetime::autoDispose);

// Removes every flag in the name, so a name made of a flag alone gives an empty text.
QString displayNodeName(const QString &name)
{
    QString text = name;
    text.remove(flagPattern());
    return text.trimmed();
}

// A flag wins over any words in the name, and its code is returned even when the table has no row
// for it.
std::optional<QString> countryCodeOf(const QString &name)
{
    const QRegularExpressionMatch flag = flagPattern().match(name);
    if (flag.hasMatch()) {
        QString code;
        for (const char32_t point : flag.captured(0).toUcs4()) {
            // The offset maps the symbols onto "A" to "Z": 0x1F1E6 - 0x1F1A5 = 0x41, which is "A".
            code.append(QChar(static_cast<char16_t>(point - 0x1F1A5)));
        }
        return code;
    }
    const QStringList runs = capitalRuns(name);
    for (const CountryAliases &row : countryAliases) {
        for (const char *raw : row.aliases) {
            if (!raw) {
                break;
            }
            const QString alias = QString::fromUtf8(raw);
            // ASCII aliases of up to three letters must stand alone, so "PLUS" is not taken for
            // "US". Longer ones and Chinese ones match anywhere in the name, with case respected.
            const bool matches = isAscii(alias) ? runs.contains(alias) || (alias.size() > 3 && name.contains(alias))
                                                : name.contains(alias);
            if (matches) {
                return QString::fromLatin1(row.code);
            }
        }
    }
    return std::nullopt;
}

QColor countryBadgeColor(const std::optional<QString> &name, QColor primary)
{
    const std::optional<QString> code = name ? countryCodeOf(*name) : std::nullopt;
    if (!code) {
        return primary;
    }
    int sum = 0;
    for (const QChar unit : *code) {
        sum += unit.unicode();
    }
    // "TW" sums to 84 + 87 = 171, and 171 % 7 = 3 picks the fourth colour. Codes can share a
    // colour: "HK" (147) and "US" (168) both give index 0.
    return QColor::fromRgba(badgePalette[sum % 7]);
}

QColor delayColor(const ColorScheme &scheme, std::optional<std::int64_t> delay)
{
    // Unmeasured and negative delays both get the neutral colour; the error colour starts at 800,
    // so 299 is green and 300 yellow.
    if (!delay || *delay <= 0) {
        return scheme.onSurfaceVariant();
    }
    if (*delay < 300) {
        return QColor::fromRgba(0xFF34C759);
    }
    if (*delay < 800) {
        return QColor::fromRgba(0xFFF8C645);
    }
    return scheme.error();
}

QString delayText(std::optional<std::int64_t> delay)
{
    // Zero counts as no result yet and shows nothing, while a negative delay reads as a timeout.
    if (!delay || *delay == 0) {
        return {};
    }
    if (*delay < 0) {
        return TovrinTexts::timeout();
    }
    return QStringLiteral("%1 ms").arg(*delay);
}

} // namespace tovrin
