/*
 * Gives QML the translated texts, one glyph and the theme's tone colours through a single shared
 * object. The object stores none of them: each getter asks the current catalogue or theme when
 * called. A loaded locale is passed on as changed(), which makes bindings read the texts again.
 */
#include "views/rules/rule_kit.h"

#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/icons/glyph_icon.h"
#include "ui/icons/glyphs.h"
#include "ui/theme/theme_controller.h"
#include "views/rules/added_rules_state.h"

#include <QQmlEngine>

namespace tovrin {

RuleKit::RuleKit()
{
    connect(&LocaleNotifier::instance(), &LocaleNotifier::localeLoaded, this, &RuleKit::changed);
}

RuleKit *RuleKit::create(QQmlEngine *, QJSEngine *)
{
    // One per process: every engine shares it, and none may delete it.
    static RuleKit *const texts = new RuleKit();
    QQmlEngine::setObjectOwnership(texts, QQmlEngine::CppOwnership);
    return texts;
}

#define TOVRIN_RULE_TEXT_DEFINITION(name)                                                                              \
    QString RuleKit::name() const                                                                                      \
    {                                                                                                                  \
        return currentAppLocalizations().name();                                                                       \
    }
// Writes one getter body for each name in the header's list, so every name there must also be a
// catalogue method callable without arguments.
TOVRIN_RULE_TEXTS(TOVRIN_RULE_TEXT_DEFINITION)
#undef TOVRIN_RULE_TEXT_DEFINITION

QString RuleKit::deleteLabel() const
{
    // `delete` is a C++ keyword, so this text cannot share its name with the property and is
    // written by hand.
    return currentAppLocalizations().delete_();
}

QString RuleKit::noRules() const
{
    const AppLocalizations &l10n = currentAppLocalizations();
    return l10n.nullTip(l10n.rule());
}

QVariant RuleKit::listGlyph() const
{
    return QVariant::fromValue(&glyphs::list());
}

QColor RuleKit::toneColor(int tone, bool) const
{
    const ColorScheme &scheme = ThemeController::instance().theme().colorScheme;
    // The tone arrives as a plain int from QML. A value outside the enum, such as 9, matches no
    // case and ends with the error colour, like RuleTone::error itself.
    switch (static_cast<RuleTone>(tone)) {
    case RuleTone::success:
        return ColorSchemeExtension::success(scheme);
    case RuleTone::warning:
        return ColorSchemeExtension::warning(scheme);
    case RuleTone::tertiary:
        return scheme.tertiary();
    case RuleTone::error:
        break;
    }
    return scheme.error();
}

} // namespace tovrin
