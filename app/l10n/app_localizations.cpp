/*
 * Loads a language and answers catalogue keys with their texts in the current locale. A load
 * passes the canonical locale name to the message registry, fills one process-wide slot and then
 * notifies listeners. The getters, generated from the message table by the macros below, turn
 * their arguments into texts and hand them with the message id to intl::message, which reads the
 * current name on each call. The objects therefore carry no language; the slot records that a load
 * has happened, and current() needs that load first.
 */
#include "l10n/app_localizations.h"

#include "l10n/intl.h"
#include "l10n/locale_notifier.h"
#include "l10n/messages_all.h"

#include <stdexcept>

namespace tovrin {
namespace {

// A function-local static is built at its first use, so this works whatever the initialisation
// order of other files. An empty slot means that no load has happened.
std::optional<AppLocalizations> &currentSlot()
{
    static std::optional<AppLocalizations> instance;
    return instance;
}

QString argText(qint64 value)
{
    return QString::number(value);
}

QString argText(const QString &value)
{
    return value;
}

// Relies on QVariant's own conversion; an invalid variant, or a type without a text form, gives an
// empty text.
QString argText(const QVariant &value)
{
    return value.toString();
}

// The count stays unset, which marks the arguments as those of a message without plural forms.
intl::MessageArgs argsOf(QStringList texts)
{
    return intl::MessageArgs{std::move(texts), std::nullopt};
}

// The number travels twice: as text for the placeholder and as a number for choosing the form. A
// count of 5 gives the texts {"5"} and the count 5.
QString pluralText(MessageId id, qint64 count)
{
    return intl::message(id, intl::MessageArgs{{QString::number(count)}, count});
}

} // namespace

AppLocalizations AppLocalizations::load(const Locale &locale)
{
    // A country code that is set but empty reduces the locale to its bare language code, so "en"
    // with country "" loads as "en". A country code that is not set goes through toString()
    // instead.
    const QString name = intl::canonicalizedLocale(
        locale.countryCode && locale.countryCode->isEmpty() ? locale.languageCode : locale.toString());
    // The result is not needed: without a matching table the texts fall back
    // to English, while the name still becomes current.
    initializeMessages(name);
    // The name and the slot must both be set before the notification: listeners read texts and
    // currentLocaleName() while they handle it, and would otherwise pick up the previous language.
    intl::setDefaultLocale(name);
    currentSlot() = AppLocalizations();
    LocaleNotifier::instance().notifyLoaded(name);
    return *currentSlot();
}

// The reference points into the slot. A later load assigns to the same object, so the reference
// stays valid, but resetForTests() destroys what it refers to.
const AppLocalizations &AppLocalizations::current()
{
    const auto &slot = currentSlot();
    if (!slot) {
        throw std::logic_error("AppLocalizations.current read before any load");
    }
    return *slot;
}

bool AppLocalizations::hasCurrent()
{
    return currentSlot().has_value();
}

// Answers from the intl registry, not from the slot; load() keeps the two in step.
QString AppLocalizations::currentLocaleName()
{
    return intl::defaultLocale().value_or(QString());
}

// Clears both stores together, so that current() throws again and currentLocaleName() is empty
// again.
void AppLocalizations::resetForTests()
{
    intl::resetForTests();
    currentSlot().reset();
}

QString AppLocalizations::text(MessageId id, const QVariantList &args) const
{
    const MessageInfo &messageInfo = messageInfoOf(id);
    QStringList texts;
    for (int i = 0; i < messageInfo.arity; ++i) {
        // A missing argument becomes an invalid variant, which reads as "0" for an Int parameter
        // and as an empty text otherwise. Arguments beyond the arity are ignored.
        const QVariant value = i < args.size() ? args.at(i) : QVariant();
        if (messageInfo.params[static_cast<std::size_t>(i)].kind == MessageParamKind::Int) {
            texts.append(QString::number(value.toLongLong()));
        } else {
            texts.append(value.toString());
        }
    }
    // A plural message takes its first argument as the count and does not use the collected texts;
    // without arguments the count is 0.
    if (messageInfo.plural) {
        return pluralText(id, args.isEmpty() ? 0 : args.at(0).toLongLong());
    }
    return intl::message(id, argsOf(std::move(texts)));
}

// These macros give the bodies for the getters that the header declares from the same table. The
// en and zh columns are not used here, since intl::message finds the text by id.
#define TOVRIN_MESSAGE(id, en, zh)                                                                                     \
    QString AppLocalizations::id() const                                                                               \
    {                                                                                                                  \
        return intl::message(MessageId::id, {});                                                                       \
    }
// The declared parameter type selects the argText overload, so an Int, a Text and a Value each get
// their own conversion at compile time.
#define TOVRIN_MESSAGE_1(id, k1, p1, en, zh)                                                                           \
    QString AppLocalizations::id(k1 p1) const                                                                          \
    {                                                                                                                  \
        return intl::message(MessageId::id, argsOf({argText(p1)}));                                                    \
    }
#define TOVRIN_MESSAGE_2(id, k1, p1, k2, p2, en, zh)                                                                   \
    QString AppLocalizations::id(k1 p1, k2 p2) const                                                                   \
    {                                                                                                                  \
        return intl::message(MessageId::id, argsOf({argText(p1), argText(p2)}));                                       \
    }
#define TOVRIN_MESSAGE_3(id, k1, p1, k2, p2, k3, p3, en, zh)                                                           \
    QString AppLocalizations::id(k1 p1, k2 p2, k3 p3) const                                                            \
    {                                                                                                                  \
        return intl::message(MessageId::id, argsOf({argText(p1), argText(p2), argText(p3)}));                          \
    }
#define TOVRIN_PLURAL(id, p1, enOne, enOther, zh)                                                                      \
    QString AppLocalizations::id(Int p1) const                                                                         \
    {                                                                                                                  \
        return pluralText(MessageId::id, p1);                                                                          \
    }
#include "l10n/message_table.inc"

QList<Locale> AppLocalizationDelegate::supportedLocales()
{
    // The order matters: resolveSupportedLocale() takes the first entry as its last resort.
    return {Locale{QStringLiteral("en"), std::nullopt, std::nullopt},
        Locale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}};
}

