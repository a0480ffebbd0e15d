#pragma once

// @brief The UI kit's own texts, handed out from the application catalogue.

#include "l10n/app_localizations.h"

#include <QString>

namespace tovrin {

/// The twelve texts the kit's page frame, search field, sort handle and
/// dialogs show; each is the catalogue text of the same name, so it follows
/// the current language.
class AppUiLocalizations {
public:
    explicit AppUiLocalizations(AppLocalizations l10n = {})
        : l10n_(l10n)
    {
    }

    [[nodiscard]] QString back() const { return l10n_.back(); }
    [[nodiscard]] QString cancel() const { return l10n_.cancel(); }
    [[nodiscard]] QString clearSearch() const { return l10n_.clearSearch(); }
    [[nodiscard]] QString close() const { return l10n_.close(); }
    [[nodiscard]] QString hidePassword() const { return l10n_.hidePassword(); }
    [[nodiscard]] QString more() const { return l10n_.more(); }
    [[nodiscard]] QString noSearchResults() const { return l10n_.noSearchResults(); }
    [[nodiscard]] QString reset() const { return l10n_.reset(); }
    [[nodiscard]] QString search() const { return l10n_.search(); }
    [[nodiscard]] QString showPassword() const { return l10n_.showPassword(); }
    [[nodiscard]] QString sort() const { return l10n_.sort(); }
    [[nodiscard]] QString submit() const { return l10n_.submit(); }

private:
    AppLocalizations l10n_;
};

/// Makes AppUiLocalizations: supports what AppLocalizationDelegate supports,
/// and loading a locale loads the catalogue for it.
class AppUiLocalizationsDelegate {
public:
    [[nodiscard]] bool isSupported(const Locale &locale) const { return AppLocalizationDelegate().isSupported(locale); }
    AppUiLocalizations load(const Locale &locale) const { return AppUiLocalizations(AppLocalizations::load(locale)); }
    [[nodiscard]] bool shouldReload(const AppUiLocalizationsDelegate & /*old*/) const { return false; }
};

} // namespace tovrin
