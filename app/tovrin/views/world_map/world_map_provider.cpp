/*
 * Loads a map asset in stages: load() reads the file on the calling thread, a worker parses it,
 * and the watcher brings the result back to finish(), which builds the paths and announces the
 * end. Providers are cached by path, so callers asking for the same asset share one load.
 */
#include "tovrin/views/world_map/world_map_provider.h"

#include "base/common_print.h"
#include "base/worker_pool.h"

#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QHash>
#include <QPointer>
#include <QtConcurrent>

#include <variant>

namespace tovrin {

namespace {

// The background task's answer: the projected countries or why it failed.
using ParseResult = std::variant<ParsedWorldMap, QString>;

// Failures become a value on the worker, so the watcher's result can be read the same way in both
// cases.
ParseResult parseCopy(const QByteArray bytes)
{
    try {
        return parseWorldMap(bytes);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

} // namespace

WorldMapProvider &WorldMapProvider::of(const QString &path)
{
    // Providers live for the run, owned by the application object so that
    // they go before Qt does.
    static QHash<QString, QPointer<WorldMapProvider>> providers;
    QPointer<WorldMapProvider> &provider = providers[path];
    // The QPointer goes null once the application object has deleted the provider, so no dangling
    // pointer is returned.
    if (!provider) {
        provider = new WorldMapProvider(path);
        provider->setParent(QCoreApplication::instance());
    }
    return *provider;
}

WorldMapProvider::WorldMapProvider(QString path)
    : path_(std::move(path))
{
}

void WorldMapProvider::load()
{
    if (status_ != Status::idle) {
        return;
    }
    status_ = Status::loading;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        // Here settled() fires before load() returns, so listeners must connect before calling it.
        finish(nullptr, file.errorString());
        return;
    }
    auto *watcher = new QFutureWatcher<ParseResult>(this);
    // Connected before setFuture(), or a quick task could finish unheard.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // This copy keeps the parsed data alive while finish() uses a pointer into it.
        const ParseResult result = watcher->result();
        watcher->deleteLater();
        if (const auto *parsed = std::get_if<ParsedWorldMap>(&result)) {
            finish(parsed, {});
        } else {
            finish(nullptr, std::get<QString>(result));
        }
    });
    watcher->setFuture(QtConcurrent::run(&workerPool(), parseCopy, file.readAll()));
}

void WorldMapProvider::finish(const ParsedWorldMap *parsed, const QString &error)
{
    if (parsed) {
        data_ = std::make_shared<const WorldMapData>(WorldMapData::build(*parsed));
        status_ = Status::ready;
    } else {
        commonPrint.log(QStringLiteral("World map %1 not loaded: %2").arg(path_, error));
        status_ = Status::failed;
    }
    // Emitted last, so that handlers already see the new status and data.
    emit settled();
}

WorldMapProvider &worldMapProvider()
{
    return WorldMapProvider::of(QString::fromLatin1(worldMapAsset));
}

} // namespace tovrin
