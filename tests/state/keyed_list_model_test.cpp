// The keyed list model: an update reaches the views as row removals,
// insertions, moves and field changes, never as a reset.

#include "state/keyed_list_model.h"
#include "state/provider_list.h"
#include "support/qt_warnings.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace tovrin;

namespace keyed_list_model_test {

/// A row as a screen shows it: keyed by name.
class Row {
    // The declaration order of these properties matters: textOf and the role test read name, size
    // and note as recordRole + 1, + 2 and + 3.
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(int size MEMBER size)
    Q_PROPERTY(QString note MEMBER note)

public:
    QString name;
    int size = 0;
    QString note;

    // The random tests compare whole row vectors with this, so a difference in any of the three
    // fields counts.
    bool operator==(const Row &) const = default;
};

using Model = KeyedListModel<Row>;

// The key is the name alone, so b:2 followed by b:5 is the same row with a changed size, not a
// removal and an insertion.
Model::KeyFunction byName()
{
    return [](const Row &row) { return row.name; };
}

/// "a:1 b:2" -> rows a (size 1) and b (size 2); a third part is the note.
std::vector<Row> rowsOf(const QString &text)
{
    std::vector<Row> rows;
    // Empty parts are skipped so that an empty text gives no rows, where a plain split would give
    // one row with an empty name.
    for (const QString &entry : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        // value() returns an empty string for a missing part, so "a:1" gets an empty note and
        // "b:3:x" becomes name b, size 3, note x.
        rows.push_back(Row{parts.value(0), parts.value(1).toInt(), parts.value(2)});
    }
    return rows;
}

// Reads through index() and data() as a view would, not through rows(), so a wrong role shows up
// in the text as well as a wrong row.
QString textOf(const Model &model)
{
    QStringList entries;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex at = model.index(row);
        QString entry = at.data(KeyedListModelBase::recordRole + 1).toString() + QLatin1Char(':')
            + at.data(KeyedListModelBase::recordRole + 2).toString();
        // An empty note leaves no trailing colon, so "a:1" comes back as "a:1" and can be compared
        // with the text the rows were made from.
        if (const QString note = at.data(KeyedListModelBase::recordRole + 3).toString(); !note.isEmpty()) {
            entry += QLatin1Char(':') + note;
        }
        entries.append(entry);
    }
    return entries.join(QLatin1Char(' '));
}

/// Every signal a view hears, as text.
class Signals {
public:
    // The lambdas hold this object's address and have no context object to disconnect them, so it
    // must stay in place and no update may follow its destruction. The tests declare it after the
    // model for that reason.
    explicit Signals(Model &model)
    {
        const QHash<int, QByteArray> names = model.roleNames();
        QObject::connect(&model, &Model::rowsInserted, [this](const QModelIndex &, int first, int last) {
            heard << QStringLiteral("insert %1-%2").arg(first).arg(last);
        });
        QObject::connect(&model, &Model::rowsRemoved, [this](const QModelIndex &, int first, int last) {
            heard << QStringLiteral("remove %1-%2").arg(first).arg(last);
        });
        // Qt gives the destination as the row to insert before, counted while the moved row is
        // still in its old place. Moving the first of four rows to the end is therefore "move 0 to
        // 4", not "move 0 to 3".
        QObject::connect(
            &model, &Model::rowsMoved, [this](const QModelIndex &, int from, int, const QModelIndex &, int to) {
                heard << QStringLiteral("move %1 to %2").arg(from).arg(to);
            });
        QObject::connect(&model, &Model::dataChanged,
            [this, names](const QModelIndex &first, const QModelIndex &, const QList<int> &roles) {
                QStringList changed;
                for (const int role : roles) {
                    // The whole-record role is left out of the text, so a case lists just the
                    // names of the fields that changed.
                    if (role != KeyedListModelBase::recordRole) {
                        changed << QString::fromUtf8(names.value(role));
                    }
                }
                // Only the first row of the range is written, which is enough for the cases here
                // because they change one row at a time.
                heard << QStringLiteral("change %1 %2").arg(first.row()).arg(changed.join(QLatin1Char(',')));
            });
        QObject::connect(&model, &Model::modelReset, [this] { heard << QStringLiteral("reset"); });
        QObject::connect(&model, &Model::countChanged, [this] { heard << QStringLiteral("count"); });
    }

    QStringList heard;
};

// The text in `what` also becomes the test's name, so it has to stay unique within its table after
// blanks are dropped. `heard` is compared in order, not as a set.
struct UpdateCase {
    const char *what;
    const char *before;
    const char *after;
    QStringList heard;
};

