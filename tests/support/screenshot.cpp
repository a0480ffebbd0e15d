#include "support/screenshot.h"

#include "support/text_fit.h"

#include <QCoreApplication>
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

// A shot's name belongs to one test program: two suites writing one name
// (an offscreen and a GPU suite, say) leave whichever ran last, so a shot
// would change from run to run. The first program to write a name claims it
// in `.owners/<name>`; another program writing it fails.
void claimName(const QString &name)
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString claim = screenshotDir() + QStringLiteral("/.owners/") + name;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(claim).absolutePath())) << claim.toStdString();
    QFile file(claim);
    if (file.open(QIODevice::NewOnly | QIODevice::WriteOnly)) {
        file.write(program.toUtf8());
        return;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << claim.toStdString();
    const QString owner = QString::fromUtf8(file.readAll());
    // An owner still being written reads empty: only another name is a clash.
    EXPECT_TRUE(owner.isEmpty() || owner == program)
        << "screenshot " << name.toStdString() << " is written by both " << owner.toStdString() << " and "
        << program.toStdString() << " (after moving a shot between suites, delete " << claim.toStdString() << ")";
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
    claimName(name);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << path.toStdString();
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    writeTextFitFaults(path, image);
}

} // namespace tovrin::test
