// A long run of the real application: TovrinVPN from the build's folder
// (host and libApp, offscreen unless --xcb) in a temporary HOME, on the
// stand-in service, with the stand-in core in its busy mode (about a hundred
// times a person's session: log lines, connections opening and closing,
// traffic, delay results and route moves). Every 10 s it samples the
// application's private memory (smaps_rollup: the dirty private pages and
// swap, what it wrote itself), its threads, its open
// descriptors and the main thread's worst stall (the lateness of a 16 ms
// heartbeat, which the application reports on TOVRIN_SOAK_PROBE), and holds
// the events the core sent against those the application received.
//
//   bench_soak [--minutes M | --seconds S] [--faults] [--out DIR] [--xcb]
//
// Default: 10 minutes; a 2-hour run is `bench_soak --minutes 120`. The
// application loads the service's document again every 3 s (the probe's
// service-refresh, a person's pull to refresh). With --faults, the core is
// killed every 30 s but in the run's last 20 s, the application restarts it
// (the probe's restart-lost-core, as a person would from the window), and
// the stand-in service fails one request in ten. Writes soak[-faults].txt
// (the table) and soak[-faults].png (memory and stalls over time) into DIR
// (default: the current folder). Exits 1 when a goal is missed:
// after the first minute (the start's own work is the launch's figure)
// private memory grows by less than 2 MB (the lowest sample of the minute
// after the first against the lowest of the last minute: the heap breathes),
// threads and descriptors stay flat (each end minute's usual count, as a
// restart opens sockets for a moment), no stall above 50 ms; no event lost,
// counted once the application has a core connected again; with faults,
// every kill recovered, the service's failures met and a fresh document
// taken after them; no process left behind at exit.

#include "support/child_process.h"
#include "support/stand_in_service_process.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>

namespace {

constexpr int kSampleMs = 10000;
constexpr int kKillEveryMs = 30000;
/// How long a killed core may take to be restarted and connected again.
constexpr int kRecoverMs = 20000;
constexpr double kGrowthGoalMb = 2;
/// How often the application asks the service again (its document), so that
/// a run meets the service's failures as often as a long session would.
constexpr int kServiceRefreshMs = 3000;
constexpr int kServiceFailEvery = 10;
constexpr double kStallGoalMs = 50;

struct SoakOptions {
    qint64 lengthMs = 10 * 60 * 1000;
    bool faults = false;
    bool xcb = false;
    QString out = QStringLiteral(".");
};

struct Sample {
    double seconds = 0;
    double privateMb = 0;
    int threads = 0;
    int fds = 0;
    double stallMs = 0;
    qint64 sent = 0;
    qint64 received = 0;
};

using Counts = std::map<QString, qint64>;

/// A sample's line of the table, the same live and in the table's file.
QString rowOf(const Sample &sample)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
        .arg(sample.seconds, 7, 'f', 0)
        .arg(sample.privateMb, 11, 'f', 2)
        .arg(sample.threads, 8)
        .arg(sample.fds, 5)
        .arg(sample.stallMs, 9, 'f', 1)
        .arg(sample.sent, 9)
        .arg(sample.received, 9);
}

QString soakBinary(const char *name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name));
}

std::optional<SoakOptions> parseOptions(const QStringList &arguments)
{
    SoakOptions options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        bool ok = true;
        if (argument == u"--faults") {
            options.faults = true;
        } else if (argument == u"--xcb") {
            options.xcb = true;
        } else if (argument == u"--minutes" && i + 1 < arguments.size()) {
            options.lengthMs = static_cast<qint64>(arguments.at(++i).toDouble(&ok) * 60000);
        } else if (argument == u"--seconds" && i + 1 < arguments.size()) {
            options.lengthMs = static_cast<qint64>(arguments.at(++i).toDouble(&ok) * 1000);
        } else if (argument == u"--out" && i + 1 < arguments.size()) {
            options.out = arguments.at(++i);
        } else {
            ok = false;
        }
        if (!ok || options.lengthMs <= 0) {
            return std::nullopt;
        }
    }
    return options;
}

