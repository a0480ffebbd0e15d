// Every fuzz entry over its committed corpus, so that an input that once
// failed keeps passing. No fuzzing happens here.

#include "entries.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <string>

using namespace tovrin;

// The parameter is one fuzz target, so each target runs and fails as a test of its own.
class CorpusReplay : public ::testing::TestWithParam<fuzz::Target> { };

TEST_P(CorpusReplay, EveryInputPasses)
{
    const fuzz::Target target = GetParam();
    const QDir folder(QStringLiteral(TOVRIN_FUZZ_CORPUS "/") + QString::fromLatin1(target.name));
    // Sorting by name keeps the order the same from run to run.
    const QStringList files = folder.entryList(QDir::Files, QDir::Name);
    // A missing or empty folder must fail, or the test would pass without trying anything.
    ASSERT_FALSE(files.isEmpty()) << "no corpus in " << folder.path().toStdString();
    test::LogCapture quiet;
    for (const QString &name : files) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray input = file.readAll();
        try {
            // The length is passed along, so zero bytes inside an input do not cut it short.
            target.entry(std::string_view(input.constData(), static_cast<std::size_t>(input.size())));
        } catch (const std::exception &error) {
            // Records the failure and goes on, so one bad input does not hide the next.
            ADD_FAILURE() << target.name << "/" << name.toStdString() << ": " << error.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, ::testing::ValuesIn(fuzz::targets().begin(), fuzz::targets().end()),
    [](const auto &info) { return std::string(info.param.name); });
