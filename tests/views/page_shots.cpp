/*
 * Renders one QML page in English and then in Chinese, saves a picture of each, and checks the
 * Chinese one for English left on screen. `takePageShots` drives the rest: it loads a locale,
 * builds the scene, waits until nothing moves, grabs the window, then collects the shown texts and
 * compares them with the message catalogue. The loaded locale is shared by the whole process, so
 * it is set before the scene that depends on it is built.
 */
#include "page_shots.h"

#include "routes_at_rest.h"

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_qml.h"
#include "l10n/message_catalogue.h"
#include "support/screenshot.h"
#include "ui/surface/surface_level.h"
#include "ui/theme/theme_controller.h"

#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace tovrin::test {

namespace {

// Walks depth first, an item before its children. A hidden or nearly transparent item ends the
// walk for its whole branch.
void collectShownTexts(QQuickItem *item, QStringList &texts)
{
    // An item's opacity is its own value, not the product with its parents' opacity, so this
    // return is what keeps the children of a faded-out parent from counting as shown.
    if (!item->isVisible() || item->opacity() <= 0.01) {
        return;
    }
    // Reading by property name needs no common C++ type. An item without the property gives an
    // invalid variant, which fails the type check below.
    for (const char *name : {"text", "placeholderText"}) {
        const QVariant value = item->property(name);
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) {
            texts << value.toString();
        }
    }
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        collectShownTexts(child, texts);
    }
}

// The fixed words of an English text: what stands between its parameters,
// kept when it holds a word of at least four letters.
QStringList pageShotFixedWords(const QString &english)
{
    // "Delete {count} rules" splits into "Delete " and " rules" and yields "Delete" and "rules";
    // "{n} of {m}" yields nothing, as "of" is too short to identify a text.
    static const QRegularExpression parameter(QStringLiteral("\\{\\w+\\}"));
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{4,}"));
    QStringList words;
    for (const QString &piece : english.split(parameter)) {
        const QString trimmed = piece.trimmed();
        if (trimmed.contains(word)) {
            words << trimmed;
        }
    }
    return words;
}

// Whether a switch's knob under `item` is still sliding to its place (a
// value that arrived after the page was built).
bool aSwitchMoves(QQuickItem *item)
{
    if (item->objectName() == u"switchHandle" && item->property("moving").toBool()) {
        return true;
    }
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.begin(), children.end(), aSwitchMoves);
}

} // namespace

void loadPageShotLocale(const QString &locale)
{
    registerL10nQmlTypes();
    // The region is a separate field of `Locale`, so "zh_CN" has to be taken apart here instead of
    // being passed as a language.
    if (locale == u"zh_CN") {
        AppLocalizations::load(Locale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    } else {
        AppLocalizations::load(Locale{locale, std::nullopt, std::nullopt});
    }
}

QStringList shownTextsOf(QQuickItem *root)
{
    QStringList texts;
    if (root != nullptr) {
        collectShownTexts(root, texts);
    }
    return texts;
}

QStringList englishCatalogueTextsIn(const QStringList &texts)
{
    QStringList found;
    for (const MessageInfo &info : kMessageInfos) {
        const QString english = QString::fromUtf8(info.english);
        if (english == QString::fromUtf8(info.chinese)) {
            continue;
        }
        // A text without parameters must match whole. One with parameters is shown filled in, so
        // its fixed words can only be looked for inside the shown text.
        const QStringList needles = info.arity == 0 ? QStringList{english} : pageShotFixedWords(english);
        for (const QString &needle : needles) {
            for (const QString &text : texts) {
                const bool hit = info.arity == 0 ? text == needle : text.contains(needle);
                if (hit && !found.contains(needle)) {
                    found << needle;
                }
            }
        }
    }
    return found;
}

void takePageShots(
    const QString &name, const QByteArray &qml, const std::function<void(QmlScene &)> &prepare, QSize size)
{
    for (const QString &locale : {QStringLiteral("en"), QStringLiteral("zh_CN")}) {
        loadPageShotLocale(locale);
        QmlScene scene(qml, size);
        // A failed ASSERT returns from this function alone; the calling test goes on.
        ASSERT_TRUE(scene.ok()) << name.toStdString();
        scene.view().setColor(
            SurfaceLevelExt::colorOf(SurfaceLevel::page, ThemeController::instance().theme().colorScheme));
        if (prepare) {
            prepare(scene);
        }
        // The shot shows the page settled: a dialog or sheet opened by
        // `prepare` has ended its entrance.
        EXPECT_TRUE(waitForRoutesAtRest(scene.view())) << name.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !aSwitchMoves(scene.view().contentItem()); }, 5000))
            << name.toStdString();
        ASSERT_TRUE(waitForFrames(scene.view(), 2));
        saveScreenshot(QStringLiteral("settings/%1.%2").arg(name, locale), scene.grab());
        if (locale == u"zh_CN") {
            const QStringList english = englishCatalogueTextsIn(shownTextsOf(scene.view().contentItem()));
            EXPECT_TRUE(english.isEmpty())
                << name.toStdString()
                << " shows English in Chinese: " << english.join(QStringLiteral(" | ")).toStdString();
        }
    }
    loadPageShotLocale(QStringLiteral("en"));
}

} // namespace tovrin::test
