/*
 * Checks the message catalogue as data: keys are unique and lead back to their ids, and both
 * languages fill each entry with the placeholders its parameters declare. Two helpers reduce a
 * text and a parameter list to sets of names that can be compared. The last test goes through the
 * public text lookup to show that the loaded English table repeats the built-in defaults.
 */
#include "l10n/app_localizations.h"
#include "l10n/message_catalogue.h"
#include "l10n/message_lookup.h"
#include "l10n/messages_all.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

// The placeholder names of a text, or a failure text for a stray brace.
QSet<QString> placeholdersOf(const QString &text, QString *error)
{
    // The error text is written just when a stray brace is found, so callers pass a fresh string
    // for each message.
    QSet<QString> names;
    static const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z]+)\\}"));
    QString rest = text;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        names.insert(it.next().captured(1));
    }
    // Once well-formed placeholders are removed, any remaining brace is an error. "{name" or
    // "{a1}" is caught this way, since the pattern accepts letters only.
    rest.remove(placeholder);
    if (rest.contains('{') || rest.contains('}')) {
        *error = QStringLiteral("stray brace in: ") + text;
    }
    return names;
}

QSet<QString> paramsOf(const MessageInfo &messageInfo)
{
    QSet<QString> names;
    // Only the first arity entries of the parameter array count, so the rest must not be read as
    // names.
    for (int i = 0; i < messageInfo.arity; ++i) {
        const auto name = messageInfo.params[static_cast<std::size_t>(i)].name;
        names.insert(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    }
    return names;
}

} // namespace

TEST(MessageCatalogue, HasEveryKeyOnce)
{
    // A fixed total makes adding or removing a message a deliberate change here as well.
    EXPECT_EQ(kMessageCount, 285u);
    QSet<QString> keys;
    for (std::size_t i = 0; i < kMessageCount; ++i) {
        // The cast relies on ids running without gaps from 0 to kMessageCount - 1.
        const auto id = static_cast<MessageId>(i);
        const QString key = messageKey(id);
        EXPECT_FALSE(keys.contains(key)) << key.toStdString();
        keys.insert(key);
        EXPECT_EQ(messageIdOf(key), id) << key.toStdString();
    }
    // The catalogue key is the plain word; the underscore belongs to the C++ enumerator alone and
    // is not accepted as a key.
    EXPECT_EQ(messageIdOf(u"delete"), MessageId::delete_);
    EXPECT_EQ(messageIdOf(u"delete_"), std::nullopt);
    EXPECT_EQ(messageIdOf(u"nonsense"), std::nullopt);
}

TEST(MessageCatalogue, BothTablesHoldEveryKeyWithItsPlaceholders)
{
    for (std::size_t i = 0; i < kMessageCount; ++i) {
        const auto id = static_cast<MessageId>(i);
        const MessageInfo &messageInfo = messageInfoOf(id);
        const std::string key(messageInfo.key);
        EXPECT_TRUE(messagesEn().contains(id)) << key;
        EXPECT_TRUE(messagesZhCN().contains(id)) << key;
        const QSet<QString> params = paramsOf(messageInfo);
        for (const char *text : {messageInfo.english, messageInfo.chinese}) {
            QString error;
            const QString value = QString::fromUtf8(text);
            EXPECT_FALSE(value.isEmpty()) << key;
            // Comparing sets lets a translation reorder or repeat a placeholder, but not drop or
            // invent one.
            EXPECT_EQ(placeholdersOf(value, &error), params) << key << ": " << value.toStdString();
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        }
        if (messageInfo.plural) {
            // The text for one spells the number out, so it needs no placeholder.
            QString error;
            // A null pointer would turn into an empty string and pass the placeholder check below,
            // so it has to stop the test here.
            ASSERT_NE(messageInfo.englishOne, nullptr) << key;
            EXPECT_TRUE(placeholdersOf(QString::fromUtf8(messageInfo.englishOne), &error).isEmpty()) << key;
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        }
    }
}

TEST(MessageCatalogue, EnglishTableEqualsEnglishDefaults)
{
    AppLocalizations::resetForTests();
    QStringList defaults;
    // Created before any load, so the first loop collects the built-in defaults. The same object
    // then reads from the loaded tables.
    const AppLocalizations l10n;
    QVariantList args{QStringLiteral("A"), 7, QStringLiteral("C")};
    for (std::size_t i = 0; i < kMessageCount; ++i) {
        defaults.append(l10n.text(static_cast<MessageId>(i), args));
    }
    AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
    for (std::size_t i = 0; i < kMessageCount; ++i) {
        EXPECT_EQ(l10n.text(static_cast<MessageId>(i), args), defaults[static_cast<qsizetype>(i)]);
    }
    AppLocalizations::load(Locale{"zh", std::nullopt, "CN"});
    int differing = 0;
    for (std::size_t i = 0; i < kMessageCount; ++i) {
        differing += l10n.text(static_cast<MessageId>(i), args) != defaults[static_cast<qsizetype>(i)] ? 1 : 0;
    }
    // Only the few texts that read alike in both languages stay the same.
    EXPECT_GT(differing, 260);
    // There is no fixture here to restore the shared state, so the test clears it itself.
    AppLocalizations::resetForTests();
}