double privateMbOf(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // What the process wrote itself (heap, stacks, its own data), swapped
    // out or not. Clean private pages are unmodified file pages (the code of
    // the application's own libraries) that the kernel drops under the
    // machine's memory pressure and reads back on the next touch: counted,
    // they make a busy machine look like a shrinking application.
    double kb = 0;
    const QRegularExpression line(
        QStringLiteral("^(?:Private_Dirty|Swap):\\s+(\\d+) kB"), QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(QString::fromLatin1(rollup.readAll())); it.hasNext();) {
        kb += it.next().captured(1).toDouble();
    }
    return kb / 1024;
}

int threadsOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("^Threads:\\s+(\\d+)"), QRegularExpression::MultilineOption)
              .match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

int fdsOf(qint64 pid)
{
    return static_cast<int>(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                                .size());
}

qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : -1;
}

/// The events the stand-in cores of the run have sent, by type, summed over
/// every core process (each keeps a file of its own).
Counts sentCounts(const QString &folder)
{
    Counts counts;
    for (QDirIterator it(folder, {QStringLiteral("sent-*.json")}, QDir::Files); it.hasNext();) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        for (auto entry = object.begin(); entry != object.end(); ++entry) {
            counts[entry.key()] += entry.value().toInteger();
        }
    }
    return counts;
}

qint64 total(const Counts &counts)
{
    qint64 sum = 0;
    for (const auto &[type, count] : counts) {
        sum += type == u"crash" ? 0 : count;
    }
    return sum;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2) : QString();
}

/// What the application's log has said so far.
struct HostLog {
    QString pending;
    bool attached = false;
    qint64 corePid = 0;
    QSet<qint64> corePids;
    int connects = 0;
    int restarts = 0;
    int failedRestarts = 0;
    int serviceRefreshes = 0;
    int serviceStale = 0;
    bool serviceStaleNow = false;
    double stallSinceSample = 0;
    double worstStall = 0;
    double startStall = 0;
    Counts received;
    QStringList notable;

    void take(const QString &text)
    {
        pending += text;
        qsizetype end = 0;
        while ((end = pending.indexOf(u'\n')) >= 0) {
            line(pending.left(end));
            pending.remove(0, end + 1);
        }
    }

    void line(const QString &text)
    {
        static const QRegularExpression connected(QStringLiteral("IPC Connected: (\\d+)"));
        static const QRegularExpression probe(QStringLiteral("soak probe: stall-ms=([\\d.]+) events=(\\S+)"));
        if (text.contains(u"app attached")) {
            attached = true;
        }
        if (const QRegularExpressionMatch match = connected.match(text); match.hasMatch()) {
            corePid = match.captured(1).toLongLong();
            corePids.insert(corePid);
            ++connects;
        }
        if (const QRegularExpressionMatch match = probe.match(text); match.hasMatch()) {
            const double stall = match.captured(1).toDouble();
            stallSinceSample = std::max(stallSinceSample, stall);
            received.clear();
            for (const QString &pair : match.captured(2).split(u',')) {
                received[pair.section(u':', 0, 0)] = pair.section(u':', 1).toLongLong();
            }
        }
        if (text.contains(u"soak probe: service refreshed: ")) {
            ++serviceRefreshes;
            serviceStaleNow = !text.contains(u"soak probe: service refreshed: true");
            serviceStale += serviceStaleNow ? 1 : 0;
        }
        if (text.contains(u"soak probe: core restarted: true")) {
            ++restarts;
        } else if (text.contains(u"soak probe: core restarted: false")) {
            ++failedRestarts;
        }
        if (text.contains(u"AddressSanitizer") || text.contains(u"runtime error") || text.contains(u"ERROR")) {
            notable << text;
        }
    }
};

