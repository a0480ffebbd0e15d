#include "support/screenshot.h"

#include "support/text_fit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tovrin::test {
namespace {

// With TOVRIN_TEXT_FIT set, the faults of the window shot go beside the
// picture as `<name>.fit.txt`, so a contact sheet can list them for every
// screen of every suite; without it, shots cost what they always did.
void writeTextFitFaults(const QString &path, const QImage &image)
{
    if (qEnvironmentVariableIsEmpty("TOVRIN_TEXT_FIT")) {
        return;
    }
    const QString report = path.chopped(4) + QStringLiteral(".fit.txt");
    const QStringList faults = textFitFaultsOfShot(image);
    if (faults.isEmpty()) {
        QFile::remove(report);
        return;
    }
    QFile file(report);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << report.toStdString();
    file.write(faults.join(u'\n').toUtf8() + '\n');
}

} // namespace

QString screenshotDir()
{
    const QString configured = qEnvironmentVariable("TOVRIN_SCREENSHOTS");
    return configured.isEmpty() ? QStringLiteral(TOVRIN_BUILD_DIR "/screenshots") : configured;
}

void saveScreenshot(const QString &name, const QImage &image)
{
    const QString path = screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    ASSERT_FALSE(image.isNull()) << path.toStdString();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << path.toStdString();
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    writeTextFitFaults(path, image);
}

} // namespace tovrin::test
