/*
 * Maps each preset to its rule lines, label and icon, and keeps the list of presets ticked in a
 * sheet. QML gets the presets as rows and refers to them by their index in kRulePresets, which
 * toggle() and isChosen() check before use. On confirm the ticked presets go through
 * presetRules(), which parses their text lines into rules. Adding a preset means extending the
 * enum, kRulePresets and the three switches together.
 */
#include "views/rules/rule_preset.h"

#include "l10n/app_localizations.h"
#include "ui/icons/glyphs.h"

#include <QVariantMap>

namespace tovrin {

namespace RulePresetExt {

// The lists are built on the first call and live until the program ends, so the returned reference
// stays valid.
const QStringList &lines(RulePreset preset)
{
    // Both inner conditions must hold: UDP and port 443. HTTPS over TCP to the same port does not
    // match, so clients can fall back to it from QUIC.
    static const QStringList blockQuic{QStringLiteral("AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP")};
    // The two ports are joined with "/" because a comma separates the parts of a rule.
    static const QStringList blockStun{QStringLiteral("AND,((NETWORK,UDP),(DST-PORT,3478/19302)),REJECT-DROP")};
    static const QStringList blockDot{
        QStringLiteral("DST-PORT,853,REJECT"),
        QStringLiteral("AND,((IN-TYPE,TUN),(DST-PORT,853)),REJECT"),
    };
    static const QStringList blockLoopback{
        QStringLiteral("IP-CIDR,127.0.0.0/8,REJECT,no-resolve"),
        QStringLiteral("IP-CIDR6,::1/128,REJECT,no-resolve"),
        QStringLiteral("IP-CIDR,0.0.0.0/32,REJECT,no-resolve"),
        QStringLiteral("IP-CIDR6,::/128,REJECT,no-resolve"),
    };
    static const QStringList lanDirect{
        QStringLiteral("GEOIP,LAN,DIRECT,no-resolve"),
        QStringLiteral("GEOSITE,private,DIRECT"),
    };
    static const QStringList systemServicesDirect{
        QStringLiteral("GEOSITE,apple,DIRECT"),
        QStringLiteral("GEOSITE,microsoft,DIRECT"),
    };
    // The process pattern ignores case and is anchored at both ends, with an optional ".exe":
    // "qBittorrent.exe" and "transmission-gtk" match, "myaria2c" does not. Only the names followed
    // by ".*" accept further text.
    static const QStringList bittorrentDirect{
        QStringLiteral("GEOSITE,category-public-tracker,DIRECT"),
        QStringLiteral("GEOSITE,category-pt,DIRECT"),
        QStringLiteral("PROCESS-NAME-REGEX,(?i)^(qbittorrent|transmission.*|deluge.*|aria2c|motrix|utorrent|bitcomet)"
                       "(\\.exe)?$,DIRECT"),
    };
    // There is no default case, so a compiler can warn when a new preset is not handled.
    switch (preset) {
    case RulePreset::blockQuic:
        return blockQuic;
    case RulePreset::blockStun:
        return blockStun;
    case RulePreset::blockDot:
        return blockDot;
    case RulePreset::blockLoopback:
        return blockLoopback;
    case RulePreset::lanDirect:
        return lanDirect;
    case RulePreset::systemServicesDirect:
        return systemServicesDirect;
    case RulePreset::bittorrentDirect:
        return bittorrentDirect;
    }
    // Reached only with a value outside the enum; a reference has to name some list, so the first
    // preset's is used.
    return blockQuic;
}

QString label(RulePreset preset, const AppLocalizations &l10n)
{
    switch (preset) {
    case RulePreset::blockQuic:
        return l10n.rulePresetBlockQuic();
    case RulePreset::blockStun:
        return l10n.rulePresetBlockStun();
    case RulePreset::blockDot:
        return l10n.rulePresetBlockDot();
    case RulePreset::blockLoopback:
        return l10n.rulePresetBlockLoopback();
    case RulePreset::lanDirect:
        return l10n.rulePresetLanDirect();
    case RulePreset::systemServicesDirect:
        return l10n.rulePresetSystemServicesDirect();
    case RulePreset::bittorrentDirect:
        return l10n.rulePresetBittorrentDirect();
    }
    // Here an empty text can stand for an unknown value, as the label is returned by value.
    return {};
}

const Glyph &glyph(RulePreset preset)
{
    switch (preset) {
    case RulePreset::blockQuic:
        return glyphs::presetBlockQuic();
    case RulePreset::blockStun:
        return glyphs::presetBlockStun();
    case RulePreset::blockDot:
        return glyphs::presetBlockDot();
    case RulePreset::blockLoopback:
        return glyphs::presetBlockLoopback();
    case RulePreset::lanDirect:
        return glyphs::presetLanDirect();
    case RulePreset::systemServicesDirect:
        return glyphs::presetSystemServicesDirect();
    case RulePreset::bittorrentDirect:
        return glyphs::presetBittorrentDirect();
    }
    return glyphs::presetBlockQuic();
}

} // namespace RulePresetExt

QList<Rule> presetRules(const QList<RulePreset> &chosen)
{
    QList<Rule> rules;
    // Walking kRulePresets instead of `chosen` fixes the order and ignores duplicates. With
    // lanDirect ticked before blockQuic, the result is still blockQuic's one rule followed by
    // lanDirect's two.
    for (const RulePreset preset : kRulePresets) {
        if (!chosen.contains(preset)) {
            continue;
        }
        for (const QString &line : RulePresetExt::lines(preset)) {
            rules.append(Rule::parse(line));
        }
    }
    return rules;
}

RulePresetSheetState::RulePresetSheetState(QObject *parent)
    : QObject(parent)
{
}

QVariantList RulePresetSheetState::presets() const
{
    const AppLocalizations &l10n = currentAppLocalizations();
    QVariantList out;
    // The rows are rebuilt on each read, with labels in the language current at that moment. The
    // index put in each row is the one toggle() expects back.
    for (qsizetype i = 0; i < qsizetype(kRulePresets.size()); ++i) {
        const RulePreset preset = kRulePresets[static_cast<std::size_t>(i)];
        out.append(QVariantMap{
            {QStringLiteral("index"), int(i)},
            {QStringLiteral("label"), RulePresetExt::label(preset, l10n)},
            {QStringLiteral("lines"), RulePresetExt::lines(preset)},
            {QStringLiteral("glyph"), QVariant::fromValue(&RulePresetExt::glyph(preset))},
            {QStringLiteral("chosen"), chosen_.contains(preset)},
        });
    }
    return out;
}

void RulePresetSheetState::toggle(int index)
{
    // An index from QML that fits no preset is dropped without a signal.
    if (index < 0 || index >= int(kRulePresets.size())) {
        return;
    }
    const RulePreset preset = kRulePresets[static_cast<std::size_t>(index)];
    // removeOne() returns false when the preset was not ticked, so one call both tests and
    // unticks. This also keeps each preset in the list at most once.
    if (!chosen_.removeOne(preset)) {
        chosen_.append(preset);
    }
    emit changed();
}

bool RulePresetSheetState::isChosen(int index) const
{
    // The range checks must come first: && stops there, before a bad index reaches the array.
    return index >= 0 && index < int(kRulePresets.size())
        && chosen_.contains(kRulePresets[static_cast<std::size_t>(index)]);
}

QVariantList RulePresetSheetState::confirmedRules() const
{
    QVariantList out;
    // The lines are parsed again on every call, so calling twice gives the same rules under
    // different ids. The ticks are left as they are.
    for (const Rule &rule : presetRules(chosen_)) {
        out.append(QVariant::fromValue(rule));
    }
    return out;
}

} // namespace tovrin
