/*
 * Supplies the tools page's title and its language row. The language setting is watched in a
 * provider container, reduced to a choice by localeChoiceOf() and kept in locale_. Choosing a
 * language only updates the setting; locale_ follows through the watch. No value stands for the
 * default choice throughout, and QML sees it as null.
 */
#include "views/tools/tools_view_state.h"

#include "common/ui_text/l10n_labels.h"
#include "l10n/app_localizations.h"
#include "l10n/locale.h"
#include "l10n/locale_notifier.h"
#include "providers/config.h"
#include "state/provider_scope.h"
#include "tovrin/tovrin_tr.h"

#include <QQmlEngine>

namespace tovrin {

namespace {

std::optional<QString> choiceFrom(const QVariant &value)
{
    // Null, undefined and empty text all mean the default choice.
    if (value.isNull() || !value.isValid()) {
        return std::nullopt;
    }
    const QString text = value.toString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QVariant choiceTo(const std::optional<QString> &choice)
{
    // A nullptr variant reaches QML as null, matching the first entry of localeOptions(); an empty
    // QVariant would arrive as undefined.
    return choice ? QVariant(*choice) : QVariant::fromValue(nullptr);
}

} // namespace

std::optional<QString> localeChoiceOf(const std::optional<QString> &stored)
{
    const std::optional<Locale> locale = getLocaleForString(stored);
    if (!locale) {
        return std::nullopt;
    }
    return locale->toString();
}

QString localeChoiceLabel(const std::optional<QString> &choice)
{
    if (!choice) {
        return currentAppLocalizations().defaultText();
    }
    const std::optional<Locale> locale = getLocaleForString(choice);
    // A text that can't be read as a locale is shown unchanged.
    return locale ? localeLabel(*locale) : *choice;
}

ToolsViewState::ToolsViewState(QObject *parent)
    : QObject(parent)
{
    connect(&LocaleNotifier::instance(), &LocaleNotifier::localeLoaded, this, [this] {
        emit titleChanged();
        // The labels are in the new language too.
        emit localeChanged();
    });
}

ToolsViewState::~ToolsViewState() = default;

void ToolsViewState::componentComplete()
{
    // Runs once QML has set the properties. A container already given from C++ is kept, and an
    // object without an engine stays without one.
    if (container_ == nullptr) {
        if (const QQmlEngine *engine = qmlEngine(this)) {
            setContainer(ProviderScope::of(engine));
        }
    }
}

void ToolsViewState::setContainer(ProviderContainer *container)
{
    // Closed first, so the previous container can no longer change locale_.
    localeWatch_.close();
    container_ = container;
    if (container_ == nullptr) {
        return;
    }
    ListenOptions options;
    // Delivers the stored language at once instead of waiting for its next change.
    options.fireImmediately = true;
    localeWatch_ = container_->listen(
        appSettingProvider.select([](const AppSettingProps &props) { return props.locale; }),
        [this](const std::optional<QString> &stored) {
            const std::optional<QString> next = localeChoiceOf(stored);
            // Choices are compared after parsing, so a stored text that yields the same locale
            // raises no signal.
            if (next != locale_) {
                locale_ = next;
                emit localeChanged();
            }
        },
        options);
}

QString ToolsViewState::title()
{
    return tovrin::tr(QStringLiteral("高级设置"), QStringLiteral("Advanced settings"));
}

QVariant ToolsViewState::locale() const
{
    return choiceTo(locale_);
}

QVariantList ToolsViewState::localeOptions()
{
    // These must be spelled as Locale::toString() gives them, since locale() reports that form and
    // a row can only match equal texts.
    return {QVariant::fromValue(nullptr), QStringLiteral("en"), QStringLiteral("zh_CN")};
}

QString ToolsViewState::localeLabel(const QVariant &choice)
{
    return localeChoiceLabel(choiceFrom(choice));
}

void ToolsViewState::chooseLocale(const QVariant &choice)
{
    if (container_ == nullptr) {
        return;
    }
    const std::optional<QString> text = choiceFrom(choice);
    // The update works on a copy of the current settings, so the other fields keep their values.
    container_->notifier(appSettingProvider).update([&text](AppSettingProps props) {
        props.locale = text;
        return props;
    });
}

} // namespace tovrin
