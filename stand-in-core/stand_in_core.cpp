/*
 * Plays the part of a proxy core for tests: it connects to a Unix socket, takes JSON requests as
 * frames and sends back answers and events. Each request runs through onFrame, then dispatch, then
 * answer or deliver, where long answers may be spilled to a file. Configuration, group picks and
 * test delays are shared state, and a change of picks raises a version number before routeMoved
 * reports it. A session is expected to call initClash first, because the home directory it sets is
 * where configuration, rule sets and spilled answers live. In busy mode a timer adds made-up
 * traffic on top of the real port's.
 */
#include "stand_in_core.h"

#include "age_decrypt.h"
#include "base/yaml_reader.h"
#include "proxies_answer.h"
#include "share_links.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace tovrin::standin {

namespace {

// Targets that groups and rules may name without the configuration declaring them. memberNames
// starts its list from these.
const QStringList kBuiltIn{QStringLiteral("DIRECT"), QStringLiteral("REJECT"), QStringLiteral("REJECT-DROP"),
    QStringLiteral("PASS"), QStringLiteral("COMPATIBLE"), QStringLiteral("GLOBAL")};

// The error text is written only when the open fails, so the caller must pass an empty string and
// test that string afterwards. Testing the bytes would not do, since an empty file also gives an
// empty array.
QByteArray readFileBytes(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("unable to read %1: %2").arg(path, file.errorString());
        return {};
    }
    return file.readAll();
}

/// Secrets never reach the request log.
void blankSecrets(Json &value)
{
    // Walks objects and lists in place to any depth, so the caller has to hand in a copy if it
    // still needs the real values.
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string &key = it.key();
            if (key == "secret" || key == "password" || key == "authentication" || key == "age-secret-key"
                || key == "uuid" || key == "private-key" || key == "overlay") {
                // The value is replaced whole, whatever its type, so a list of credentials becomes
                // one text. An overlay is YAML inside a string, whose keys this walk cannot reach,
                // and so it is blanked as a unit.
                it.value() = "***";
            } else {
                blankSecrets(it.value());
            }
        }
    } else if (value.is_array()) {
        for (Json &item : value) {
            blankSecrets(item);
        }
    }
}

// Collects the built-in names, then those of proxies and groups. It runs before the sections are
// checked, so it skips anything malformed instead of failing. Gathering all names first lets a
// group refer to one declared further down.
QStringList memberNames(const Json &config)
{
    QStringList names = kBuiltIn;
    for (const char *section : {"proxies", "proxy-groups"}) {
        const auto it = config.find(section);
        if (it != config.end() && it->is_array()) {
            for (const Json &entry : *it) {
                if (entry.is_object() && entry.contains("name")) {
                    names.append(textOf(entry["name"]));
                }
            }
        }
    }
    return names;
}

/// A delay test's limit in milliseconds; numbers past int's range saturate.
int timeoutOf(const Json &arguments)
{
    // The clamp works on 64 bits before the cast, so 3000000000 becomes 2147483647 and -5 becomes
    // 0 instead of wrapping. A zero handed to Qt's transfer time-out switches the limit off.
    return static_cast<int>(
        std::clamp<std::int64_t>(integerOr(arguments, "timeout", 5000), 0, std::numeric_limits<int>::max()));
}

} // namespace

// Returns the first problem found as text, or a null string when the configuration passes. Proxies
// are checked first, then groups, then rules, so a later fault stays hidden until the earlier ones
// are mended.
QString configProblem(const Json &config)
{
    if (!config.is_object()) {
        return QStringLiteral("configuration is not a map");
    }
    const QStringList names = memberNames(config);
    // A key with nothing after it reads as null in YAML and counts as absent, here and for the
    // groups and rules below.
    if (const auto proxies = config.find("proxies"); proxies != config.end() && !proxies->is_null()) {
        if (!proxies->is_array()) {
            return QStringLiteral("proxies is not a list");
        }
        // Proxies are counted from 0 in the message, whereas the rules further down are counted
        // from 1.
        int index = 0;
        for (const Json &proxy : *proxies) {
            if (!proxy.is_object() || !proxy.contains("name") || !proxy["name"].is_string() || !proxy.contains("type")
                || !proxy["type"].is_string()) {
                return QStringLiteral("proxy %1: needs a name and a type").arg(index);
            }
            ++index;
        }
    }
    if (const auto groups = config.find("proxy-groups"); groups != config.end() && !groups->is_null()) {
        if (!groups->is_array()) {
            return QStringLiteral("proxy-groups is not a list");
        }
        for (const Json &group : *groups) {
            if (!group.is_object() || !group.contains("name") || !group["name"].is_string() || !group.contains("type")
                || !group["type"].is_string()) {
                return QStringLiteral("proxy group: needs a name and a type");
            }
            const auto members = group.find("proxies");
            if (members != group.end() && !members->is_null()) {
                if (!members->is_array()) {
                    return QStringLiteral("proxy group %1: proxies is not a list").arg(textOf(group["name"]));
                }
                for (const Json &member : *members) {
                    // Members must be texts that match a known name exactly. The message prints
                    // the member as JSON, so that a number or a map given by mistake can be shown
                    // too.
                    if (!member.is_string() || !names.contains(textOf(member))) {
                        return QStringLiteral("proxy group %1: unknown member %2")
                            .arg(textOf(group["name"]), QString::fromStdString(member.dump()));
                    }
                }
            }
        }
    }
    if (const auto rules = config.find("rules"); rules != config.end() && !rules->is_null()) {
        if (!rules->is_array()) {
            return QStringLiteral("rules is not a list");
        }
        int line = 0;
        for (const Json &rule : *rules) {
            ++line;
            if (!rule.is_string()) {
                return QStringLiteral("rule %1: not a text").arg(line);
            }
            QStringList parts = textOf(rule).split(QLatin1Char(','));
            for (QString &part : parts) {
                part = part.trimmed();
            }
            while (!parts.isEmpty()
                && (parts.last() == QLatin1String("no-resolve") || parts.last() == QLatin1String("src"))) {
                parts.removeLast();
            }
            const bool match = !parts.isEmpty() && parts.first() == QLatin1String("MATCH");
            // "MATCH,DIRECT" has no condition and needs two fields; any other rule needs a type, a
            // condition and a target, as in "DOMAIN,example.com,DIRECT".
            if (parts.size() < (match ? 2 : 3)) {
                return QStringLiteral("rule %1: too few fields: %2").arg(line).arg(textOf(rule));
            }
            // Taking the last field, not the third, keeps this right for conditions that contain
            // commas themselves.
            if (!names.contains(parts.last())) {
                return QStringLiteral("rule %1: unknown target %2").arg(line).arg(parts.last());
            }
        }
    }
    return {};
}

