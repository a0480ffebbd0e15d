/*
 * Chooses the application's font families and corrects semibold weights for Chinese, Japanese and
 * Korean text. The user's locales select a Han variant, which together with the platform gives the
 * fallback list that applyAppFont() installs. Later, drawnFontWeight() lays out a sample Han
 * character in the installed font to learn which family draws it and how heavy that family gets.
 * That answer is kept until the font's families change.
 */
#include "ui/font/app_font.h"

#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <memory>

namespace tovrin {

namespace {

enum class HanVariant { simplified, traditional, japanese, korean };

bool isTraditional(const QLocale &locale)
{
    // QLocale fills in the likely script, so a region alone (zh-TW) already
    // arrives as Traditional Han; the region rule covers what remains.
    if (locale.script() == QLocale::TraditionalHanScript) {
        return true;
    }
    if (locale.script() == QLocale::SimplifiedHanScript) {
        return false;
    }
    const QLocale::Territory t = locale.territory();
    return t == QLocale::Taiwan || t == QLocale::HongKong || t == QLocale::Macao;
}

// The first Chinese, Japanese or Korean locale decides, whatever stands before it: English,
// Japanese, Chinese gives japanese. A list with none of the three, or an empty one, gives
// simplified.
HanVariant hanVariantOf(const QList<QLocale> &locales)
{
    for (const QLocale &locale : locales) {
        switch (locale.language()) {
        case QLocale::Chinese:
            return isTraditional(locale) ? HanVariant::traditional : HanVariant::simplified;
        case QLocale::Japanese:
            return HanVariant::japanese;
        case QLocale::Korean:
            return HanVariant::korean;
        default:
            break;
        }
    }
    return HanVariant::simplified;
}

// The inner switches have no default, so a compiler that checks enum switches can point at a
// missing variant. The empty list after them is reached only by a value outside the enums.
QStringList hanFamilies(FontPlatform platform, HanVariant variant)
{
    switch (platform) {
    case FontPlatform::macOS:
        switch (variant) {
        case HanVariant::simplified:
            return {QStringLiteral("PingFang SC")};
        case HanVariant::traditional:
            return {QStringLiteral("PingFang TC")};
        case HanVariant::japanese:
            return {QStringLiteral("Hiragino Sans")};
        case HanVariant::korean:
            return {QStringLiteral("Apple SD Gothic Neo")};
        }
        break;
    case FontPlatform::windows:
        switch (variant) {
        case HanVariant::simplified:
            return {QStringLiteral("Microsoft YaHei UI")};
        case HanVariant::traditional:
            return {QStringLiteral("Microsoft JhengHei UI")};
        case HanVariant::japanese:
            return {QStringLiteral("Yu Gothic UI"), QStringLiteral("Meiryo UI")};
        case HanVariant::korean:
            return {QStringLiteral("Malgun Gothic")};
        }
        break;
    case FontPlatform::linux:
        switch (variant) {
        case HanVariant::simplified:
            return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                QStringLiteral("Source Han Sans SC"), QStringLiteral("WenQuanYi Micro Hei")};
        case HanVariant::traditional:
            return {QStringLiteral("Noto Sans CJK TC"), QStringLiteral("Noto Sans TC"),
                QStringLiteral("Source Han Sans TC")};
        case HanVariant::japanese:
            return {
                QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"), QStringLiteral("Source Han Sans")};
        case HanVariant::korean:
            return {QStringLiteral("Noto Sans CJK KR"), QStringLiteral("Noto Sans KR"),
                QStringLiteral("Source Han Sans K")};
        }
        break;
    }
    return {};
}

} // namespace

std::optional<int> hanHeaviestFaceInThisThread(QFont font)
{
    // Family matching can depend on the weight asked for, so the probe asks for the semibold
    // weight that drawnFontWeight() has to decide about.
    font.setWeight(QFont::DemiBold);
    // U+641C, the first character of "search" in Chinese.
    QTextLayout layout(QString(QChar(0x641C)), font);
    layout.beginLayout();
    (void)layout.createLine();
    layout.endLayout();
    // Glyph runs carry the font that was really used after fallback, which can differ from the
    // families named in the request. One character needs only the first run.
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty()) {
        return std::nullopt;
    }
    const QString family = runs.first().rawFont().familyName();
    const QStringList styles = QFontDatabase::styles(family);
    if (styles.isEmpty()) {
        return std::nullopt;
    }
    int heaviest = 0;
    for (const QString &style : styles) {
        // The maximum over all styles matters, not the face that was matched: a family with faces
        // at 400 and 700 yields 700, one with only 400 and 500 yields 500.
        heaviest = std::max(heaviest, QFontDatabase::weight(family, style));
    }
    return heaviest;
}

