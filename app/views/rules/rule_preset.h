#pragma once

// @brief The ready-made rule groups of the quick actions sheet, and the
// sheet's state: which of them the user has ticked.

#include "models/rule.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace tovrin {

class AppLocalizations;
struct Glyph;

enum class RulePreset {
    blockQuic,
    blockStun,
    blockDot,
    blockLoopback,
    lanDirect,
    systemServicesDirect,
    bittorrentDirect,
};

inline constexpr std::array kRulePresets{
    RulePreset::blockQuic,
    RulePreset::blockStun,
    RulePreset::blockDot,
    RulePreset::blockLoopback,
    RulePreset::lanDirect,
    RulePreset::systemServicesDirect,
    RulePreset::bittorrentDirect,
};

namespace RulePresetExt {
/// The preset's rules in the core's one-line form, in the order they are put.
[[nodiscard]] const QStringList &lines(RulePreset preset);
[[nodiscard]] QString label(RulePreset preset, const AppLocalizations &l10n);
/// Its list icon.
[[nodiscard]] const Glyph &glyph(RulePreset preset);
} // namespace RulePresetExt

/// The rules of the chosen presets (in any order given), in preset order,
/// each line read with a fresh id.
[[nodiscard]] QList<Rule> presetRules(const QList<RulePreset> &chosen);

/// @brief `_RulePresetSheetState`: the presets as rows for the sheet, the
/// ticked ones, and the rules they make on confirm.
class RulePresetSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    /// One map per preset, in order: {index, label, lines (texts), glyph, chosen}.
    Q_PROPERTY(QVariantList presets READ presets NOTIFY changed)
    Q_PROPERTY(bool hasChosen READ hasChosen NOTIFY changed)

public:
    explicit RulePresetSheetState(QObject *parent = nullptr);

    [[nodiscard]] QVariantList presets() const;
    [[nodiscard]] bool hasChosen() const { return !chosen_.isEmpty(); }
    /// In the order they were ticked.
    [[nodiscard]] const QList<RulePreset> &chosen() const { return chosen_; }

    /// `_handleToggle`.
    Q_INVOKABLE void toggle(int index);
    Q_INVOKABLE bool isChosen(int index) const;
    /// `_handleConfirm`'s list: the chosen presets' rules (Rule values).
    Q_INVOKABLE QVariantList confirmedRules() const;

signals:
    void changed();

private:
    QList<RulePreset> chosen_;
};

} // namespace tovrin