// Only wires up callbacks and the timer's interval. No connection is made until start() is called.
StandInCore::StandInCore(QString socketPath, Switches switches, QObject *parent)
    : QObject(parent)
    , socketPath_(std::move(socketPath))
    , switches_(std::move(switches))
{
    // Keeps downloads, delay tests and address lookups off any proxy set for the application or
    // the system.
    network_.setProxy(QNetworkProxy::NoProxy);
    socket_.onFrame = [this](const std::string &frame) { onFrame(frame); };
    // The other end closing the connection is a normal end and exits with 0, while a broken frame
    // below exits with 1, so a parent process can tell them apart.
    socket_.onEnded = [] {
        std::fprintf(stderr, "TovrinCore: connection ended\n");
        QCoreApplication::exit(0);
    };
    socket_.onFrameError = [](const std::string &error) {
        std::fprintf(stderr, "TovrinCore: %s\n", error.c_str());
        QCoreApplication::exit(1);
    };
    // Each new tunnel becomes one "request" event. Ports are sent as text, and the chain and rule
    // are fixed because every tunnel here is reported as DIRECT.
    port_.onTunnel = [this](const Tunnel &tunnel) {
        emitEvent("request",
            Json{{"id", tunnel.id}, {"upload", tunnel.upload}, {"download", tunnel.download},
                {"start", tunnel.start.toString(Qt::ISODateWithMs)},
                {"metadata",
                    {{"network", tunnel.network}, {"type", tunnel.kind}, {"sourceIP", tunnel.sourceIp},
                        {"sourcePort", QString::number(tunnel.sourcePort)}, {"destinationIP", ""},
                        {"destinationPort", QString::number(tunnel.port)}, {"host", tunnel.host}}},
                {"chains", Json::array({"DIRECT"})}, {"rule", "Match"}, {"rulePayload", ""}});
    };
    port_.onTraffic = [this](const QList<Tunnel> &tunnels) {
        Json list = Json::array();
        for (const Tunnel &tunnel : tunnels) {
            list.push_back(Json{{"id", tunnel.id}, {"upload", tunnel.upload}, {"download", tunnel.download}});
        }
        emitEvent("requestTraffic", std::move(list));
    };
    port_.onLog = [this](const QString &text) { log(QStringLiteral("warning"), text); };
    // Ten ticks a second. The rates in busyTick and the ten-tick life of its connections are
    // worked out from this interval.
    busyTimer_.setInterval(100);
    connect(&busyTimer_, &QTimer::timeout, this, &StandInCore::busyTick);
}

void StandInCore::start()
{
    tryConnect();
}

// Makes one attempt and, if it fails, books the next through the event loop, so the socket may
// appear after this process has started.
void StandInCore::tryConnect()
{
    if (socket_.connectTo(QFile::encodeName(socketPath_).toStdString(), 100)) {
        std::fprintf(stderr, "TovrinCore: connected\n");
        // Busy events start only once connected, because emitEvent drops whatever comes earlier.
        if (switches_.busy) {
            busyTimer_.start();
        }
        return;
    }
    // The hundredth failure ends the process with code 1. The 99 pauses of 100 ms before it add up
    // to about ten seconds, on top of the time the attempts take.
    if (++attempts_ >= 100) {
        std::fprintf(stderr, "TovrinCore: unable to connect to %s\n", qPrintable(socketPath_));
        QCoreApplication::exit(1);
        return;
    }
    QTimer::singleShot(100, this, &StandInCore::tryConnect);
}

void StandInCore::logRequest(const Json &request)
{
    if (switches_.logRequests.isEmpty()) {
        return;
    }
    // Blanking works in place, so it is done on a copy; the request itself still has to reach
    // dispatch with its real values.
    Json copy = request;
    blankSecrets(copy);
    QFile file(switches_.logRequests);
    // Adds one JSON document per line. A log file that cannot be opened is skipped, and the
    // request is served all the same.
    if (file.open(QIODevice::Append)) {
        file.write(QByteArray::fromStdString(copy.dump()) + '\n');
    }
}

// Order matters here: the request is logged before the crash and drop switches are looked at, so
// the log also shows requests that never get an answer.
void StandInCore::onFrame(const std::string &frame)
{
    Json request;
    try {
        request = Json::parse(frame);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "TovrinCore: unreadable request: %s\n", error.what());
        // Without a readable request there is no id to answer to, so the frame is passed over and
        // the connection stays up.
        return;
    }
    if (!request.is_object() || !request.contains("method")) {
        return;
    }
    logRequest(request);
    const QString method = textOf(request["method"]);
    // The id is kept as whatever JSON value came in, null if absent, and is echoed unchanged so
    // the caller can pair the answer with its request.
    const Json id = request.value("id", Json());
    if (switches_.crashOn.contains(method)) {
        std::fprintf(stderr, "TovrinCore: crashing on %s as asked\n", qPrintable(method));
        // Ends at once with code 3, running no destructors or exit handlers, which is what makes
        // it look like a crash to the other end.
        std::_Exit(3);
    }
    if (switches_.drop.contains(method)) {
        return;
    }
    const Json arguments = request.value("arguments", Json());
    // Holds back answers but not the work: a request takes effect, and sends its events, before
    // its delayed answer goes out. With no delay the answer is written inside the call itself.
    const auto later = [this](std::function<void()> work) {
        if (switches_.delayMs > 0) {
            // A coarse timer may fire up to 5 % early, and a test holds the
            // answer to at least the delay asked for.
            QTimer::singleShot(switches_.delayMs, Qt::PreciseTimer, this, std::move(work));
        } else {
            work();
        }
    };
    // Two ways to answer are handed over: one takes a JSON value or an error, the other a result
    // already written out as JSON text. Both keep the id by value, since a handler may answer long
    // after this function has returned.
    dispatch(
        method, arguments,
        [this, id, later](std::optional<Json> result, std::optional<CoreError> error) {
            // The lambda is mutable so that the captured result can be moved on instead of copied;
            // it runs once.
            later([this, id, result = std::move(result), error = std::move(error)]() mutable {
                answer(id, std::move(result), error);
            });
        },
        [this, id, later](std::string resultText) {
            // The text is spliced in unparsed, so it must be one complete JSON value. For id 7 and
            // the text [] the frame is {"id":7,"result":[]}.
            later([this, id, resultText = std::move(resultText)] {
                std::string text
                    = R"({"id":)" + id.dump(-1, ' ', false, Json::error_handler_t::replace) + R"(,"result":)";
                // Room for the result and the closing brace is set aside at once, which saves
                // regrowing the string for a long proxy list.
                text.reserve(text.size() + resultText.size() + 1);
                text += resultText;
                text += '}';
                deliver(id, text);
            });
        });
}

