#include "manual_animation_driver.h"

#include "ui/animated_entries/animated_entries.h"
#include "ui/animated_entries/entry_transitions.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;

namespace {

QString keyOfEntry(const QString &entry)
{
    return entry;
}

QStringList letters(const char *text)
{
    QStringList out;
    for (const char *c = text; *c != '\0'; ++c) {
        out.append(QString(QChar::fromLatin1(*c)));
    }
    return out;
}

} // namespace

TEST(KeepLeavingTest, LeavingEntriesStayBeforeTheirFollower)
{
    struct Case {
        const char *previous;
        const char *next;
        const char *merged;
    };
    const Case cases[] = {
        {"ABC", "AXC", "AXBC"}, // B stays before C; X takes its place in next's order
        {"ABC", "AC", "ABC"},
        {"ABC", "AB", "ABC"}, // nothing present after C: it stays at the end
        {"ABC", "CA", "BCA"}, // B moves with C, which followed it
        {"ABCD", "D", "ABCD"},
        {"ABC", "", "ABC"},
        {"", "AB", "AB"},
        {"ABC", "CBA", "CBA"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(keepLeaving(letters(c.previous), letters(c.next), keyOfEntry), letters(c.merged))
            << c.previous << " -> " << c.next;
    }
}

TEST(EntryTransitionCurvesTest, SizeAndFade)
{
    EXPECT_EQ(EntryTransitionCurves::fade(0.4), 0);
    EXPECT_EQ(EntryTransitionCurves::fade(0.5), 0);
    EXPECT_DOUBLE_EQ(EntryTransitionCurves::fade(0.75), 0.5);
    EXPECT_EQ(EntryTransitionCurves::fade(1), 1);
    EXPECT_EQ(EntryTransitionCurves::size(0), 0);
    EXPECT_EQ(EntryTransitionCurves::size(1), 1);
    EXPECT_LT(EntryTransitionCurves::size(0.25), 0.25);
}

class EntryTransitionsTest : public ::testing::Test {
protected:
    ManualAnimationDriver driver;
    QStringList left;
    std::unique_ptr<EntryTransitions<QString>> transitions
        = std::make_unique<EntryTransitions<QString>>([this](const QString &key) { left.append(key); });
};

TEST_F(EntryTransitionsTest, RemovingTheMiddleOfThree)
{
    QStringList shown = letters("ABC");
    transitions->place(shown);
    EXPECT_EQ(transitions->positionOf("B"), ItemPosition::middle);
    shown = transitions->sync(shown, letters("AC"), keyOfEntry, 300);
    EXPECT_EQ(shown, letters("ABC"));
    transitions->place(shown);
    // The others become start and end at once; the leaver keeps middle.
    EXPECT_EQ(transitions->positionOf("A"), ItemPosition::start);
    EXPECT_EQ(transitions->positionOf("C"), ItemPosition::end);
    EXPECT_EQ(transitions->positionOf("B"), ItemPosition::middle);
    EXPECT_TRUE(transitions->isLeaving("B"));
    EXPECT_EQ(transitions->animationOf("A"), nullptr);
    EntryController *b = transitions->animationOf("B");
    ASSERT_NE(b, nullptr);
    driver.advanceBy(150);
    // Faded out by half the run, still half collapsed.
    EXPECT_EQ(EntryTransitionCurves::fade(b->value()), 0);
    EXPECT_GT(EntryTransitionCurves::size(b->value()), 0.3);
    driver.advanceBy(160);
    // The run is forgotten at once; the clean-up waits for a later turn.
    EXPECT_EQ(transitions->animationOf("B"), nullptr);
    EXPECT_FALSE(transitions->isLeaving("B"));
    EXPECT_TRUE(left.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(left, QStringList{"B"});
}

TEST_F(EntryTransitionsTest, ReAddingDuringALeaveReversesFromWhereItIs)
{
    QStringList shown = transitions->sync(letters("ABC"), letters("AC"), keyOfEntry, 300);
    EntryController *b = transitions->animationOf("B");
    driver.advanceBy(100);
    // Qt may count a little of the time before the run's first frame, so the
    // point reached is read back rather than assumed.
    const double at = b->value();
    ASSERT_GT(at, 0.3);
    ASSERT_LT(at, 0.8);
    shown = transitions->sync(shown, letters("ABC"), keyOfEntry, 300);
    EXPECT_EQ(shown, letters("ABC"));
    EXPECT_FALSE(transitions->isLeaving("B"));
    EXPECT_EQ(transitions->animationOf("B"), b);
    driver.advanceBy(10);
    EXPECT_GT(b->value(), at);
    // Back at the pace of a full run: what is left takes its share of 300 ms.
    const int rest = static_cast<int>((1.0 - at) * 300);
    driver.advanceBy(rest - 70);
    EXPECT_LT(b->value(), 1);
    driver.advanceBy(80);
    EXPECT_EQ(b->value(), 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(left.isEmpty());
}

TEST_F(EntryTransitionsTest, NewEntriesGrowAndAReorderAloneIsInstant)
{
    QStringList shown = transitions->sync(letters("ABC"), letters("CBA"), keyOfEntry, 300);
    EXPECT_EQ(shown, letters("CBA"));
    for (const QString &key : shown) {
        EXPECT_EQ(transitions->animationOf(key), nullptr) << key.toStdString();
    }
    shown = transitions->sync(shown, letters("CXBA"), keyOfEntry, 300);
    EntryController *x = transitions->animationOf("X");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->value(), 0);
    driver.advanceBy(300);
    EXPECT_EQ(x->value(), 1);
    EXPECT_EQ(x->status(), EntryController::Status::completed);
}

TEST_F(EntryTransitionsTest, WithoutMotionTheLeaverGoesOnTheNextTurn)
{
    const QStringList shown = transitions->sync(letters("ABC"), letters("AC"), keyOfEntry, 0);
    // Still displayed by this build, in full: it has no run any more.
    EXPECT_EQ(shown, letters("ABC"));
    EXPECT_EQ(transitions->animationOf("B"), nullptr);
    EXPECT_TRUE(left.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(left, QStringList{"B"});
}

TEST_F(EntryTransitionsTest, ADisposedOwnerIsNeverCalledBack)
{
    (void)transitions->sync(letters("ABC"), letters("A"), keyOfEntry, 300);
    driver.advanceBy(310);
    EXPECT_TRUE(transitions->leaving().isEmpty());
    // The clean-ups are queued; the owner goes first.
    transitions.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(left.isEmpty());

    // dispose() with runs still going, then the owner: each run is
    // disposed once (ASan would report a second time).
    transitions = std::make_unique<EntryTransitions<QString>>([this](const QString &key) { left.append(key); });
    (void)transitions->sync(letters("AB"), letters("BC"), keyOfEntry, 300);
    driver.advanceBy(50);
    transitions->dispose();
    EXPECT_EQ(transitions->animationOf("C"), nullptr);
    transitions.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(left.isEmpty());
}

TEST_F(EntryTransitionsTest, LeavingKeysInTheOrderTheyStarted)
{
    QStringList shown = transitions->sync(letters("ABCD"), letters("ABD"), keyOfEntry, 300);
    shown = transitions->sync(shown, letters("D"), keyOfEntry, 300);
    EXPECT_EQ(transitions->leaving(), letters("CAB"));
    EXPECT_EQ(shown, letters("ABCD"));
}
