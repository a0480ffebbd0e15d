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
    const QString folder = qEnvironmentVariableIsEmpty("TOVRIN_SCREENSHOTS")
        ? QStringLiteral(TOVRIN_SCREENSHOT_DIR)
        : qEnvironmentVariable("TOVRIN_SCREENSHOTS");
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    return QDir().mkpath(QFileInfo(path).path()) && image.save(path);
}

} // namespace tovrin::test
