#pragma once

// The stand-in service as a child process, as `scripts/run` starts it: on a
// free loopback port, with the defaults it is built with. For runs of the
// real host, which reach it through TOVRIN_SERVICE_CONFIG_URLS.

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace tovrin::test {

class StandInServiceProcess {
public:
    /// Starts `program` (with `arguments` after the port) and waits (up to
    /// 10 s) for the origin it listens on.
    explicit StandInServiceProcess(const QString &program, const QStringList &arguments = {})
    {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program, QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
        QDeadlineTimer deadline(10000);
        QString output;
        while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(100);
            output += QString::fromUtf8(process_.readAll());
            const QRegularExpressionMatch match
                = QRegularExpression(QStringLiteral("listening on (\\S+)")).match(output);
            if (match.hasMatch()) {
                origin_ = match.captured(1);
                break;
            }
        }
    }
    ~StandInServiceProcess()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }
    StandInServiceProcess(const StandInServiceProcess &) = delete;
    StandInServiceProcess &operator=(const StandInServiceProcess &) = delete;

    /// "http://127.0.0.1:<port>", or empty when it never listened.
    [[nodiscard]] const QString &origin() const { return origin_; }

    /// The value of TOVRIN_SERVICE_CONFIG_URLS for this service: both buckets.
    [[nodiscard]] QString configUrls() const
    {
        return origin_ + QStringLiteral("/bucket-a/config.json ") + origin_ + QStringLiteral("/bucket-b/config.json");
    }

private:
    QProcess process_;
    QString origin_;
};

} // namespace tovrin::test