std::optional<int> hanHeaviestFace(const QFont &font)
{
    // Font engines and the files under them are cached per thread for the
    // thread's life: laid out here, the Han family's file (several MB for a
    // CJK font) would stay mapped in an application that never draws Han.
    // A thread of its own lays the character out with the same font, and its
    // engines go when it ends.
    std::optional<int> heaviest;
    // An empty result is a valid answer (nothing draws Han), so a separate flag records whether
    // the thread ran at all.
    bool answered = false;
    // The font is captured by value, while the two results are captured by reference and live on
    // this stack frame.
    std::unique_ptr<QThread> thread(QThread::create([&heaviest, &answered, font] {
        heaviest = hanHeaviestFaceInThisThread(font);
        answered = true;
    }));
    thread->start();
    // Waiting keeps those locals alive until the thread has finished with them and makes its
    // writes visible here, so they need no lock.
    thread->wait();
    // A thread the system refused: the answer still counts more than the file.
    return answered ? heaviest : hanHeaviestFaceInThisThread(font);
}

FontPlatform currentFontPlatform()
{
#if defined(Q_OS_MACOS)
    return FontPlatform::macOS;
#elif defined(Q_OS_WIN)
    return FontPlatform::windows;
#else
    return FontPlatform::linux;
#endif
}

PlatformBodyFont platformBodyFont(FontPlatform platform)
{
    switch (platform) {
    case FontPlatform::macOS:
        return {QStringLiteral(".AppleSystemUIFont"), {}};
    case FontPlatform::windows:
        return {QStringLiteral("Segoe UI"), {}};
    case FontPlatform::linux:
        return {QStringLiteral("Ubuntu"),
            {QStringLiteral("Cantarell"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                QStringLiteral("Arial")}};
    }
    return {};
}

QStringList appFontFamilyFallback(
    const std::optional<QString> &family, const QList<QLocale> &locales, FontPlatform platform)
{
    const PlatformBodyFont body = platformBodyFont(platform);
    QStringList out;
    // The platform's body family joins the fallbacks only when the user's own font takes first
    // place. Without a choice, applyAppFont() puts the current application family first instead.
    if (family && !body.family.isEmpty()) {
        out.append(body.family);
    }
    out.append(body.fallback);
    // The Han families come last, so Latin text is matched by the earlier families before a CJK
    // font is tried.
    out.append(hanFamilies(platform, hanVariantOf(locales)));
    return out;
}

void applyAppFont(const std::optional<QString> &family, const QStringList &fallback)
{
    // Substitutions let text styles keep asking for the short names. They are registered before
    // the font is set, so the first lookup already sees them.
    QFont::insertSubstitution(QStringLiteral("JetBrainsMono"), QStringLiteral("JetBrains Mono"));
    QFont::insertSubstitution(QStringLiteral("Twemoji"), QStringLiteral("Noto Color Emoji"));
    QFont font = QGuiApplication::font();
    QStringList families;
    if (family) {
        families.append(*family);
    } else {
        families.append(font.family());
    }
    families.append(fallback);
    font.setFamilies(families);
    QGuiApplication::setFont(font);
}

int drawnFontWeight(int weight, std::optional<int> hanHeaviestFace)
{
    // At weight 600 a heaviest face of 500 raises the request to 700, while a heaviest face of 700
    // leaves it at 600. With no known Han family the weight stays as it is.
    if (weight >= QFont::DemiBold && weight < QFont::Bold && hanHeaviestFace && *hanHeaviestFace < QFont::DemiBold) {
        return QFont::Bold;
    }
    return weight;
}

int drawnFontWeight(int weight)
{
    // Only 600 to 699 can be raised, so other weights return before the costly layout and its
    // thread.
    if (weight < QFont::DemiBold || weight >= QFont::Bold) {
        return weight;
    }
    // The GUI thread's only: the application font changes there.
    struct Found {
        QStringList families;
        std::optional<int> heaviest;
    };
    // The cache is a plain static without a lock, which holds only while calls stay on one thread.
    static std::optional<Found> found;
    const QFont font = QGuiApplication::font();
    QStringList families = font.families();
    families.prepend(font.family());
    // The family list is the whole key. Size or weight changes of the application font do not
    // start a new probe, and the probe sets its own weight anyway.
    if (!found || found->families != families) {
        found = Found{families, hanHeaviestFace(font)};
    }
    return drawnFontWeight(weight, found->heaviest);
}

} // namespace tovrin
