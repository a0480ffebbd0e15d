/*
 * Builds the two language tables from the catalogue and registers the one that fits a requested
 * locale. initializeMessages resolves the name against the loader map, then hands intl a finder
 * that resolves it again against the tables. The names in deferredLibraries and findExact
 * therefore have to agree. Tables are built lazily, so a language that is not asked for costs
 * nothing.
 */
#include "l10n/messages_all.h"

#include "l10n/intl.h"
#include "l10n/message_lookup.h"

namespace tovrin {
namespace {

MessageLookup buildTable(const QString &localeName, bool english)
{
    MessageLookup table(localeName);
    for (std::size_t i = 0; i < kMessageCount; ++i) {
        const MessageInfo &messageInfo = kMessageInfos[i];
        MessageLookup::Entry entry;
        if (english) {
            entry.text = QString::fromUtf8(messageInfo.english);
            if (messageInfo.plural) {
                // The English plural entries pick their own form for the count.
                entry.selectsPlural = true;
                // Without a text for one, the entry's optional stays unset and intl::plural falls
                // back to the other form.
                if (messageInfo.englishOne != nullptr) {
                    entry.one = QString::fromUtf8(messageInfo.englishOne);
                }
            }
        } else {
            // Chinese has one form: the count is just inserted.
            entry.text = QString::fromUtf8(messageInfo.chinese);
        }
        table.set(static_cast<MessageId>(i), std::move(entry));
    }
    return table;
}

} // namespace

const MessageLookup &messagesEn()
{
    // A function-local static gives the table a fixed address, so pointers handed out by findExact
    // stay valid while the program runs.
    static const MessageLookup table = buildTable(QStringLiteral("en"), true);
    return table;
}

const MessageLookup &messagesZhCN()
{
    static const MessageLookup table = buildTable(QStringLiteral("zh_CN"), false);
    return table;
}

const QHash<QString, std::function<void()>> &deferredLibraries()
{
    static const QHash<QString, std::function<void()>> libraries = {
        {QStringLiteral("en"), [] {}},
        {QStringLiteral("zh_CN"), [] {}},
    };
    return libraries;
}

bool initializeMessages(const QString &localeName)
{
    const auto &libraries = deferredLibraries();
    // "zh_Hans_CN" is no key itself, but dropping the script gives "zh_CN", which is. "fr" matches
    // nothing, and returning then leaves the registry as it was.
    const auto matched
        = intl::verifiedLocale(localeName, [&libraries](const QString &name) { return libraries.contains(name); });
    if (!matched) {
        return false;
    }
    // The matched name is a key of the map, so value() gives a real loader and not an empty
    // function, whose call would throw.
    libraries.value (*matched)();
    // The registry has to be in place before a table is added to it.
    intl::initializeRegistry();
    intl::addLocale(*matched, findGeneratedMessagesFor);
    return true;
}

const MessageLookup *findGeneratedMessagesFor(const QString &localeName)
{
    const auto actual = intl::verifiedLocale(localeName, messagesExistFor);
    if (!actual) {
        return nullptr;
    }
    return findExact(*actual);
}

const MessageLookup *findExact(const QString &localeName)
{
    if (localeName == QStringLiteral("en")) {
        return &messagesEn();
    }
    if (localeName == QStringLiteral("zh_CN")) {
        return &messagesZhCN();
    }
    return nullptr;
}

bool messagesExistFor(const QString &localeName)
{
    // The first lookup of a name builds its table, which can throw, for example when memory runs
    // out; that counts as no table.
    try {
        return findExact(localeName) != nullptr;
    } catch (...) {
        return false;
    }
}

} // namespace tovrin