void StandInCore::send(const Json &message)
{
    // Bytes that are not valid UTF-8 are swapped for the replacement character. By default the
    // dump would throw on them and the message would be lost.
    writeFrame(message.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// An error wins over a result. With neither, the answer carries a null result, so the caller still
// gets a reply.
void StandInCore::answer(const Json &id, std::optional<Json> result, const std::optional<CoreError> &error)
{
    Json response{{"id", id}};
    if (error) {
        response["error"] = Json{{"code", error->code}, {"message", error->message}, {"details", error->details}};
    } else {
        response["result"] = result ? std::move(*result) : Json();
    }
    deliver(id, response.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void StandInCore::deliver(const Json &id, const std::string &text)
{
    // The size is counted in bytes of the finished frame, id included. Before initClash there is
    // no home directory to write to, so everything goes over the socket.
    if (!home_.isEmpty() && static_cast<std::int64_t>(text.size()) > switches_.spillOver) {
        // The whole answer goes to a file of its own, owner-only.
        const QString directory = QDir(home_).filePath(QStringLiteral("responses"));
        // mkpath is content with a directory that already exists. The mode is set separately
        // afterwards because a new directory gets its mode from the process's umask.
        QDir().mkpath(directory);
        ::chmod(QFile::encodeName(directory).constData(), 0700);
        const QString path
            = QDir(directory).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".json"));
        // O_EXCL makes the open fail rather than reuse an existing file, and the mode applies from
        // the moment of creation, so there is no time in which others could read it.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            std::size_t done = 0;
            while (done < text.size()) {
                // One write may take fewer bytes than asked for, so the loop goes on from where
                // the last one stopped. An error ends it with done short of the full size.
                const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
                if (n <= 0) {
                    break;
                }
                done += static_cast<std::size_t>(n);
            }
            ::close(fd);
            // The path is announced only after every byte is written and the file closed, so the
            // reader finds it whole. In all other cases control falls through and the answer goes
            // over the socket.
            if (done == text.size()) {
                // This short frame has a "file" key in place of a result; the file holds the
                // complete answer, with its own id.
                send(Json{{"id", id}, {"file", path}});
                return;
            }
        }
    }
    writeFrame(text);
}

void StandInCore::writeFrame(const std::string &text)
{
    socket_.writeFrame(text);
}

// Events go through send and not deliver, so they are never spilled to a file, however large they
// are.
void StandInCore::emitEvent(const char *type, Json data)
{
    if (!socket_.isConnected()) {
        return;
    }
    // A log event, for example, is sent as
    // {"method":"message","arguments":[{"type":"log","data":{...}}]}, with no id because no answer
    // is expected.
    send(Json{{"method", "message"}, {"arguments", Json::array({Json{{"type", type}, {"data", std::move(data)}}})}});
    ++sent_[QString::fromLatin1(type)];
    // The busy session writes once per step; a quiet one after each event.
    if (!switches_.busy) {
        writeSentCounts();
    }
}

// Rewrites the running totals by event type, not just the latest change. The process id in the
// name gives each run a file of its own.
void StandInCore::writeSentCounts()
{
    if (switches_.sentCounts.isEmpty()) {
        return;
    }
    Json counts = Json::object();
    for (auto it = sent_.cbegin(); it != sent_.cend(); ++it) {
        counts[it.key().toStdString()] = it.value();
    }
    // QSaveFile swaps the new content in on commit, so a test polling the file sees either the old
    // counts or the new ones, never half a document.
    QSaveFile file(
        QDir(switches_.sentCounts).filePath(QStringLiteral("sent-%1.json").arg(QCoreApplication::applicationPid())));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::fromStdString(counts.dump()));
        file.commit();
    }
}

// Never returns an empty list: without configured proxies it makes up node-1 to node-12. busyTick
// relies on this when it divides by the list's size.
QStringList StandInCore::busyProxyNames() const
{
    QStringList names;
    const Json proxies = config_.value("proxies", Json::array());
    if (proxies.is_array()) {
        for (const Json &proxy : proxies) {
            if (proxy.is_object() && proxy.contains("name")) {
                names.append(textOf(proxy["name"]));
            }
        }
    }
    if (names.isEmpty()) {
        for (int i = 1; i <= 12; ++i) {
            names.append(QStringLiteral("node-%1").arg(i));
        }
    }
    return names;
}

void StandInCore::busyTick()
{
    if (!socket_.isConnected()) {
        return;
    }
    // Per second, about a hundred times what a person's session sees: 100
    // log lines, 30 connections opened (each closed a second later), 50
    // delay results, the open connections' traffic and one route move.
    static const char *const hosts[]
        = {"example.com", "example.org", "example.net", "cdn.example.com", "api.example.org", "img.example.net"};
    constexpr int hostCount = sizeof(hosts) / sizeof(hosts[0]);
    ++busyTicks_;
    // Ten lines on each of ten ticks make the hundred a second. The number n runs on without gaps:
    // tick 3 covers 30 to 39, giving ports 40030 to 40039, and ports wrap round below 60000.
    for (int i = 0; i < 10; ++i) {
        const std::int64_t n = busyTicks_ * 10 + i;
        log(QStringLiteral("info"),
            QStringLiteral("[TCP] 127.0.0.1:%1 --> %2:443 match Match using DIRECT")
                .arg(40000 + n % 20000)
                .arg(QLatin1String(hosts[n % hostCount])));
    }
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    for (int i = 0; i < 3; ++i) {
        const std::int64_t n = ++busyNextConnection_;
        // Ten ticks left, that is one second. The tick that opens a connection already counts as
        // its first.
        BusyConnection connection{QStringLiteral("busy-%1").arg(n), 10, 0, 0};
        emitEvent("request",
            Json{{"id", connection.id}, {"upload", 0}, {"download", 0}, {"start", now},
                {"metadata",
                    {{"network", "tcp"}, {"type", "HTTP Connect"}, {"sourceIP", "127.0.0.1"},
                        {"sourcePort", QString::number(40000 + n % 20000)}, {"destinationIP", ""},
                        {"destinationPort", "443"}, {"host", hosts[n % hostCount]}}},
                {"chains", Json::array({"DIRECT"})}, {"rule", "Match"}, {"rulePayload", ""}});
        busyConnections_.append(connection);
    }
    // By its tenth tick a connection has reached 12000 bytes up and 240000 down. The same bytes
    // are added to running sums that outlive the connections, and traffic() adds those to the
    // port's totals.
    for (BusyConnection &connection : busyConnections_) {
        connection.upload += 1200;
        connection.download += 24000;
        busyUp_ += 1200;
        busyDown_ += 24000;
        --connection.ticksLeft;
    }
    const QStringList names = busyProxyNames();
    for (int i = 0; i < 5; ++i) {
        const std::int64_t n = busyTicks_ * 5 + i;
        // Every thirteenth result is a failed test, -1; the others spread over 30 to 429. For n =
        // 5 the value is 30 + 185 = 215.
        const std::int64_t value = n % 13 == 0 ? -1 : 30 + (n * 37) % 400;
        emitEvent("delay",
            Json{{"name", names.at(static_cast<int>(n % names.size()))},
                {"url", "https://www.gstatic.com/generate_204"}, {"value", value}});
    }
    // Once a second. This has to come before the expired connections are erased below, so that
    // those ending on this tick still appear with their final totals.
    if (busyTicks_ % 10 == 0) {
        Json list = Json::array();
        for (const BusyConnection &connection : busyConnections_) {
            list.push_back(
                Json{{"id", connection.id}, {"upload", connection.upload}, {"download", connection.download}});
        }
        emitEvent("requestTraffic", std::move(list));
        // The next member of the first group with a choice, as a person's pick would.
        const Json answer = proxiesAnswer(config_, selected_);
        for (auto it = answer["proxies"].begin(); it != answer["proxies"].end(); ++it) {
            const Json &all = it->value("all", Json::array());
            // GLOBAL is passed over, as is any entry with fewer than two members, where there
            // would be no other member to move to.
            if (it.key() == "GLOBAL" || !all.is_array() || all.size() < 2) {
                continue;
            }
            const QString current = textOf(it->value("now", Json()));
            std::size_t next = 0;
            for (std::size_t i = 0; i < all.size(); ++i) {
                if (textOf(all[i]) == current) {
                    // Steps to the member after the current one and wraps at the end: of three
                    // members, index 2 leads back to 0. If the current pick is not in the list,
                    // next stays 0.
                    next = (i + 1) % all.size();
                }
            }
            selected_.insert(QString::fromStdString(it.key()), textOf(all[next]));
            // Only the first suitable group moves, which keeps this to one route move a second.
            break;
        }
        ++picksVersion_;
        routeMoved();
    }
    // Drops the connections whose ticks have run out. No event is sent for this.
    busyConnections_.erase(std::remove_if(busyConnections_.begin(), busyConnections_.end(),
                               [](const BusyConnection &connection) { return connection.ticksLeft <= 0; }),
        busyConnections_.end());
    // emitEvent leaves the counts file alone in busy mode, so this single write covers all events
    // of the tick.
    writeSentCounts();
}