class KeyedListModelUpdate : public testing::TestWithParam<UpdateCase> { };

// The state is plain text and not rows, so the list built on this provider has to run the
// conversion function it is given.
class Rows : public Notifier<QString> {
public:
    QString build() override { return QStringLiteral("a:1 b:2"); }
    void set(const QString &rows) { setState(rows); }
};

const NotifierProvider<Rows> rowsProvider(QStringLiteral("rowsProvider"), ProviderLifetime::autoDispose);

/// Sets `before`, then `after`: the model holds `after`, and the views
/// heard the update as the case's row changes.
void expectUpdate(const UpdateCase &update, RepeatedKeys repeats)
{
    Model model(byName(), repeats);
    model.setRows(rowsOf(QString::fromUtf8(update.before)));
    // Listening starts after the first setRows, otherwise the insertion of the `before` rows would
    // be heard too.
    Signals said(model);
    model.setRows(rowsOf(QString::fromUtf8(update.after)));
    EXPECT_EQ(textOf(model), QString::fromUtf8(update.after));
    EXPECT_EQ(said.heard, update.heard);
}

} // namespace keyed_list_model_test

using namespace keyed_list_model_test;

TEST_P(KeyedListModelUpdate, ReachesTheViewsAsRowChanges)
{
    expectUpdate(GetParam(), RepeatedKeys::refuse);
}

// Row numbers refer to the list as the earlier steps left it. In "everything at once", a b c d
// loses row 0 and is b c d, gains e at row 1 and is b e c d, moves row 3 to 0 and is d b e c, and
// then b at row 1 goes from 2 to 9. The length is four before and after, so no "count" is
// expected.
INSTANTIATE_TEST_SUITE_P(Table, KeyedListModelUpdate,
    testing::Values(UpdateCase{"first rows", "", "a:1 b:2", {"insert 0-1", "count"}},
        UpdateCase{"insert in the middle", "a:1 c:3", "a:1 b:2 c:3", {"insert 1-1", "count"}},
        UpdateCase{"insert a run at the end", "a:1", "a:1 b:2 c:3", {"insert 1-2", "count"}},
        UpdateCase{"remove a run", "a:1 b:2 c:3 d:4", "a:1 d:4", {"remove 1-2", "count"}},
        UpdateCase{"remove everything", "a:1 b:2", "", {"remove 0-1", "count"}},
        UpdateCase{"empty stays empty", "", "", {}},
        UpdateCase{"move the first row to the end", "a:1 b:2 c:3 d:4", "b:2 c:3 d:4 a:1", {"move 0 to 4"}},
        UpdateCase{"move the last row to the front", "a:1 b:2 c:3 d:4", "d:4 a:1 b:2 c:3", {"move 3 to 0"}},
        UpdateCase{"swap two", "a:1 b:2 c:3", "a:1 c:3 b:2", {"move 1 to 3"}},
        UpdateCase{"one field", "a:1 b:2 c:3", "a:1 b:5 c:3", {"change 1 size"}},
        UpdateCase{"two fields", "a:1 b:2", "a:1 b:3:x", {"change 1 size,note"}},
        UpdateCase{"the same list again", "a:1 b:2 c:3", "a:1 b:2 c:3", {}},
        UpdateCase{"everything at once", "a:1 b:2 c:3 d:4", "d:4 b:9 e:5 c:3",
            {"remove 0-0", "insert 1-1", "move 3 to 0", "change 1 size"}}),
    [](const testing::TestParamInfo<UpdateCase> &info) {
        std::string name;
        for (const char *c = info.param.what; *c != '\0'; ++c) {
            // GoogleTest does not accept blanks in a parameter name, so "swap two" becomes
            // "swaptwo". The cast is needed because isalnum is undefined for negative char values.
            if (std::isalnum(static_cast<unsigned char>(*c))) {
                name += *c;
            }
        }
        return name;
    });

// A model made without a policy refuses repeats. The refusal must come before the first row
// change, or the views would be left with half an update.
TEST(KeyedListModel, RefusesARepeatedKeyAndKeepsItsRows)
{
    Model model(byName());
    model.setRows(rowsOf(QStringLiteral("a:1 b:2")));
    Signals said(model);
    try {
        // The list also changes a from 1 to 2 and adds c, so a partly applied update would show in
        // the text checked below.
        model.setRows(rowsOf(QStringLiteral("c:1 a:2 c:3")));
        FAIL() << "a repeated key was taken";
    } catch (const std::invalid_argument &refused) {
        EXPECT_STREQ(refused.what(), "the key \"c\" appears twice in the new list (rows 0 and 2)");
    }
    EXPECT_EQ(textOf(model), QStringLiteral("a:1 b:2"));
    EXPECT_TRUE(said.heard.isEmpty()) << said.heard.join(QLatin1Char('|')).toStdString();
}