bool AppLocalizationDelegate::isSupported(const Locale &locale) const
{
    // Only the language code is compared, so zh with country TW counts as supported through the zh
    // entry.
    for (const Locale &supported : supportedLocales()) {
        if (supported.languageCode == locale.languageCode) {
            return true;
        }
    }
    return false;
}

AppLocalizations AppLocalizationDelegate::load(const Locale &locale) const
{
    return AppLocalizations::load(locale);
}

bool AppLocalizationDelegate::shouldReload(const AppLocalizationDelegate & /*old*/) const
{
    return false;
}

Locale resolveSupportedLocale(const std::optional<Locale> &requested, const QList<Locale> &preferred)
{
    const QList<Locale> supported = AppLocalizationDelegate::supportedLocales();
    // A requested locale replaces the preferred list entirely. Requesting fr while zh is preferred
    // gives English, not Chinese.
    const QList<Locale> wanted = requested ? QList<Locale>{*requested} : preferred;
    // The wanted locales form the outer loop, so the user's order wins over the supported order:
    // fr, zh, en gives the zh entry with country CN, although English is listed first among the
    // supported ones.
    for (const Locale &locale : wanted) {
        for (const Locale &candidate : supported) {
            if (candidate.languageCode == locale.languageCode) {
                return candidate;
            }
        }
    }
    return supported.first();
}

AppLocalizations loadStartupLocalizations(const std::optional<QString> &languageSetting, const QList<Locale> &preferred)
{
    // The locale goes to load() without passing through resolveSupportedLocale(), so an
    // unsupported system locale still becomes the current name.
    std::optional<Locale> locale = getLocaleForString(languageSetting);
    if (!locale) {
        locale = preferred.isEmpty() ? Locale{QStringLiteral("en"), std::nullopt, std::nullopt} : preferred.first();
    }
    return AppLocalizations::load(*locale);
}

// If nothing is loaded yet, current() throws while the static is being initialised; the static
// then stays uninitialised and the next call tries again.
const AppLocalizations &currentAppLocalizations()
{
    // Kept from the first read: instances hold nothing, so this one follows
    // every later change of language.
    static const AppLocalizations instance = AppLocalizations::current();
    return instance;
}

} // namespace tovrin