// Levels are compared by their place in the list: with "warning" set, at 2, an "info" line at 1 is
// dropped, and "silent" drops all below it. A configured level not in the list has index -1 and
// lets everything through.
void StandInCore::log(const QString &level, const QString &text)
{
    static const QStringList order{"debug", "info", "warning", "error", "silent"};
    if (order.indexOf(level) < order.indexOf(logLevel_)) {
        return;
    }
    emitEvent("log", Json{{"LogLevel", level}, {"Payload", text}});
}

// Picks the handler by method name. Most answer before returning, while delay tests, lookups and
// rule-set downloads may keep the reply and use it later. The two helpers below hold the reply by
// reference, so they must not be kept beyond this call.
void StandInCore::dispatch(const QString &method, const Json &arguments, Reply reply, TextReply replyText)
{
    const auto ok = [&reply](Json result) { reply(std::optional<Json>(std::move(result)), std::nullopt); };
    const auto fail = [&reply](const QString &code, const QString &message) {
        reply(std::nullopt, CoreError{code, message, Json()});
    };
    try {
        if (method == QLatin1String("initClash")) {
            home_ = textOf(arguments.value("home-dir", Json()));
            // Being initialised means no more than having a home directory; an empty or missing
            // one leaves the flag false.
            initialised_ = !home_.isEmpty();
            ok(initialised_);
        } else if (method == QLatin1String("getIsInit")) {
            ok(initialised_);
        } else if (method == QLatin1String("validateConfig")) {
            QString error;
            const QByteArray bytes = readFileBytes(textOf(arguments), error);
            if (!error.isEmpty()) {
                // For this method a bad file is a successful answer whose result is the problem's
                // text. Read errors and YAML errors take the same path, and an empty text means
                // the configuration is valid.
                ok(error);
                return;
            }
            try {
                ok(configProblem(readYaml(bytes)));
            } catch (const std::exception &yamlError) {
                ok(QString::fromUtf8(yamlError.what()));
            }
        } else if (method == QLatin1String("setupConfig")) {
            ok(setupConfig(arguments));
        } else if (method == QLatin1String("updateConfig")) {
            ok(updateConfig(arguments));
        } else if (method == QLatin1String("getConfig")) {
            QString error;
            const QByteArray bytes = readFileBytes(textOf(arguments), error);
            if (!error.isEmpty()) {
                fail(QStringLiteral("config_error"), error);
                return;
            }
            Json config = readYaml(bytes);
            // The caller gets the rule list under "rule" in place of "rules"; profileBase makes
            // the same change.
            if (config.contains("rules")) {
                config["rule"] = config["rules"];
                config.erase("rules");
            }
            ok(config);
        } else if (method == QLatin1String("getProfileBase")) {
            ok(profileBase(textOf(arguments)));
        } else if (method == QLatin1String("getProxies")) {
            std::string text;
            appendProxiesAnswerText(text, config_, selected_);
            // The answer is already JSON text, and onFrame puts it into the response as it stands.
            replyText(std::move(text));
        } else if (method == QLatin1String("changeProxy")) {
            ok(changeProxy(arguments));
        } else if (method == QLatin1String("getTraffic")) {
            // Anything but a true boolean counts as false here, so leaving the argument out asks
            // for all traffic.
            ok(traffic(arguments.is_boolean() && arguments.get<bool>(), false));
        } else if (method == QLatin1String("getTotalTraffic")) {
            ok(traffic(arguments.is_boolean() && arguments.get<bool>(), true));
        } else if (method == QLatin1String("resetTraffic")) {
            port_.resetTotals();
            // The marks have to be reset together with the totals. If they kept the old, higher
            // values, the differences in traffic() would stay at 0 until the new totals had caught
            // up.
            lastUp_ = lastDown_ = 0;
            busyUp_ = busyDown_ = 0;
            ok(true);
        } else if (method == QLatin1String("asyncTestDelay")) {
            testDelay(arguments, std::move(reply));
        } else if (method == QLatin1String("startListener")) {
            QString error;
            const bool started = startListener(error);
            if (!started) {
                // The answer is just false; the reason for the failure reaches the other end only
                // through this log event.
                log(QStringLiteral("error"), QStringLiteral("listener: ") + error);
            }
            ok(started);
        } else if (method == QLatin1String("stopListener")) {
            port_.stop();
            ok(true);
        } else if (method == QLatin1String("closeConnections") || method == QLatin1String("resetConnections")) {
            port_.closeAll();
            ok(true);
        } else if (method == QLatin1String("getExternalProviders")) {
            ok(externalProviders());
        } else if (method == QLatin1String("getExternalProvider")) {
            const QString name = textOf(arguments);
            // Stays null if no provider has this name, and null is then the answer.
            Json found;
            for (const Json &provider : externalProviders()) {
                if (textOf(provider["name"]) == name) {
                    found = provider;
                }
            }
            ok(found);
        } else if (method == QLatin1String("clearEffect")) {
            ok("");
        } else if (method == QLatin1String("decodeShareLinks")) {
            Json out = Json::array();
            if (arguments.is_array()) {
                for (const Json &link : arguments) {
                    out.push_back(decodeShareLink(textOf(link)));
                }
            }
            ok(out);
        } else if (method == QLatin1String("decryptConfig")) {
            QString error;
            const QByteArray bytes = readFileBytes(textOf(arguments.value("path", Json())), error);
            if (!error.isEmpty()) {
                fail(QStringLiteral("decrypt_error"), error);
                return;
            }
            try {
                // Only a decryption failure is caught here and named as such. Other exceptions go
                // on to the outer handler and come back as internal_error.
                ok(QString::fromUtf8(ageDecrypt(bytes, textOf(arguments.value("age-secret-key", Json())))));
            } catch (const AgeError &ageError) {
                fail(QStringLiteral("decrypt_error"), QString::fromUtf8(ageError.what()));
            }
        } else if (method == QLatin1String("watchRoute")) {
            // The current route is returned along with the switch, so the watcher has a starting
            // point to which later routeChanged events can be compared.
            watchingRoute_ = arguments.is_boolean() && arguments.get<bool>();
            ok(routeSnapshot());
        } else if (method == QLatin1String("outboundIp")) {
            outboundIp(arguments, reply);
        } else if (method == QLatin1String("compileRuleSet")) {
            compileRuleSet(arguments, std::move(reply));
        } else if (method == QLatin1String("convertProxies")) {
            QString error;
            const QByteArray bytes = readFileBytes(textOf(arguments), error);
            if (!error.isEmpty()) {
                fail(QStringLiteral("convert_error"), error);
                return;
            }
            Json proxies = Json::array();
            // The file is first taken as YAML, either a bare list or a map with a "proxies" list.
            // A parse error is not reported, since the bytes may be share links instead.
            try {
                const Json parsed = readYaml(bytes);
                if (parsed.is_array()) {
                    proxies = parsed;
                } else if (parsed.is_object() && parsed.contains("proxies") && parsed["proxies"].is_array()) {
                    proxies = parsed["proxies"];
                }
            } catch (const std::exception &) {
            }
            // Also reached when the YAML parsed but held no list, because a plain line of text can
            // be valid YAML. Each line may give no proxy, one or several.
            if (proxies.empty()) {
                for (const QByteArray &line : bytes.split('\n')) {
                    for (const Json &proxy : decodeShareLink(QString::fromUtf8(line))) {
                        proxies.push_back(proxy);
                    }
                }
            }
            if (proxies.empty()) {
                fail(QStringLiteral("convert_error"), QStringLiteral("no proxies found"));
                return;
            }
            ok(proxies);
        } else {
            fail(QStringLiteral("unknown_method"), QStringLiteral("The stand-in core does not serve ") + method);
        }
    } catch (const std::exception &error) {
        // Covers what is thrown while the handler runs. Work that finishes later, such as a
        // network reply, has left this try block by then and reports its own errors.
        fail(QStringLiteral("internal_error"), QString::fromUtf8(error.what()));
    }
}

