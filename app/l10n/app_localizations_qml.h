#pragma once

// @brief The catalogue for QML: the singleton L10n of the module Tovrin.L10n.
//
// Every plain key is a property (L10n.save), every key with parameters a
// function (L10n.emptyTip(label)), and L10n.localeName the current locale
// name. All of them notify when the language changes, so bindings such as
// `text: L10n.save` or `text: L10n.portTip(label)` follow without a restart.

#include "l10n/app_localizations.h"

#include <QQmlPropertyMap>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

class AppLocalizationsQml : public QQmlPropertyMap {
    Q_OBJECT
public:
    explicit AppLocalizationsQml(QJSEngine *engine, QObject *parent = nullptr);

    /// The text of any key with its arguments in parameter order; an empty
    /// text for an unknown key.
    Q_INVOKABLE QString format(const QString &key, const QVariantList &args = {}) const;

    /// The catalogue this scope holds, once a locale has been loaded.
    [[nodiscard]] std::optional<AppLocalizations> localizations() const;

private:
    void refresh();
};

/// Registers the singleton L10n under the import "Tovrin.L10n 1.0". Safe to
/// call more than once.
void registerL10nQmlTypes();

} // namespace tovrin
