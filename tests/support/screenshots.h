#pragma once

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>

namespace tovrin::test {

/// Saves a screenshot as `<name>.png` under $TOVRIN_SCREENSHOTS, else under
/// screenshots/ in the build folder; `name` is
/// "<area>/<page>[-<state>].<locale>[.<size>]". Answers whether it was written.
inline bool saveScreenshot(const QImage &image, const QString &name)
{
#ifdef TOVRIN_SCREENSHOT_DIR
    const QString buildFolder = QStringLiteral(TOVRIN_SCREENSHOT_DIR);
#else
    // Suites get the build folder's from tovrin_add_test_suite.
    const QString buildFolder = QStringLiteral("screenshots");
#endif
    const QString folder
        = qEnvironmentVariableIsEmpty("TOVRIN_SCREENSHOTS") ? buildFolder : qEnvironmentVariable("TOVRIN_SCREENSHOTS");
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    return QDir().mkpath(QFileInfo(path).path()) && image.save(path);
}

} // namespace tovrin::test