Json StandInCore::setupConfig(const Json &arguments)
{
    Json config;
    if (arguments.contains("base") && arguments["base"].is_object()) {
        // The overlay's top-level keys replace the base's whole; the rest
        // of the base stays.
        QString error;
        const QByteArray base = readFileBytes(textOf(arguments["base"].value("path", Json())), error);
        if (!error.isEmpty()) {
            return error;
        }
        config = readYaml(base);
        const Json overlay = readYaml(textOf(arguments["base"].value("overlay", Json())).toUtf8());
        if (!config.is_object()) {
            return QStringLiteral("base configuration is not a map");
        }
        if (overlay.is_object()) {
            for (auto it = overlay.begin(); it != overlay.end(); ++it) {
                // With a base of mode: rule and two rules, an overlay holding one rule leaves mode
                // as it was and exactly one rule; lists are not joined.
                config[it.key()] = it.value();
            }
        }
    } else {
        QString error;
        const QByteArray bytes = readFileBytes(QDir(home_).filePath(QStringLiteral("config.yaml")), error);
        if (!error.isEmpty()) {
            return error;
        }
        config = readYaml(bytes);
        // A start without profiles writes an empty file: a real core runs
        // on its defaults then.
        if (config.is_null()) {
            config = Json::object();
        }
    }
    // Everything up to here works on local data, so a rejected configuration leaves the running
    // one, its picks and its delays untouched.
    const QString problem = configProblem(config);
    if (!problem.isEmpty()) {
        return problem;
    }
    // Old picks and delays belong to the old configuration's names. The caller passes the picks it
    // wants to keep in "selected-map".
    selected_.clear();
    delays_.clear();
    if (const auto map = arguments.find("selected-map"); map != arguments.end() && map->is_object()) {
        for (auto it = map->begin(); it != map->end(); ++it) {
            selected_.insert(QString::fromStdString(it.key()), textOf(it.value()));
        }
    }
    applyConfig(config);
    // The numbers are raised after the picks and the configuration are in place and before
    // routeMoved, whose snapshot reads all of them. The epoch tells watchers that the whole
    // configuration was replaced, not just a pick.
    ++coreEpoch_;
    ++picksVersion_;
    routeMoved();
    // Logged after applyConfig, so the new configuration's log level decides whether it is sent.
    log(QStringLiteral("info"), QStringLiteral("configuration applied"));
    return QString();
}

// Copies six settings onto the running configuration and ignores other keys. Picks, delays, the
// epoch and the picks version stay as they are, so no route event follows.
Json StandInCore::updateConfig(const Json &arguments)
{
    Json config = config_;
    for (const char *key : {"mixed-port", "mode", "log-level", "authentication", "allow-lan", "ipv6"}) {
        if (arguments.contains(key)) {
            config[key] = arguments[key];
        }
    }
    applyConfig(config);
    return QString();
}

// Makes a configuration the current one and brings the log level, the credentials and the
// listening port in line with it. Both setupConfig and updateConfig end up here.
void StandInCore::applyConfig(const Json &config)
{
    // Has to be read before config_ is overwritten in the next line, or a change of port could not
    // be noticed.
    const std::int64_t oldPort = integerOr(config_, "mixed-port", 7890);
    config_ = config;
    logLevel_ = textOf(config_.value("log-level", Json("info")));
    if (logLevel_.isEmpty()) {
        logLevel_ = QStringLiteral("info");
    }
    QStringList credentials;
    if (const auto auth = config_.find("authentication"); auth != config_.end() && auth->is_array()) {
        for (const Json &entry : *auth) {
            credentials.append(textOf(entry));
        }
    }
    // Set every time, with an empty list when the configuration names no credentials, so the port
    // is told about removed ones too.
    port_.setAuthentication(credentials);
    const std::int64_t newPort = integerOr(config_, "mixed-port", 7890);
    // A port that is not listening is left alone until startListener is asked for. An unchanged
    // port is not restarted, which spares open connections when only the mode or the log level
    // changes.
    if (port_.isListening() && newPort != oldPort) {
        QString error;
        port_.stop();
        // startListener takes the port from config_, which is why config_ was assigned above
        // before this restart.
        if (!startListener(error)) {
            log(QStringLiteral("error"), QStringLiteral("listener: ") + error);
        }
    }
}

bool StandInCore::startListener(QString &error)
{
    const std::int64_t port = integerOr(config_, "mixed-port", 7890);
    // Checked while still 64 bits wide: cast to 16 bits, 65536 would turn into 0. A configured 0
    // means that there is no port to open.
    if (port <= 0 || port > 65535) {
        error = QStringLiteral("no mixed port configured");
        return false;
    }
    return port_.listen(static_cast<quint16>(port), error);
}