void plot(const QList<Sample> &samples, const QString &title, const QString &path)
{
    const QSize size(720, 360);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(60, 40, size.width() - 120, size.height() - 90);
    double maxSeconds = 1;
    double lowMb = 1e9;
    double highMb = 0;
    double maxStall = kStallGoalMs;
    for (const Sample &sample : samples) {
        maxSeconds = std::max(maxSeconds, sample.seconds);
        lowMb = std::min(lowMb, sample.privateMb);
        highMb = std::max(highMb, sample.privateMb);
        maxStall = std::max(maxStall, sample.stallMs);
    }
    if (samples.isEmpty()) {
        lowMb = 0;
        highMb = 1;
    }
    // At least 4 MB of range, so a flat line reads as flat.
    const double middle = (lowMb + highMb) / 2;
    const double span = std::max(4.0, (highMb - lowMb) * 1.2);
    lowMb = middle - span / 2;
    highMb = middle + span / 2;
    const auto x = [&](double seconds) { return area.left() + area.width() * seconds / maxSeconds; };
    const auto yMb = [&](double mb) { return area.bottom() - area.height() * (mb - lowMb) / (highMb - lowMb); };
    const auto yStall = [&](double ms) { return area.bottom() - area.height() * ms / (maxStall * 1.1); };

    painter.setPen(QColor(0xCC, 0xCC, 0xCC));
    painter.drawRect(area);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, 8, size.width(), 24), Qt::AlignCenter, title);
    painter.drawText(QRectF(area.left(), area.bottom() + 8, area.width(), 20), Qt::AlignCenter,
        QStringLiteral("time (s), 0 .. %1").arg(maxSeconds, 0, 'f', 0));
    painter.setPen(QColor(0x1F, 0x5F, 0xBF));
    painter.drawText(QRectF(4, area.top() - 4, 56, 20), Qt::AlignLeft, QStringLiteral("%1 MB").arg(highMb, 0, 'f', 1));
    painter.drawText(
        QRectF(4, area.bottom() - 16, 56, 20), Qt::AlignLeft, QStringLiteral("%1 MB").arg(lowMb, 0, 'f', 1));
    painter.setPen(QColor(0xC0, 0x39, 0x2B));
    painter.drawText(QRectF(area.right() + 4, area.top() - 4, 56, 20), Qt::AlignLeft,
        QStringLiteral("%1 ms").arg(maxStall * 1.1, 0, 'f', 0));
    painter.drawText(QRectF(area.right() + 4, area.bottom() - 16, 56, 20), Qt::AlignLeft, QStringLiteral("0 ms"));
    // The stall goal, dashed.
    painter.setPen(QPen(QColor(0xC0, 0x39, 0x2B, 0x80), 1, Qt::DashLine));
    painter.drawLine(QPointF(area.left(), yStall(kStallGoalMs)), QPointF(area.right(), yStall(kStallGoalMs)));

    QPainterPath memory;
    QPainterPath stalls;
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const Sample &sample = samples.at(i);
        const QPointF memoryPoint(x(sample.seconds), yMb(sample.privateMb));
        const QPointF stallPoint(x(sample.seconds), yStall(sample.stallMs));
        if (i == 0) {
            memory.moveTo(memoryPoint);
            stalls.moveTo(stallPoint);
        } else {
            memory.lineTo(memoryPoint);
            stalls.lineTo(stallPoint);
        }
    }
    painter.setPen(QPen(QColor(0xC0, 0x39, 0x2B), 1.5));
    painter.drawPath(stalls);
    painter.setPen(QPen(QColor(0x1F, 0x5F, 0xBF), 2));
    painter.drawPath(memory);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(area.left(), size.height() - 26, area.width(), 20), Qt::AlignCenter,
        QStringLiteral("blue: private memory (MB)   red: worst main-thread stall (ms), goal dashed"));
    painter.end();
    image.save(path);
}

