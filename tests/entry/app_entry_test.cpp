#include "entry/app_entry.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QQuickItem>
#include <QQuickWindow>

// The host's side of the one crossing: load libApp by file name, resolve the
// entry point and let it fill and show the hidden window.
TEST(AppEntry, LoadsByNameFillsTheHiddenWindowAndShowsIt)
{
    QQuickWindow window;
    ASSERT_FALSE(window.isVisible());

    QLibrary library(QDir(QStringLiteral(TOVRIN_BIN_DIR)).filePath(QStringLiteral("App")));
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    auto entry = reinterpret_cast<TovrinAppMainFn>(library.resolve(kTovrinAppEntryName));
    ASSERT_NE(entry, nullptr);

    EXPECT_EQ(entry(&window, nullptr), 0);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.contentItem()->childItems().isEmpty());
    EXPECT_EQ(entry(nullptr, nullptr), 1);
}

// The kit's layout follows the window's width through the application's state.
TEST(AppEntry, TheLayoutFollowsTheWindowWidth)
{
    QQuickWindow window;
    window.resize(500, 400);
    QLibrary library(QDir(QStringLiteral(TOVRIN_BIN_DIR)).filePath(QStringLiteral("App")));
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    auto entry = reinterpret_cast<TovrinAppMainFn>(library.resolve(kTovrinAppEntryName));
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry(&window, nullptr), 0);
    ASSERT_FALSE(window.contentItem()->childItems().isEmpty());
    QQuickItem *root = window.contentItem()->childItems().constFirst();
    EXPECT_TRUE(root->property("mobileLayout").toBool());
    window.resize(900, 600);
    QCoreApplication::processEvents();
    EXPECT_FALSE(root->property("mobileLayout").toBool());
    window.resize(600, 600);
    QCoreApplication::processEvents();
    EXPECT_TRUE(root->property("mobileLayout").toBool()) << "600 is still the mobile layout";
}