// A provider's list comes from outside: a repeated key is shown, each
// repeat as a row of its own.
TEST(KeyedListModel, FollowsAListProviderAndShowsARepeatedKeyAsRowsOfTheirOwn)
{
    ProviderContainer container;
    std::unique_ptr<KeyedListModelBase> model(providerList<Row>(
        container, rowsProvider, [](const Row &row) { return row.name; }, &rowsOf));
    // The factory returns the base type. The cast holds because the list was made for Row, whose
    // model type is KeyedListModel<Row>.
    auto &rows = static_cast<Model &>(*model);
    EXPECT_EQ(textOf(rows), QStringLiteral("a:1 b:2"));
    container.notifier(rowsProvider).set(QStringLiteral("b:2 c:3"));
    EXPECT_EQ(textOf(rows), QStringLiteral("b:2 c:3"));
    // The same key twice would throw under the refusing policy; here both rows must be there, in
    // order.
    container.notifier(rowsProvider).set(QStringLiteral("d:1 d:2"));
    EXPECT_EQ(textOf(rows), QStringLiteral("d:1 d:2"));
    // The model listens only while it lives.
    model.reset();
    // `rows` refers to the destroyed model and must not be used any more. Nothing is compared
    // here: the step is there so that a callback still connected to the model would run into freed
    // memory.
    container.notifier(rowsProvider).set(QStringLiteral("e:5"));
}

class KeyedListModelNumberedUpdate : public testing::TestWithParam<UpdateCase> { };

// With repeats numbered, the n-th row of a key in the old list is the n-th
// row of that key in the new one.
TEST_P(KeyedListModelNumberedUpdate, ReachesTheViewsAsRowChanges)
{
    expectUpdate(GetParam(), RepeatedKeys::numbered);
}

// In "the second of two changes" the first a pairs with the first a and the second with the
// second, so only row 1 changes, from 2 to 5. In the last case the first x moves behind y while
// the second x keeps its place at the end.
INSTANTIATE_TEST_SUITE_P(Table, KeyedListModelNumberedUpdate,
    testing::Values(UpdateCase{"first rows with a repeat", "", "a:1 b:2 a:3", {"insert 0-2", "count"}},
        UpdateCase{"a repeat added", "a:1 b:2", "a:1 b:2 a:3", {"insert 2-2", "count"}},
        UpdateCase{"a repeat removed", "a:1 b:2 a:3", "a:1 b:2", {"remove 2-2", "count"}},
        UpdateCase{"the second of two changes", "a:1 a:2", "a:1 a:5", {"change 1 size"}},
        UpdateCase{"a third repeat", "x:1 x:2", "x:1 x:2 x:3", {"insert 2-2", "count"}},
        UpdateCase{"the same list again", "x:1 y:2 x:3", "x:1 y:2 x:3", {}},
        UpdateCase{"a row moves past the repeats", "x:1 y:2 x:3", "y:2 x:1 x:3", {"move 0 to 2"}}),
    [](const testing::TestParamInfo<UpdateCase> &info) {
        std::string name;
        for (const char *c = info.param.what; *c != '\0'; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c))) {
                name += *c;
            }
        }
        return name;
    });

TEST(KeyedListModel, AThousandRandomUpdatesWithRepeatedKeysKeepTheModelConsistent)
{
    Model model(byName(), RepeatedKeys::numbered);
    const test::QtWarnings complaints;
    // In Warning mode the tester reports a broken model as a Qt warning, which `complaints`
    // collects. The collector is declared first so that it is already listening when the tester
    // makes its first checks.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    Signals said(model);
    // The fixed seed makes each run produce the same lists, so the update number in a failure can
    // be reached again.
    QRandomGenerator random(62);
    for (int update = 0; update < 1000; ++update) {
        std::vector<Row> next;
        // bounded() leaves out its limit, so the length runs from 0 to 11 and the list can also
        // become empty.
        const auto length = static_cast<int>(random.bounded(12));
        for (int row = 0; row < length; ++row) {
            // Five names over up to twelve rows: most lists repeat some.
            next.push_back(Row{QString::number(random.bounded(5)), static_cast<int>(random.bounded(3)), QString()});
        }
        const std::vector<Row> expected = next;
        model.setRows(next);
        // An assertion and not an expectation, because the updates after a first mismatch would
        // start from a wrong list.
        ASSERT_EQ(model.rows(), expected) << "update " << update;
    }
    EXPECT_EQ(complaints.lines(), QStringList());
    EXPECT_FALSE(said.heard.contains(QStringLiteral("reset")));
}