/// The service's record of the client's requests (method and path only).
int serviceRequests(const QString &origin)
{
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(origin + QStringLiteral("/_stand-in/requests"))));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    reply->deleteLater();
    return static_cast<int>(
        document.isArray() ? document.array().size() : document.object().value(u"data").toArray().size());
}

int runSoak(const SoakOptions &options)
{
    const QString name = options.faults ? QStringLiteral("soak-faults") : QStringLiteral("soak");
    QStringList serviceArguments;
    if (options.faults) {
        serviceArguments << QStringLiteral("--fail-every") << QString::number(kServiceFailEvery);
    }
    tovrin::test::StandInServiceProcess service(soakBinary("tovrin-stand-in-service"), serviceArguments);
    if (service.origin().isEmpty()) {
        std::fprintf(stderr, "soak: the stand-in service did not start\n");
        return 2;
    }
    QTemporaryDir home;
    const QString sentFolder = home.filePath(QStringLiteral("sent"));
    QDir().mkpath(sentFolder);
    QProcessEnvironment environment = tovrin::test::environmentInHome(home.path());
    // A runtime folder of the run's own: the single-instance socket lives
    // there, and two runs side by side must not find each other.
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    environment.insert(QStringLiteral("TOVRIN_SERVICE_CONFIG_URLS"), service.configUrls());
    environment.insert(QStringLiteral("TOVRIN_STAND_IN"), QStringLiteral("busy,sent-counts=") + sentFolder);
    environment.insert(QStringLiteral("TOVRIN_SOAK_PROBE"),
        QStringLiteral("%1,service-refresh=%2%3")
            .arg(kSampleMs)
            .arg(kServiceRefreshMs)
            .arg(options.faults ? QStringLiteral(",restart-lost-core") : QString()));
    if (options.xcb) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    } else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    }

    QProcess host;
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::SeparateChannels);
    host.setStandardOutputFile(QProcess::nullDevice());
    host.start(soakBinary("TovrinVPN"), {});
    if (!host.waitForStarted(10000)) {
        std::fprintf(stderr, "soak: TovrinVPN did not start: %s\n", qPrintable(host.errorString()));
        return 2;
    }
    const qint64 pid = host.processId();
    HostLog log;
    const auto pump = [&](int ms) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms && host.state() != QProcess::NotRunning) {
            host.waitForReadyRead(std::max<int>(1, std::min<int>(100, ms - static_cast<int>(waited.elapsed()))));
            log.take(QString::fromUtf8(host.readAllStandardError()));
        }
    };
    QElapsedTimer startClock;
    startClock.start();
    while (!log.attached && startClock.elapsed() < 120000 && host.state() != QProcess::NotRunning) {
        pump(100);
    }
    if (!log.attached || log.corePid == 0) {
        std::fprintf(
            stderr, "soak: the application did not attach and connect its core\n%s\n", qPrintable(log.pending));
        host.kill();
        host.waitForFinished(5000);
        return 2;
    }
    const QString loadBefore = loadAverage();
    QTextStream out(stdout);
    const QString header = QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                               .arg(QStringLiteral("time s"), 7)
                               .arg(QStringLiteral("private MB"), 11)
                               .arg(QStringLiteral("threads"), 8)
                               .arg(QStringLiteral("fds"), 5)
                               .arg(QStringLiteral("stall ms"), 9)
                               .arg(QStringLiteral("sent"), 9)
                               .arg(QStringLiteral("received"), 9);
    out << name << ": " << options.lengthMs / 1000 << " s, pid " << pid << ", load " << loadBefore << "\n"
        << header << "\n";
    out.flush();

    QList<Sample> samples;
    QElapsedTimer clock;
    clock.start();
    qint64 nextKill = kKillEveryMs;
    int kills = 0;
    qint64 nextSample = kSampleMs;
    while (clock.elapsed() < options.lengthMs && host.state() != QProcess::NotRunning) {
        const qint64 next = options.faults ? std::min(nextSample, nextKill) : nextSample;
        pump(static_cast<int>(std::max<qint64>(1, next - clock.elapsed())));
        if (options.faults && clock.elapsed() >= nextKill) {
            nextKill += kKillEveryMs;
            // The last interval is the app's to recover in: the final count
            // needs a connected core, and a kill at the very end would leave
            // nothing but the time-out to count against.
            const bool lastInterval = clock.elapsed() > options.lengthMs - kRecoverMs;
            // Only the host's own child, the core it last connected.
            const qint64 core = log.corePid;
            if (!lastInterval && core > 0 && parentOf(core) == pid && tovrin::test::processAlive(core)) {
                ::kill(static_cast<pid_t>(core), SIGKILL);
                ++kills;
            }
        }
        if (clock.elapsed() >= nextSample) {
            nextSample += kSampleMs;
            Sample sample;
            sample.seconds = static_cast<double>(clock.elapsed()) / 1000;
            sample.privateMb = privateMbOf(pid);
            sample.threads = threadsOf(pid);
            sample.fds = fdsOf(pid);
            sample.stallMs = log.stallSinceSample;
            // The start's own work is the launch's figure, not the run's.
            if (sample.seconds > 60.5) {
                log.worstStall = std::max(log.worstStall, log.stallSinceSample);
            } else {
                log.startStall = std::max(log.startStall, log.stallSinceSample);
            }
            log.stallSinceSample = 0;
            sample.sent = total(sentCounts(sentFolder));
            sample.received = total(log.received);
            samples.append(sample);
            out << rowOf(sample) << "\n";
            out.flush();
        }
    }
    const bool survived = host.state() != QProcess::NotRunning;

    // The last word on lost events: the core held still, the application's
    // next report after that covers everything the core had sent.
    Counts sentAtEnd;
    Counts receivedAtEnd;
    const auto coreUp
        = [&] { return log.corePid > 0 && parentOf(log.corePid) == pid && tovrin::test::processAlive(log.corePid); };
    // A core killed late in the run counts only once the application has
    // its next one connected: the count waits for the recovery.
    QElapsedTimer recovering;
    recovering.start();
    while (survived && !coreUp() && recovering.elapsed() < kRecoverMs && host.state() != QProcess::NotRunning) {
        pump(100);
    }
    const bool coreAtEnd = survived && coreUp();
    if (coreAtEnd) {
        ::kill(static_cast<pid_t>(log.corePid), SIGSTOP);
        pump(200);
        sentAtEnd = sentCounts(sentFolder);
        const Counts before = log.received;
        QElapsedTimer waiting;
        waiting.start();
        while (log.received == before && waiting.elapsed() < kSampleMs + 5000 && host.state() != QProcess::NotRunning) {
            pump(100);
        }
        receivedAtEnd = log.received;
        ::kill(static_cast<pid_t>(log.corePid), SIGCONT);
    }

    // SIGTERM runs the application's exit, which ends its core.
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    QElapsedTimer exiting;
    exiting.start();
    while (host.state() != QProcess::NotRunning && exiting.elapsed() < 60000) {
        pump(100);
    }
    const bool exited = host.state() == QProcess::NotRunning;
    if (!exited) {
        host.kill();
        host.waitForFinished(5000);
    }
    log.take(QString::fromUtf8(host.readAllStandardError()) + u'\n');
    QThread::msleep(500);
    QStringList leftBehind;
    for (const qint64 core : std::as_const(log.corePids)) {
        if (tovrin::test::processAlive(core)) {
            leftBehind << QString::number(core);
            ::kill(static_cast<pid_t>(core), SIGKILL);
        }
    }
    const int requests = serviceRequests(service.origin());
    const QString loadAfter = loadAverage();

    // Goals, after the first minute.
    QList<Sample> settled;
    for (const Sample &sample : std::as_const(samples)) {
        if (sample.seconds > 60.5) {
            settled.append(sample);
        }
    }
    const auto spread = [&](auto field) {
        if (settled.isEmpty()) {
            return 0.0;
        }
        double low = 1e18;
        double high = -1e18;
        for (const Sample &sample : std::as_const(settled)) {
            low = std::min<double>(low, field(sample));
            high = std::max<double>(high, field(sample));
        }
        return high - low;
    };
    // The heap breathes: each end is the lowest sample of a minute, the
    // minute after the first against the run's last.
    const auto lowestBetween = [&](double from, double to) {
        double low = 0;
        bool any = false;
        for (const Sample &sample : std::as_const(settled)) {
            if (sample.seconds > from && sample.seconds <= to + 0.5) {
                low = any ? std::min(low, sample.privateMb) : sample.privateMb;
                any = true;
            }
        }
        return low;
    };
    const double runSeconds = samples.isEmpty() ? 0 : samples.last().seconds;
    const double startLowMb = lowestBetween(60.5, 120);
    const double endLowMb = lowestBetween(std::max(60.5, runSeconds - 60), runSeconds);
    double highMb = 0;
    for (const Sample &sample : std::as_const(settled)) {
        highMb = std::max(highMb, sample.privateMb);
    }
    const double growth = settled.size() >= 2 ? endLowMb - startLowMb : 0;
    const double threadSpread = spread([](const Sample &s) { return s.threads; });
    const double fdSpread = spread([](const Sample &s) { return s.fds; });
    QStringList lost;
    for (const auto &[type, count] : sentAtEnd) {
        const qint64 got = receivedAtEnd.count(type) != 0 ? receivedAtEnd.at(type) : 0;
        if (got < count) {
            lost << QStringLiteral("%1 %2 of %3").arg(type).arg(count - got).arg(count);
        }
    }
    QStringList sentText;
    QStringList receivedText;
    for (const auto &[type, count] : sentAtEnd) {
        sentText << QStringLiteral("%1:%2").arg(type).arg(count);
    }
    for (const auto &[type, count] : receivedAtEnd) {
        if (count > 0) {
            receivedText << QStringLiteral("%1:%2").arg(type).arg(count);
        }
    }

    QStringList summary;
    bool met = survived && exited && !settled.isEmpty();
    const auto goal = [&](bool ok, const QString &text) {
        met = met && ok;
        summary << (ok ? QStringLiteral("  met     ") : QStringLiteral("  MISSED  ")) + text;
    };
    goal(survived, QStringLiteral("the application ran the whole time"));
    goal(growth < kGrowthGoalMb,
        QStringLiteral("private memory, lowest of the minute after the first %1 MB -> lowest of the last minute "
                       "%2 MB (growth %3 MB, goal < %4; highest sample after the first minute %5 MB)")
            .arg(startLowMb, 0, 'f', 2)
            .arg(endLowMb, 0, 'f', 2)
            .arg(growth, 0, 'f', 2)
            .arg(kGrowthGoalMb)
            .arg(highMb, 0, 'f', 2));
    // A core's restart opens and closes sockets and threads for a moment; a
    // leak raises the usual count: each end minute's median, end against start.
    const auto usualBetween = [&](auto field, double from, double to) {
        QList<int> counts;
        for (const Sample &sample : std::as_const(settled)) {
            if (sample.seconds > from && sample.seconds <= to + 0.5) {
                counts.append(field(sample));
            }
        }
        std::sort(counts.begin(), counts.end());
        return counts.isEmpty() ? 0 : counts.at((counts.size() - 1) / 2);
    };
    const auto flat = [&](auto field, const QString &what, double spreadOf) {
        const int start = usualBetween(field, 60.5, 120);
        const int end = usualBetween(field, std::max(60.5, runSeconds - 60), runSeconds);
        goal(end <= start,
            QStringLiteral("%1 flat: usual count %2 -> %3 (spread over the run %4)")
                .arg(what)
                .arg(start)
                .arg(end)
                .arg(spreadOf));
    };
    flat([](const Sample &s) { return s.threads; }, QStringLiteral("threads"), threadSpread);
    flat([](const Sample &s) { return s.fds; }, QStringLiteral("descriptors"), fdSpread);
    goal(log.worstStall <= kStallGoalMs,
        QStringLiteral("worst main-thread stall after the first minute %1 ms (goal <= %2; in the first minute, "
                       "with the start, %3 ms)")
            .arg(log.worstStall, 0, 'f', 1)
            .arg(kStallGoalMs)
            .arg(log.startStall, 0, 'f', 1));
    goal(coreAtEnd && !sentAtEnd.empty() && lost.isEmpty(),
        coreAtEnd
            ? QStringLiteral("events sent %1 / received %2%3")
                  .arg(sentText.join(u' '), receivedText.join(u' '),
                      lost.isEmpty() ? QString() : QStringLiteral(" (lost: %1)").arg(lost.join(u", ")))
            : QStringLiteral("events not counted: no core connected at the end (waited %1 s)").arg(kRecoverMs / 1000));
    if (options.faults) {
        goal(kills > 0 && log.restarts >= kills && log.failedRestarts == 0,
            QStringLiteral("core killed %1 times, restarted %2 (failed %3), connected %4 times")
                .arg(kills)
                .arg(log.restarts)
                .arg(log.failedRestarts)
                .arg(log.connects));
        // Every 10th request of the client failed; the application must
        // have met some, and ended each run of stale answers with a fresh one.
        const int failed = requests / kServiceFailEvery;
        goal(failed > 0 && log.serviceRefreshes > 0 && !log.serviceStaleNow,
            QStringLiteral("the service failed %1 of the client's %2 requests; the application refreshed its document "
                           "%3 times, kept the old one %4 times and %5")
                .arg(failed)
                .arg(requests)
                .arg(log.serviceRefreshes)
                .arg(log.serviceStale)
                .arg(log.serviceStaleNow ? QStringLiteral("ended on a stale one")
                                         : QStringLiteral("took a fresh one after each")));
    }
    goal(exited && host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0,
        QStringLiteral("SIGTERM ended the application (code %1)").arg(host.exitCode()));
    goal(leftBehind.isEmpty(),
        leftBehind.isEmpty() ? QStringLiteral("no core process left behind")
                             : QStringLiteral("cores left behind: %1").arg(leftBehind.join(u' ')));
    for (const QString &line : std::as_const(log.notable)) {
        summary << QStringLiteral("          log: ") + line.left(200);
    }
    summary << QStringLiteral("load average before %1, after %2").arg(loadBefore, loadAfter);
    out << summary.join(u'\n') << "\n" << (met ? "all goals met" : "goals missed") << "\n";
    out.flush();

    QDir().mkpath(options.out);
    QFile table(QDir(options.out).filePath(name + QStringLiteral(".txt")));
    if (table.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QTextStream text(&table);
        text << name << ": " << options.lengthMs / 1000 << " s\n" << header << "\n";
        for (const Sample &sample : std::as_const(samples)) {
            text << rowOf(sample) << "\n";
        }
        text << summary.join(u'\n') << "\n";
    }
    plot(samples,
        QStringLiteral("%1, %2 min, busy core%3")
            .arg(name)
            .arg(static_cast<double>(options.lengthMs) / 60000, 0, 'f', 1)
            .arg(options.faults ? QStringLiteral(", killed every 30 s, service failing 1 in 10") : QString()),
        QDir(options.out).filePath(name + QStringLiteral(".png")));
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // The plot's text needs a GUI application; it never shows a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const std::optional<SoakOptions> options = parseOptions(QCoreApplication::arguments());
    if (!options) {
        std::fprintf(stderr, "usage: bench_soak [--minutes M | --seconds S] [--faults] [--out DIR] [--xcb]\n");
        return 2;
    }
    return runSoak(*options);
}
