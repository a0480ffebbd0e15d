/*
 * Exposes the catalogue to QML as a property map and finds it again from C++ through an object's
 * engine. Keys without parameters are stored as finished texts and rewritten after each load; keys
 * with parameters are stored once as JavaScript functions that call back into format(). The
 * localeName property ties the two together: the functions read it, so changing it makes bindings
 * that call them run again. Registration must come before maybeOf() can find a scope.
 */
#include "l10n/app_localizations_qml.h"

#include "l10n/locale_notifier.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml>

#include <stdexcept>

namespace tovrin {
namespace {

// The script in the constructor reads this property by the same spelling; the two must stay equal.
const QString kLocaleNameKey = QStringLiteral("localeName");

int &singletonTypeId()
{
    // A negative id means that the type is not registered; registerL10nQmlTypes() and maybeOf()
    // both test for it.
    static int id = -1;
    return id;
}

} // namespace

AppLocalizationsQml::AppLocalizationsQml(QJSEngine *engine, QObject *parent)
    : QQmlPropertyMap(this, parent)
{
    // A function for each key with parameters. It reads localeName first so
    // that a binding that calls it depends on the language.
    if (engine != nullptr) {
        QJSValue self = engine->newQObject(this);
        // The outer function is a factory that binds one key per call. L10n.portTip(label) thus
        // becomes format("portTip", [label]); arguments is only array-like, so it is copied into a
        // real array first.
        QJSValue make = engine->evaluate(
            QStringLiteral("(function(self, key) { return function() { void self.localeName;"
                           " return self.format(key, Array.prototype.slice.call(arguments)); }; })"));
        for (std::size_t i = 0; i < kMessageCount; ++i) {
            const auto id = static_cast<MessageId>(i);
            if (messageInfoOf(id).arity > 0) {
                const QString key = messageKey(id);
                insert(key, QVariant::fromValue(make.call({self, key})));
            }
        }
    }
    // Fills the map at once, because a language loaded before this object existed sends no further
    // signal.
    refresh();
    connect(&LocaleNotifier::instance(), &LocaleNotifier::localeLoaded, this, &AppLocalizationsQml::refresh);
}

QString AppLocalizationsQml::format(const QString &key, const QVariantList &args) const
{
    const auto id = messageIdOf(key);
    if (!id) {
        return {};
    }
    // A default-constructed catalogue is enough, as it reads the current locale name itself.
    return AppLocalizations().text(*id, args);
}

std::optional<AppLocalizations> AppLocalizationsQml::localizations() const
{
    if (!AppLocalizations::hasCurrent()) {
        return std::nullopt;
    }
    return AppLocalizations::current();
}

void AppLocalizationsQml::refresh()
{
    const AppLocalizations l10n;
    for (std::size_t i = 0; i < kMessageCount; ++i) {
        const auto id = static_cast<MessageId>(i);
        if (messageInfoOf(id).arity == 0) {
            insert(messageKey(id), l10n.text(id));
        }
    }
    // Last, so that functions re-run after the plain texts are in place.
    insert(kLocaleNameKey, AppLocalizations::currentLocaleName());
}

void registerL10nQmlTypes()
{
    if (singletonTypeId() >= 0) {
        return;
    }
    singletonTypeId() = qmlRegisterSingletonType<AppLocalizationsQml>("Tovrin.L10n", 1, 0, "L10n",
        [](QQmlEngine *, QJSEngine *engine) -> QObject * { return new AppLocalizationsQml(engine); });
}

std::optional<AppLocalizations> AppLocalizations::maybeOf(const QObject *context)
{
    if (context == nullptr || singletonTypeId() < 0) {
        return std::nullopt;
    }
    QQmlEngine *engine = qmlEngine(context);
    if (engine == nullptr) {
        // The context may be the engine itself, which does not belong to another engine's context.
        engine = qobject_cast<QQmlEngine *>(const_cast<QObject *>(context));
    }
    if (engine == nullptr) {
        return std::nullopt;
    }
    // Each engine has its own instance of the singleton, and asking for it creates it if QML has
    // not used it yet.
    auto *scope = engine->singletonInstance<AppLocalizationsQml *>(singletonTypeId());
    return scope != nullptr ? scope->localizations() : std::nullopt;
}

AppLocalizations AppLocalizations::of(const QObject *context)
{
    auto found = maybeOf(context);
    if (!found) {
        throw std::logic_error("AppLocalizations.of: no localisation scope holds the catalogue");
    }
    return *found;
}

} // namespace tovrin