// Gives either the totals or the bytes since the previous non-total call. The second form changes
// state, so two callers polling it would each see only part of the traffic.
Json StandInCore::traffic(bool onlyStatisticsProxy, bool total)
{
    // Everything goes DIRECT here, so nothing passes through a proxy.
    if (onlyStatisticsProxy) {
        return Json{{"up", 0}, {"down", 0}};
    }
    const auto [portUp, portDown] = port_.totals();
    const std::int64_t up = portUp + busyUp_;
    const std::int64_t down = portDown + busyDown_;
    if (total) {
        return Json{{"up", up}, {"down", down}};
    }
    // If the first call finds 5000 bytes up and the next 7200, the answers are 5000 and 2200. The
    // floor of 0 keeps a total that has dropped from giving a negative figure.
    const Json answer{
        {"up", std::max<std::int64_t>(0, up - lastUp_)}, {"down", std::max<std::int64_t>(0, down - lastDown_)}};
    lastUp_ = up;
    lastDown_ = down;
    return answer;
}

// A refused change is an ordinary answer with a message and "changed" false, not an error.
Json StandInCore::changeProxy(const Json &arguments)
{
    const QString group = textOf(arguments.value("group-name", Json()));
    const QString proxy = textOf(arguments.value("proxy-name", Json()));
    const Json answer = proxiesAnswer(config_, selected_);
    const auto entry = answer["proxies"].find(group.toStdString());
    // Plain proxies have no "all" list and are refused here just like names that do not exist.
    if (entry == answer["proxies"].end() || !entry->contains("all")) {
        return Json{{"message", "no such group: " + group.toStdString()}, {"changed", false}};
    }
    for (const Json &member : (*entry)["all"]) {
        if (textOf(member) == proxy) {
            // Compared with the pick in force before it is overwritten. The choice is stored even
            // when it is the same, but the version and the event follow only a real change.
            const bool changed = textOf(entry->value("now", Json())) != proxy;
            selected_.insert(group, proxy);
            if (changed) {
                ++picksVersion_;
                routeMoved();
            }
            return Json{{"message", ""}, {"changed", changed}};
        }
    }
    return Json{{"message", "no such member: " + proxy.toStdString()}, {"changed", false}};
}

// Describes a profile file without making it the current configuration. It throws when the file
// cannot be read or is not a map, and dispatch turns that into internal_error.
Json StandInCore::profileBase(const QString &path) const
{
    QString error;
    const QByteArray bytes = readFileBytes(path, error);
    if (!error.isEmpty()) {
        throw std::runtime_error(error.toStdString());
    }
    Json config = readYaml(bytes);
    if (!config.is_object()) {
        throw std::runtime_error("profile is not a map");
    }
    Json matchRules = Json::array();
    std::int64_t rules = 0;
    if (config.contains("rules") && config["rules"].is_array()) {
        // Counted before the list is renamed below, after which there is no "rules" key left to
        // count.
        rules = static_cast<std::int64_t>(config["rules"].size());
        for (const Json &rule : config["rules"]) {
            if (textOf(rule).startsWith(QLatin1String("MATCH"))) {
                matchRules.push_back(rule);
            }
        }
        config["rule"] = config["rules"];
        config.erase("rules");
    }
    const auto count = [&config](const char *key) -> std::int64_t {
        return config.contains(key) && config[key].is_array() ? static_cast<std::int64_t>(config[key].size()) : 0;
    };
    // The digest is taken over the file's raw bytes, so even a changed comment or line ending
    // gives a new one although the parsed content is equal.
    return Json{{"config", config},
        {"digest", QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString()},
        {"match-rules", matchRules}, {"proxies", count("proxies")}, {"proxy-groups", count("proxy-groups")},
        {"rules", rules}};
}

