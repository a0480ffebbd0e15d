#include "script_runner.h"

#include <QJSEngine>
#include <QJSValue>
#include <QString>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tovrin::bridge {

namespace {

std::chrono::nanoseconds cpuTimeOf(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

/// Interrupts the engine when the evaluating thread's CPU clock passes the
/// limit. Wall time does not count: a busy machine must not fail a script.
class CpuWatchdog {
public:
    CpuWatchdog(QJSEngine &engine, std::chrono::milliseconds limit)
    {
        clockid_t clock{};
        if (pthread_getcpuclockid(pthread_self(), &clock) != 0) {
            clock = CLOCK_THREAD_CPUTIME_ID;
        }
        const auto start = cpuTimeOf(clock);
        thread_ = std::thread([this, &engine, clock, start, limit] {
            std::unique_lock lock(mutex_);
            while (!done_) {
                if (cpuTimeOf(clock) - start >= limit) {
                    fired_ = true;
                    engine.setInterrupted(true);
                    return;
                }
                wake_.wait_for(lock, std::chrono::milliseconds(5));
            }
        });
    }
    ~CpuWatchdog()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    [[nodiscard]] bool fired() const { return fired_; }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

std::string errorOf(const QJSValue &error)
{
    QString text = error.toString();
    const QJSValue line = error.property(QStringLiteral("lineNumber"));
    if (line.isNumber() && line.toInt() > 0) {
        text = QStringLiteral("line %1: %2").arg(line.toInt()).arg(text);
    }
    return text.toStdString();
}

} // namespace

ScriptOutcome runScript(const std::string &script, const std::string &config, std::chrono::milliseconds cpuLimit)
{
    // A bare engine: no console, timers, module loading, files, network or
    // processes; installExtensions is never called.
    QJSEngine engine;
    CpuWatchdog watchdog(engine, cpuLimit);
    const auto limitText
        = [&] { return "script exceeded its CPU time limit of " + std::to_string(cpuLimit.count()) + " ms"; };

    // The script runs inside a function so that a top-level `const main` is
    // reachable; the wrapper opens on the script's first line, so line
    // numbers in errors stay the script's own.
    const QString wrapped = QStringLiteral("(function () { ") + QString::fromStdString(script)
        + QStringLiteral("\n;return typeof main === 'undefined' ? undefined : main; })()");
    const QJSValue mainFunction = engine.evaluate(wrapped, QStringLiteral("script"));
    if (watchdog.fired()) {
        return {false, limitText()};
    }
    if (mainFunction.isError()) {
        return {false, errorOf(mainFunction)};
    }
    if (!mainFunction.isCallable()) {
        return {false, "script does not define a main function"};
    }
    const QJSValue json = engine.globalObject().property(QStringLiteral("JSON"));
    const QJSValue parsed = json.property(QStringLiteral("parse")).call({QString::fromStdString(config)});
    if (parsed.isError()) {
        return {false, "configuration is not JSON: " + errorOf(parsed)};
    }
    const QJSValue answer = mainFunction.call({parsed});
    if (watchdog.fired()) {
        return {false, limitText()};
    }
    if (answer.isError()) {
        return {false, errorOf(answer)};
    }
    const QJSValue text = json.property(QStringLiteral("stringify")).call({answer});
    if (watchdog.fired()) {
        return {false, limitText()};
    }
    if (text.isError()) {
        return {false, errorOf(text)};
    }
    if (!text.isString()) {
        return {false, "main returned nothing that can be written as JSON"};
    }
    return {true, text.toString().toStdString()};
}

} // namespace tovrin::bridge
