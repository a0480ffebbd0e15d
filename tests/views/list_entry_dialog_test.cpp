/*
 * Checks the dialog that adds or edits one entry of a string list, working on its C++ object
 * without showing a window. The first test calls the validator by itself; the rest build an
 * EntryDialog from listEntryDialogSetup, put text in with editValue or editBatch, and then read
 * the messages and the outcome of submit. Single and batch mode share one dialog but hold separate
 * texts, and toggleBatch moves between them. Confirming leaves a list in result even for one
 * value, while cancelling leaves none.
 */
#include "views/form/list_entry_dialog.h"

#include "l10n/app_localizations.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

class ListEntryDialogTest : public ::testing::Test {
protected:
    // The tests compare messages as literal English text, so the English catalogue has to be
    // loaded before each of them runs.
    void SetUp() override { AppLocalizations::load(Locale{QStringLiteral("en"), std::nullopt, std::nullopt}); }

    // The entries already in the list: a, b and c count as duplicates below, while letters such as
    // d and e are new.
    const QStringList items{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
};

TEST_F(ListEntryDialogTest, SingleValidatorChecksInItsOrder)
{
    const ListEntryValidator noX = [](const QString &value) -> std::optional<QString> {
        return value.contains(u'x') ? std::optional<QString>(QStringLiteral("no x here")) : std::nullopt;
    };
    // An oldValue of nullopt means an entry is being added, otherwise it is the one being edited.
    // A message of nullopt means the text is accepted.
    struct Case {
        std::optional<QString> oldValue;
        std::optional<QString> text;
        std::optional<QString> message;
    };
    // The limit is 8 characters, so the nine of "abcdefghi" are one too many. A missing text and a
    // blank one both count as empty. The last case passes because trimming and unquoting turn it
    // into d, which is not in the list.
    const Case cases[] = {
        {std::nullopt, QStringLiteral("d, e"), QStringLiteral("Value must be a single item")},
        {std::nullopt, QStringLiteral("abcdefghi"), QStringLiteral("Value must be at most 8 characters")},
        {std::nullopt, QString(), QStringLiteral("Value cannot be empty")},
        {std::nullopt, std::nullopt, QStringLiteral("Value cannot be empty")},
        {std::nullopt, QStringLiteral("  "), QStringLiteral("Value cannot be empty")},
        {std::nullopt, QStringLiteral("b"), QStringLiteral("Value already exists")},
        // The edited value itself, unchanged, passes; another existing one does not.
        {QStringLiteral("b"), QStringLiteral("b"), std::nullopt},
        {QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("Value already exists")},
        // The caller's check comes last: "xx, yy" is refused as two values first.
        {std::nullopt, QStringLiteral("xx"), QStringLiteral("no x here")},
        {std::nullopt, QStringLiteral("xx, yy"), QStringLiteral("Value must be a single item")},
        {std::nullopt, QStringLiteral(" \"d\" "), std::nullopt},
    };
    for (const Case &c : cases) {
        // The old value is bound when the validator is made, so each case needs its own.
        const auto validate = listEntryValidator(items, c.oldValue, 8, noX);
        EXPECT_EQ(validate(c.text), c.message) << c.text.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST_F(ListEntryDialogTest, StoresTheTrimmedUnquotedValue)
{
    EntryDialog dialog(listEntryDialogSetup(items, std::nullopt, 64, {}, QStringLiteral("Hosts")));
    // The outer blanks go first and the quotes after them, which leaves x.
    dialog.editValue(QStringLiteral("  \"x\"  "));
    ASSERT_TRUE(dialog.submit());
    EXPECT_EQ(dialog.result(), QVariantList{QStringLiteral("x")});
}

TEST_F(ListEntryDialogTest, InvalidSingleTextStaysOpenWithItsMessage)
{
    EntryDialog dialog(listEntryDialogSetup(items, std::nullopt, 64, {}, QStringLiteral("Hosts")));
    EXPECT_EQ(dialog.valueError(), QString()) << "silent before the user types";
    // Nothing has been typed yet, so it is the refused submit that brings the message out.
    EXPECT_FALSE(dialog.submit());
    EXPECT_EQ(dialog.valueError(), QStringLiteral("Value cannot be empty"));
    dialog.editValue(QStringLiteral("a, b"));
    EXPECT_FALSE(dialog.submit());
    EXPECT_FALSE(dialog.closed());
    EXPECT_EQ(dialog.valueError(), QStringLiteral("Value must be a single item"));
}

TEST_F(ListEntryDialogTest, BatchModeOffersEveryNewValue)
{
    EntryDialog dialog(listEntryDialogSetup(items, std::nullopt, 64, {}, QStringLiteral("Hosts")));
    ASSERT_TRUE(dialog.offersBatch());
    EXPECT_EQ(dialog.toggleLabel(), QStringLiteral("Batch add"));
    dialog.toggleBatch();
    EXPECT_EQ(dialog.title(), QStringLiteral("Batch add"));
    EXPECT_EQ(dialog.toggleLabel(), QStringLiteral("Single add"));
    EXPECT_EQ(dialog.batchAssist(), QStringLiteral("One item per line, or separated by commas"));
    EXPECT_FALSE(dialog.canSubmit());

    dialog.editBatch(QStringLiteral("d, e"));
    EXPECT_EQ(dialog.batchAssist(), QStringLiteral("2 to add, 0 skipped as existing"));
    ASSERT_TRUE(dialog.canSubmit());

    // Entries that already exist are skipped rather than reported as errors. With all three
    // skipped nothing is left to add, and submit refuses by itself as well as canSubmit.
    dialog.editBatch(QStringLiteral("a\nb\nc"));
    EXPECT_EQ(dialog.batchAssist(), QStringLiteral("0 to add, 3 skipped as existing"));
    EXPECT_FALSE(dialog.canSubmit());
    EXPECT_FALSE(dialog.submit());

    // The existing a drops out without blocking the other two, which come back in the order typed.
    dialog.editBatch(QStringLiteral("d\ne\na"));
    ASSERT_TRUE(dialog.submit());
    EXPECT_EQ(dialog.result(), (QVariantList{QStringLiteral("d"), QStringLiteral("e")}));
}

TEST_F(ListEntryDialogTest, BatchIssuesUseTheCallersMessageAndBlockConfirm)
{
    const ListEntryValidator noX = [](const QString &value) -> std::optional<QString> {
        return value.contains(u'x') ? std::optional<QString>(QStringLiteral("no x here")) : std::nullopt;
    };
    EntryDialog dialog(listEntryDialogSetup(items, std::nullopt, 4, noX, QStringLiteral("Hosts")));
    dialog.toggleBatch();
    dialog.editBatch(QStringLiteral("x1\nok\ntoolong\nx2\nx3\nx4"));
    EXPECT_EQ(dialog.batchError(),
        QStringLiteral("Line 1: no x here\nLine 3: Value must be at most 4 characters\nLine 4: no x here"));
    EXPECT_FALSE(dialog.canSubmit());
}

TEST_F(ListEntryDialogTest, ToggleSeedsOnlyAnEmptyBatchAndKeepsBothTexts)
{
    EntryDialog dialog(listEntryDialogSetup(items, std::nullopt, 64, {}, QStringLiteral("Hosts")));
    // The batch text is seeded with the trimmed x, while the single field keeps its blanks for the
    // way back.
    dialog.editValue(QStringLiteral("  x  "));
    dialog.toggleBatch();
    EXPECT_EQ(dialog.batchText(), QStringLiteral("x"));
    dialog.editBatch(QStringLiteral("y\nz"));
    dialog.toggleBatch();
    EXPECT_FALSE(dialog.batchMode());
    EXPECT_EQ(dialog.valueText(), QStringLiteral("  x  "));
    // The batch already holds text by now, so w must not replace it.
    dialog.editValue(QStringLiteral("w"));
    dialog.toggleBatch();
    EXPECT_EQ(dialog.batchText(), QStringLiteral("y\nz"));
    EXPECT_TRUE(dialog.canSubmit());
}

TEST_F(ListEntryDialogTest, EditingOffersNoBatchAndCancelGivesNone)
{
    EntryDialog dialog(listEntryDialogSetup(items, QStringLiteral("b"), 64, {}, QStringLiteral("Hosts")));
    EXPECT_FALSE(dialog.offersBatch());
    EXPECT_EQ(dialog.title(), QStringLiteral("Edit"));
    EXPECT_EQ(dialog.valueText(), QStringLiteral("b"));
    QSignalSpy finished(&dialog, &EntryDialog::finished);
    dialog.cancel();
    EXPECT_EQ(finished.count(), 1);
    // Cancelling gives no list at all, which a caller can tell apart from an empty one;
    // resultValue says the same with an invalid QVariant.
    EXPECT_EQ(dialog.result(), std::nullopt);
    EXPECT_FALSE(dialog.resultValue().isValid());
}

} // namespace