// Builds the list from the configuration's "proxy-providers" on each call. Nothing is loaded, so
// the count is 0 and the update time is simply the time of the call.
Json StandInCore::externalProviders() const
{
    Json out = Json::array();
    if (const auto providers = config_.find("proxy-providers"); providers != config_.end() && providers->is_object()) {
        for (auto it = providers->begin(); it != providers->end(); ++it) {
            const Json &provider = it.value();
            out.push_back(Json{{"name", it.key()}, {"type", "Proxy"}, {"path", provider.value("path", Json())},
                {"count", 0}, {"vehicle-type", provider.value("type", "file") == "http" ? "HTTP" : "File"},
                {"update-at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()}});
        }
    }
    return out;
}

namespace {

/// Behaviour and format of a rule set's text, or the error code and message.
struct RuleSetReading {
    QString behavior;
    QString format;
    QStringList entries;
    // Empty on success; callers test this before using the other fields, as the behaviour and the
    // entries are filled in only then.
    QString errorCode;
    QString error;
};

bool isCidr(const QString &entry)
{
    const QString address = entry.section(QLatin1Char('/'), 0, 0);
    bool ok = true;
    const int prefix = entry.contains(QLatin1Char('/')) ? entry.section(QLatin1Char('/'), 1).toInt(&ok) : 0;
    return ok && prefix >= 0 && !QHostAddress(address).isNull();
}

// Finds out by itself what the bytes hold: a YAML map with a "payload" list, or else text with one
// entry per line. It then sorts the entries into kinds and accepts a set of a single kind only.
RuleSetReading readRuleSet(const QByteArray &bytes)
{
    RuleSetReading reading;
    QStringList entries;
    try {
        const Json yaml = readYaml(bytes);
        if (yaml.is_object() && yaml.contains("payload") && yaml["payload"].is_array()) {
            reading.format = QStringLiteral("yaml");
            for (const Json &item : yaml["payload"]) {
                entries.append(textOf(item).trimmed());
            }
        }
    } catch (const std::exception &) {
    }
    // Reached when the YAML did not parse and also when it parsed without a payload list. Blank
    // lines and lines starting with # are left out.
    if (reading.format.isEmpty()) {
        reading.format = QStringLiteral("text");
        for (const QByteArray &line : bytes.split('\n')) {
            const QString entry = QString::fromUtf8(line).trimmed();
            if (!entry.isEmpty() && !entry.startsWith(QLatin1Char('#'))) {
                entries.append(entry);
            }
        }
    }
    // Text lines were filtered above, but a YAML payload may still hold blank items, which would
    // fail the checks below.
    entries.removeAll(QString());
    if (entries.isEmpty()) {
        reading.errorCode = QStringLiteral("rule_set_empty");
        reading.error = QStringLiteral("the rule set has no entries");
        return reading;
    }
    int cidrs = 0;
    int classical = 0;
    int domains = 0;
    static const QRegularExpression domain(
        QStringLiteral("^(\\+\\.|\\*\\.|\\.)?([a-z0-9*-]+\\.)*[a-z0-9-]+$"), QRegularExpression::CaseInsensitiveOption);
    for (const QString &entry : entries) {
        // The order of the tests matters. A comma marks a full rule even if it contains an
        // address, and addresses go before domains because the domain pattern would also match
        // 10.0.0.1.
        if (entry.contains(QLatin1Char(','))) {
            ++classical;
        } else if (isCidr(entry)) {
            ++cidrs;
        } else if (domain.match(entry).hasMatch()) {
            ++domains;
        } else {
            reading.errorCode = QStringLiteral("rule_set_invalid");
            reading.error = QStringLiteral("unreadable rule set entry: ") + entry;
            return reading;
        }
    }
    // Adds up how many kinds occur, not how many entries: two domains and one address range give
    // 2, and the set is refused.
    const int kinds = (cidrs > 0) + (classical > 0) + (domains > 0);
    if (kinds > 1) {
        reading.errorCode = QStringLiteral("rule_set_mixed");
        reading.error = QStringLiteral("the rule set mixes domains, address ranges and rules");
        return reading;
    }
    // Exactly one of the three counters is above zero at this point, so the last case must be
    // domains.
    reading.behavior = cidrs > 0 ? QStringLiteral("ipcidr")
        : classical > 0          ? QStringLiteral("classical")
                                 : QStringLiteral("domain");
    reading.entries = entries;
    return reading;
}

} // namespace

// Fetches the rule set if an address is given, otherwise takes the file already in place, then
// reads it and answers with its behaviour and format.
void StandInCore::compileRuleSet(const Json &arguments, Reply reply)
{
    const QString name = textOf(arguments.value("name", Json()));
    const QString url = textOf(arguments.value("url", Json()));
    // The name becomes a file name in the rules directory, so a slash or ".." is refused. Without
    // a home directory there is nowhere to put the file, and the same error is given.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") || home_.isEmpty()) {
        reply(std::nullopt, CoreError{QStringLiteral("rule_set_invalid"), QStringLiteral("no rule set name"), Json()});
        return;
    }
    const QString directory = QDir(home_).filePath(QStringLiteral("providers/rules"));
    QDir().mkpath(directory);
    const QString file = QDir(directory).filePath(name);
    // Captures copies of the path and the reply, since after a download it runs when this function
    // has long returned.
    const auto compile = [file, reply] {
        QString error;
        const QByteArray bytes = readFileBytes(file, error);
        if (!error.isEmpty()) {
            reply(std::nullopt, CoreError{QStringLiteral("rule_set_invalid"), error, Json()});
            return;
        }
        const RuleSetReading reading = readRuleSet(bytes);
        if (!reading.errorCode.isEmpty()) {
            reply(std::nullopt, CoreError{reading.errorCode, reading.error, Json()});
            return;
        }
        // Address ranges and domains also get a compiled file next to the source. A classical set
        // is answered without one.
        if (reading.behavior != QLatin1String("classical")) {
            // Our own compact form: a header line, the behaviour, the entries.
            QSaveFile compiled(file + QStringLiteral(".mrs"));
            if (compiled.open(QIODevice::WriteOnly)) {
                compiled.write(
                    "TOVRIN-MRS 1\n" + reading.behavior.toUtf8() + '\n' + reading.entries.join('\n').toUtf8() + '\n');
                compiled.commit();
            }
        }
        reply(std::optional<Json>(Json{{"behavior", reading.behavior}, {"format", reading.format}}), std::nullopt);
    };
    if (url.isEmpty()) {
        compile();
        return;
    }
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(20000);
    QNetworkReply *download = network_.get(request);
    connect(download, &QNetworkReply::finished, this, [download, file, compile, reply] {
        download->deleteLater();
        const int status = download->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 means that no HTTP answer came at all. Qt also reports an error for a 404, and
        // the second half of the test lets that case through to the next check, where its status
        // code is passed on.
        if (download->error() != QNetworkReply::NoError && status == 0) {
            reply(std::nullopt,
                CoreError{QStringLiteral("request_error"), download->errorString(), Json{{"reason", "connection"}}});
            return;
        }
        if (status < 200 || status >= 300) {
            reply(std::nullopt,
                CoreError{QStringLiteral("request_bad_response"),
                    QStringLiteral("%1 from the rule set server").arg(status), Json{{"statusCode", status}}});
            return;
        }
        QSaveFile out(file);
        // The download goes into the set's own file through QSaveFile, so an earlier copy survives
        // if opening, writing or committing fails. Each step runs only if the one before it
        // worked.
        if (!out.open(QIODevice::WriteOnly) || out.write(download->readAll()) < 0 || !out.commit()) {
            reply(std::nullopt, CoreError{QStringLiteral("rule_set_invalid"), out.errorString(), Json()});
            return;
        }
        compile();
    });
}

// Times one direct request to the test address. The proxy's name only labels the result, which is
// stored, sent as an event and returned as the answer.
void StandInCore::testDelay(const Json &arguments, Reply reply)
{
    const QString name = textOf(arguments.value("proxy-name", Json()));
    const QString url = textOf(arguments.value("test-url", Json()));
    const int timeout = timeoutOf(arguments);
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(timeout);
    // Lives on the heap because the reply finishes after this function has returned; the handler
    // below deletes it.
    auto *timer = new QElapsedTimer();
    timer->start();
    QNetworkReply *networkReply = network_.get(request);
    connect(networkReply, &QNetworkReply::finished, this, [this, networkReply, timer, name, url, reply] {
        const qint64 elapsed = timer->elapsed();
        delete timer;
        networkReply->deleteLater();
        // The time stands whenever the server answered, even with an error status. No connection
        // gives -2, and a time-out gives -1.
        std::int64_t value = elapsed;
        // A transfer time-out is reported as a cancellation.
        if (networkReply->error() == QNetworkReply::OperationCanceledError
            || networkReply->error() == QNetworkReply::TimeoutError) {
            value = -1;
        } else if (networkReply->error() != QNetworkReply::NoError
            && networkReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0) {
            value = -2;
        }
        const Json delay{{"name", name}, {"url", url}, {"value", value}};
        // Stored first because followFastest reads it. A route change caused by this result is
        // therefore reported before the delay event and the answer.
        delays_.insert(name, value);
        followFastest();
        emitEvent("delay", delay);
        reply(std::optional<Json>(delay), std::nullopt);
    });
}

void StandInCore::followFastest()
{
    // As a real core: a url-test group uses the member with the lowest delay
    // of its last test, leaves one whose test failed, and counts one never
    // tested as slower than any that answered. A tie keeps the pick.
    constexpr std::int64_t untested = 0xFFFF;
    const auto delayOf = [this](const QString &member) {
        const auto found = delays_.constFind(member);
        if (found == delays_.cend()) {
            return untested;
        }
        // A failed test ranks behind an untested member. If the pick failed, B is untested and C
        // took 120 ms, C wins; without C, the pick moves to B.
        return *found < 0 ? std::numeric_limits<std::int64_t>::max() : *found;
    };
    const Json answer = proxiesAnswer(config_, selected_);
    bool moved = false;
    for (auto it = answer["proxies"].begin(); it != answer["proxies"].end(); ++it) {
        // Groups of other types keep the member chosen by hand, whatever the delays say.
        if (textOf(it->value("type", Json())) != QLatin1String("URLTest") || !it->contains("all")) {
            continue;
        }
        const QString now = textOf(it->value("now", Json()));
        // Starting from the current pick and replacing it only for a strictly lower delay is what
        // keeps it on a tie, and also when every member has failed.
        QString fastest = now;
        for (const Json &member : (*it)["all"]) {
            if (delayOf(textOf(member)) < delayOf(fastest)) {
                fastest = textOf(member);
            }
        }
        if (fastest != now) {
            selected_.insert(QString::fromStdString(it.key()), fastest);
            moved = true;
        }
    }
    // Several groups may have moved, but they share one new version and one event, whose snapshot
    // shows them all.
    if (moved) {
        ++picksVersion_;
        routeMoved();
    }
}

// Lists the current member of each entry that has one, together with the two counters. Plain
// proxies have no "now" and are left out.
Json StandInCore::routeSnapshot() const
{
    Json picks = Json::object();
    const Json answer = proxiesAnswer(config_, selected_);
    for (auto it = answer["proxies"].begin(); it != answer["proxies"].end(); ++it) {
        if (it->contains("now")) {
            picks[it.key()] = (*it)["now"];
        }
    }
    return Json{{"core-epoch", coreEpoch_}, {"picks-version", picksVersion_}, {"picks", picks}};
}

// Callers change the picks and raise the version first, because the snapshot is taken here.
// Without a watcher nothing is sent, but the version still shows that something moved.
void StandInCore::routeMoved()
{
    if (watchingRoute_) {
        emitEvent("routeChanged", routeSnapshot());
    }
}

// Follows the picks from a name down to the proxy in use. With no name given it starts from the
// target of the MATCH rule, or from DIRECT if there is none.
QStringList StandInCore::chainOf(const QString &proxyName) const
{
    QString name = proxyName;
    if (name.isEmpty()) {
        name = QStringLiteral("DIRECT");
        if (const auto rules = config_.find("rules"); rules != config_.end() && rules->is_array()) {
            for (const Json &rule : *rules) {
                const QStringList parts = textOf(rule).split(QLatin1Char(','));
                if (parts.size() >= 2 && parts.first().trimmed() == QLatin1String("MATCH")) {
                    // The loop does not stop at the first hit, so with several MATCH rules the
                    // last one decides.
                    name = parts.at(1).trimmed();
                }
            }
        }
    }
    const Json proxies = proxiesAnswer(config_, selected_)["proxies"];
    QStringList outermostFirst;
    // A group names the member it picks; a loop of groups ends at the first
    // name seen twice.
    while (!name.isEmpty() && !outermostFirst.contains(name)) {
        outermostFirst.append(name);
        const auto entry = proxies.find(name.toStdString());
        // A name that picks nothing, such as a plain proxy, or one that is unknown, ends the
        // chain.
        if (entry == proxies.end() || !entry->contains("now")) {
            break;
        }
        name = textOf((*entry)["now"]);
    }
    // Turned round so that the proxy in use comes first: if Main picks Auto and Auto picks node-1,
    // the result is node-1, Auto, Main.
    QStringList chain(outermostFirst.crbegin(), outermostFirst.crend());
    return chain;
}

void StandInCore::outboundIp(const Json &arguments, Reply reply)
{
    const QString proxyName = textOf(arguments.value("proxy-name", Json()));
    QStringList urls;
    if (const auto list = arguments.find("urls"); list != arguments.end() && list->is_array()) {
        for (const Json &url : *list) {
            urls.append(textOf(url));
        }
    }
    const int timeout = timeoutOf(arguments);
    // The answer reports the route as it was when the lookup began.
    Json answer{{"chains", chainOf(proxyName)}, {"core-epoch", coreEpoch_}, {"picks-version", picksVersion_}};

    std::optional<Json> canned;
    if (!switches_.ipBodies.isEmpty()) {
        QString error;
        const QByteArray bytes = readFileBytes(switches_.ipBodies, error);
        // A file that cannot be read becomes an empty object, not an unset value. Every address
        // then counts as unanswered, and a test with canned bodies never reaches the network.
        canned = error.isEmpty() ? parseJson(bytes) : Json::object();
    }

    // Tries the addresses one after another, DIRECT, each within `timeout`.
    // A reply in flight keeps the step alive; the step holds itself weakly.
    auto tryNext = std::make_shared<std::function<void(qsizetype)>>();
    // If the function held a strong pointer to itself, the two would keep each other alive and
    // never be freed.
    std::weak_ptr<std::function<void(qsizetype)>> self = tryNext;
    *tryNext = [this, urls, timeout, answer, canned, reply, self](qsizetype index) {
        // Also the way out for an empty address list, which gets here at index 0. The answer is a
        // result with an "error" text, not a failed request.
        if (index >= urls.size()) {
            reply(std::optional<Json>(Json{{"error", "no IP-information service answered"}}), std::nullopt);
            return;
        }
        const QString url = urls.at(index);
        const auto succeed = [url, answer, reply](const QString &body, std::int64_t delay) {
            // Works on a copy of the route noted at the start, so a pick changed during the lookup
            // does not alter the chain reported.
            Json result = answer;
            result["url"] = url;
            result["body"] = body;
            result["delay"] = delay;
            reply(std::optional<Json>(std::move(result)), std::nullopt);
        };
        if (canned) {
            const auto entry = canned->find(url.toStdString());
            if (entry != canned->end()) {
                // An entry is either plain text, taken as the body with status 200, or an object
                // with "status" and "body". An entry of {"status":503} fails, and the next address
                // is tried.
                const std::int64_t status = entry->is_object() ? integerOr(*entry, "status", 200) : 200;
                const QString body = entry->is_object() ? textOf(entry->value("body", Json(""))) : textOf(*entry);
                if (status >= 200 && status < 300) {
                    succeed(body, 1);
                    return;
                }
            }
            // Canned answers are worked through inside the first call, while the local pointer at
            // the end of outboundIp still holds the function, so the lock succeeds.
            if (auto step = self.lock()) {
                (*step)(index + 1);
            }
            return;
        }
        QNetworkRequest request{QUrl(url)};
        // The limit starts afresh for each address, so a lookup over several silent servers can
        // take several times as long.
        request.setTransferTimeout(timeout);
        auto elapsed = std::make_shared<QElapsedTimer>();
        elapsed->start();
        QNetworkReply *networkReply = network_.get(request);
        // The strong pointer taken here is what keeps the step alive once outboundIp has returned.
        // It goes away with the connection when the reply is deleted.
        connect(
            networkReply, &QNetworkReply::finished, this, [networkReply, elapsed, index, step = self.lock(), succeed] {
                networkReply->deleteLater();
                const int status = networkReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                // A success ends the chain of attempts. An error, a time-out or a status outside
                // 200 to 299 moves on to the next address.
                if (networkReply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
                    succeed(QString::fromUtf8(networkReply->readAll()), elapsed->elapsed());
                } else if (step) {
                    (*step)(index + 1);
                }
            });
    };
    (*tryNext)(0);
}

} // namespace tovrin::standin
