#include "support/screenshot.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tovrin::test {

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
}

} // namespace tovrin::test
