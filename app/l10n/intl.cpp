/*
 * Keeps the registered message tables and the current locale name, and turns a message id with
 * arguments into text. A lookup matches the current name to a table through a list of ever more
 * general candidates and remembers the result until the name changes or a table is added. When no
 * table answers, the built-in English text is used, with its plural form chosen and its
 * placeholders filled here. Lookups find nothing until initializeRegistry() has been called.
 */
#include "l10n/intl.h"

#include "l10n/message_lookup.h"

#include <QHash>
#include <QRegularExpression>

namespace tovrin::intl {
namespace {

// The locale name lookups use before any load, as the platform would report it.
const QString kSystemLocaleName = QStringLiteral("en_US");

struct Registry {
    std::optional<QString> defaultLocale;
    bool initialized = false;
    // The tables are borrowed: nothing here deletes them, so they must outlive their registration.
    QHash<QString, const MessageLookup *> tables;
    // The last lookup's locale name and the table found for it (maybe none).
    std::optional<QString> cachedName;
    const MessageLookup *cachedTable = nullptr;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

// Old and new codes of the same language, listed in both directions because callers do a single
// lookup by key.
const QHash<QString, QString> &legacyAliases()
{
    static const QHash<QString, QString> aliases = {
        {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("he"), QStringLiteral("iw")},
        {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("id"), QStringLiteral("in")},
        {QStringLiteral("no"), QStringLiteral("nb")},
        {QStringLiteral("nb"), QStringLiteral("no")},
        {QStringLiteral("tl"), QStringLiteral("fil")},
        {QStringLiteral("fil"), QStringLiteral("tl")},
    };
    return aliases;
}

const QRegularExpression &separator()
{
    static const QRegularExpression pattern(QStringLiteral("[-_]"));
    return pattern;
}

QString languageOf(const QString &name)
{
    const qsizetype end = name.indexOf(separator());
    return end < 0 ? name : name.left(end);
}

QString argumentText(const QStringList &args, qsizetype index)
{
    return index < args.size() ? args.at(index) : QString();
}

} // namespace

// Joins the parts with underscores and upper-cases a last part of up to three characters. "en-us"
// becomes "en_US" and "zh-Hans-CN" becomes "zh_Hans_CN", while "zh-Hans" becomes "zh_Hans". A name
// without a separator is returned unchanged, in its own letter case.
QString canonicalizedLocale(const QString &name)
{
    const qsizetype first = name.indexOf(separator());
    if (first < 0) {
        return name;
    }
    QStringList rest = name.mid(first + 1).split(separator());
    // Only a region is upper-cased; a script ("Hans") keeps its case.
    QString &last = rest.last();
    if (last.size() <= 3) {
        last = last.toUpper();
    }
    return name.left(first) + QLatin1Char('_') + rest.join(QLatin1Char('_'));
}

// Tries candidates from the most exact to the most general and returns the first known one. For
// "zh-Hans-CN" these are the name itself, "zh_Hans_CN", "zh_CN", "zh" and "fallback". The order
// decides which table wins when several would fit.
std::optional<QString> verifiedLocale(const QString &name, const LocaleTest &isKnown)
{
    QStringList candidates{name, canonicalizedLocale(name)};
    const QStringList parts = canonicalizedLocale(name).split(QLatin1Char('_'));
    // With language, script and region present, the script is dropped, so a table registered for
    // language and region still matches.
    if (parts.size() == 3) {
        candidates.append(parts.at(0) + QLatin1Char('_') + parts.at(2));
    }
    const QString language = languageOf(name);
    candidates.append(language);
    const auto &aliases = legacyAliases();
    if (aliases.contains(name)) {
        candidates.append(aliases.value(name));
    }
    if (aliases.contains(language)) {
        const QString alias = aliases.value(language);
        if (parts.size() > 1) {
            // Swaps just the language part: "iw_IL" also tries "he_IL" before plain "he". The
            // language has the same length in the raw and the canonical name, so the cut falls at
            // the separator.
            candidates.append(alias + canonicalizedLocale(name).mid(language.size()));
        }
        candidates.append(alias);
    }
    candidates.append(QStringLiteral("fallback"));
    for (const QString &candidate : std::as_const(candidates)) {
        if (isKnown(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<QString> defaultLocale()
{
    return registry().defaultLocale;
}

void setDefaultLocale(const QString &name)
{
    registry().defaultLocale = name;
}

bool isInitialized()
{
    return registry().initialized;
}

void initializeRegistry()
{
    registry().initialized = true;
}

// The first table registered for a name stays; a repeated call returns before asking the finder.
// If the finder has no table, nothing is stored, so a later call may try again.
void addLocale(const QString &name, const MessageFinder &finder)
{
    Registry &reg = registry();
    if (reg.tables.contains(name)) {
        return;
    }
    const QString canonical = canonicalizedLocale(name);
    const MessageLookup *table = finder(canonical);
    if (table == nullptr) {
        return;
    }
    // Stored under both spellings, so that "zh-CN" and "zh_CN" each match directly.
    reg.tables.insert(name, table);
    reg.tables.insert(canonical, table);
    // A name that found no table before may find this one now.
    reg.cachedName.reset();
    reg.cachedTable = nullptr;
}

// Tests the exact key, without the candidates that verifiedLocale() would try.
bool isRegistered(const QString &name)
{
    return registry().tables.contains(name);
}

std::optional<QString> lookupMessage(MessageId id, const MessageArgs &args)
{
    Registry &reg = registry();
    if (!reg.initialized) {
        return std::nullopt;
    }
    const QString name = reg.defaultLocale.value_or(kSystemLocaleName);
    // The search runs once per change of name. A miss is cached too, as a null table, which is why
    // addLocale() has to clear the cache.
    if (reg.cachedName != name) {
        const QString matched = verifiedLocale(name, [&reg](const QString &candidate) {
            return reg.tables.contains(candidate);
        }).value_or(name);
        reg.cachedName = name;
        reg.cachedTable = reg.tables.value(matched, nullptr);
    }
    if (reg.cachedTable == nullptr) {
        return std::nullopt;
    }
    return reg.cachedTable->evaluate(id, args);
}

QString message(MessageId id, const MessageArgs &args)
{
    if (auto text = lookupMessage(id, args)) {
        return *std::move(text);
    }
    const MessageInfo &messageInfo = messageInfoOf(id);
    if (messageInfo.plural) {
        // A plural message without a singular text leaves this unset, and the general form then
        // serves for 1 as well.
        const std::optional<QString> one = messageInfo.englishOne != nullptr
            ? std::optional<QString>(QString::fromUtf8(messageInfo.englishOne))
            : std::nullopt;
        return insertPlaceholders(
            plural(args.count.value_or(0), one, QString::fromUtf8(messageInfo.english)), messageInfo, args.texts);
    }
    return insertPlaceholders(QString::fromUtf8(messageInfo.english), messageInfo, args.texts);
}

PluralCase pluralCase(qint64 count, const QString &localeName)
{
    static const QStringList withRules{QStringLiteral("en"), QStringLiteral("zh")};
    // The same candidate search reduces a full name to a language with rules: "zh_CN" arrives at
    // "zh". A language without an entry gives no value and takes the default rule below.
    const auto language
        = verifiedLocale(localeName, [](const QString &candidate) { return withRules.contains(candidate); });
    if (language == QStringLiteral("zh")) {
        return PluralCase::other;
    }
    // English and the default rule agree for whole numbers: one only for 1.
    return count == 1 ? PluralCase::one : PluralCase::other;
}

QString plural(qint64 count, const std::optional<QString> &one, const QString &other)
{
    // An exact singular text wins for 1 before the locale's rule is asked. Under "zh_CN", where
    // the rule always says other, a given singular is still used.
    if (count == 1 && one) {
        return *one;
    }
    const QString localeName = registry().defaultLocale.value_or(kSystemLocaleName);
    if (pluralCase(count, localeName) == PluralCase::one && one) {
        return *one;
    }
    return other;
}

// Replaces each {name} that matches a parameter with the argument at that parameter's position.
// The text is read once from left to right and the output is built separately, so braces inside an
// inserted argument are not expanded again.
QString insertPlaceholders(QStringView text, const MessageInfo &messageInfo, const QStringList &args)
{
    if (messageInfo.arity == 0 || !text.contains(QLatin1Char('{'))) {
        return text.toString();
    }
    QString result;
    result.reserve(text.size() + 16);
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), pos);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('}'), open);
        // Without a complete pair of braces ahead, the rest of the text is copied as it stands.
        if (open < 0 || close < 0) {
            result += text.mid(pos);
            break;
        }
        result += text.mid(pos, open - pos);
        // In "x {label} y" the braces are at 2 and 8, so the name is the 5 characters from 3, and
        // reading goes on at 9.
        const QStringView name = text.mid(open + 1, close - open - 1);
        qsizetype index = -1;
        for (int i = 0; i < messageInfo.arity; ++i) {
            const std::string_view param = messageInfo.params[static_cast<std::size_t>(i)].name;
            if (name == QLatin1String(param.data(), static_cast<qsizetype>(param.size()))) {
                index = i;
                break;
            }
        }
        // An unknown name stays in the text with its braces, while a known parameter without an
        // argument becomes empty.
        if (index < 0) {
            result += text.mid(open, close - open + 1);
        } else {
            result += argumentText(args, index);
        }
        pos = close + 1;
    }
    return result;
}

void resetForTests()
{
    // Replacing the whole registry also drops the cached table, so no result of an earlier load
    // survives.
    registry() = Registry{};
}

} // namespace tovrin::intl