TEST(KeyedListModel, RolesAreTheGadgetsPropertiesAndTheRecord)
{
    Model model(byName());
    model.setRows(rowsOf(QStringLiteral("a:1:x")));
    const QHash<int, QByteArray> names = model.roleNames();
    EXPECT_EQ(names.value(KeyedListModelBase::recordRole), "record");
    EXPECT_EQ(QStringList({QString::fromUtf8(names.value(KeyedListModelBase::recordRole + 1)),
                  QString::fromUtf8(names.value(KeyedListModelBase::recordRole + 2)),
                  QString::fromUtf8(names.value(KeyedListModelBase::recordRole + 3))}),
        QStringList({"name", "size", "note"}));
    // The record role hands out the whole row as one value, which must equal the row that was set,
    // note included.
    EXPECT_EQ(model.index(0).data(KeyedListModelBase::recordRole).value<Row>(), (Row{"a", 1, "x"}));
}

TEST(KeyedListModel, AThousandRandomUpdatesKeepTheModelConsistent)
{
    Model model(byName());
    const test::QtWarnings complaints;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    Signals said(model);
    QRandomGenerator random(61);
    for (int update = 0; update < 1000; ++update) {
        std::vector<Row> next;
        // Each key is offered once and kept in about two of three cases, so keys come and go but
        // do not repeat, which this refusing model requires.
        for (int key = 0; key < 20; ++key) {
            if (random.bounded(3) != 0) {
                next.push_back(Row{QString::number(key), static_cast<int>(random.bounded(3)), QString()});
            }
        }
        // Mostly small shuffles, now and then a full one.
        const int swaps = random.bounded(10) == 0 ? 20 : static_cast<int>(random.bounded(4));
        // The size check keeps the loop off an empty list, which has no index to draw. Both draws
        // may hit the same row, and that swap changes nothing.
        for (int s = 0; s < swaps && next.size() > 1; ++s) {
            std::swap(next[random.bounded(static_cast<quint32>(next.size()))],
                next[random.bounded(static_cast<quint32>(next.size()))]);
        }
        const std::vector<Row> expected = next;
        model.setRows(next);
        ASSERT_EQ(model.rows(), expected) << "update " << update;
    }
    EXPECT_EQ(complaints.lines(), QStringList());
    EXPECT_FALSE(said.heard.contains(QStringLiteral("reset")));
}

TEST(KeyedListModel, AListViewKeepsTheDelegateOfAnUnchangedRow)
{
    Model model(byName());
    model.setRows(rowsOf(QStringLiteral("a:1 b:2 c:3 d:4")));
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        ListView {
            width: 100; height: 400
            delegate: Item {
                required property string name
                required property int size
                width: 100; height: 20
            }
        }
    )",
        QUrl());
    QQuickWindow window;
    // The model is passed as an initial property, so the view has it from its creation on. `root`
    // is declared after the model and window and is therefore destroyed before them.
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{"model", QVariant::fromValue(&model)}}));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *view = qobject_cast<QQuickItem *>(root.get());
    // This sets the visual parent only; `root` still owns the view.
    view->setParentItem(window.contentItem());
    const auto delegateAt = [&](int row) {
        // The window is not shown and draws no frames, so the layout that creates the delegates
        // has to be forced before one is asked for.
        QMetaObject::invokeMethod(view, "forceLayout");
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
        return item;
    };
    QQuickItem *b = delegateAt(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->property("size").toInt(), 2);

    // Here c goes, e arrives, the others change places and a goes from 1 to 7. The delegate of b
    // must be the same object at its new row 2, which a model reset would not give.
    model.setRows(rowsOf(QStringLiteral("e:5 d:4 b:2 a:7")));
    EXPECT_EQ(delegateAt(2), b) << "the row b kept its delegate";
    EXPECT_EQ(delegateAt(3)->property("size").toInt(), 7) << "the row a shows its new field";
}

#include "keyed_list_model_test.moc"
