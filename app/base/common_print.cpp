/*
 * Queues masked log lines under a mutex and writes them from one background thread, and turns
 * exceptions into text. log() adds a line and wakes the writer, which takes the whole queue as a
 * batch and writes it unlocked. The counters of queued and written lines let setSink() and flush()
 * wait for what was queued before them. Both would block forever if called from a sink, since its
 * batch counts as written only after it returns.
 */
#include "common_print.h"

#include "base/secret_text.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace tovrin {

struct CommonPrint::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable drained;
    std::deque<QString> queue;
    Sink sink;
    quint64 queued = 0;
    quint64 written = 0;
    bool stopping = false;
    std::thread writer;

    static void writeStderr(const QString &line)
    {
        const QByteArray bytes = line.toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty() && stopping) {
                return;
            }
            std::deque<QString> batch;
            // Taking the lines and a copy of the sink under the lock lets the output run unlocked,
            // so log() does not wait for slow output and a sink may itself call log().
            batch.swap(queue);
            Sink current = sink;
            lock.unlock();
            for (const QString &line : batch) {
                if (current) {
                    current(line);
                } else {
                    writeStderr(line);
                }
            }
            lock.lock();
            written += batch.size();
            drained.notify_all();
        }
    }

    void waitDrained(std::unique_lock<std::mutex> &lock)
    {
        // A fixed target keeps lines that other threads add during the wait from prolonging it.
        const quint64 target = queued;
        drained.wait(lock, [this, target] { return written >= target; });
    }
};

CommonPrint::CommonPrint()
    : impl_(new Impl)
{
    // Started only once Impl is complete, because run() uses its members at once.
    impl_->writer = std::thread([this] { impl_->run(); });
}

CommonPrint::~CommonPrint()
{
    {
        // Set under the lock so that the writer cannot miss it between testing its condition and
        // going to sleep. It leaves only with an empty queue, so lines still waiting are written
        // before join() returns.
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    impl_->writer.join();
    delete impl_;
}

CommonPrint &CommonPrint::instance()
{
    static CommonPrint print;
    return print;
}

void CommonPrint::log(const QString &text)
{
    // The last guard: an error text, a record or the core's own output may
    // still carry a URL with its password or token, or a secret key's value.
    const QString masked = maskedLogText(text);
    QString line;
    line.reserve(6 + masked.size());
    line += QLatin1String("[APP] ");
    line += masked;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->queue.push_back(std::move(line));
        ++impl_->queued;
    }
    impl_->wake.notify_one();
}

void CommonPrint::setSink(Sink sink)
{
    std::unique_lock lock(impl_->mutex);
    impl_->waitDrained(lock);
    impl_->sink = std::move(sink);
}

void CommonPrint::flush()
{
    std::unique_lock lock(impl_->mutex);
    impl_->waitDrained(lock);
}

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr &error)
{
    if (!error) {
        return QStringLiteral("null");
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString compactError(const std::exception &error)
{
    // A cross-cast: the two types are unrelated, so it succeeds only for an error that derives
    // from both.
    if (const auto *described = dynamic_cast<const CompactDescribedError *>(&error)) {
        return described->compactText();
    }
    return errorText(error);
}

QString compactError(const std::exception_ptr &error)
{
    if (!error) {
        return QStringLiteral("null");
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return compactError(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace tovrin
