#pragma once

// Collects the warnings Qt logs (QML's type and binding errors among them)
// while it lives, so that a test can fail on them.

#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace tovrin::test {

class QtWarnings {
public:
    QtWarnings()
    {
        const std::lock_guard lock(mutex());
        current() = this;
        previous() = qInstallMessageHandler(&QtWarnings::handle);
    }
    ~QtWarnings()
    {
        const std::lock_guard lock(mutex());
        qInstallMessageHandler(previous());
        current() = nullptr;
    }
    QtWarnings(const QtWarnings &) = delete;
    QtWarnings &operator=(const QtWarnings &) = delete;

    /// Every warning, critical and fatal message so far.
    [[nodiscard]] QStringList lines() const
    {
        const std::lock_guard lock(mutex());
        return lines_;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        QtMessageHandler next = nullptr;
        {
            const std::lock_guard lock(mutex());
            if (type != QtDebugMsg && type != QtInfoMsg && current() != nullptr) {
                current()->lines_.append(text);
            }
            next = previous();
        }
        if (next != nullptr) {
            next(type, context, text);
        }
    }
    static std::mutex &mutex()
    {
        static std::mutex shared;
        return shared;
    }
    static QtWarnings *&current()
    {
        static QtWarnings *shared = nullptr;
        return shared;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler shared = nullptr;
        return shared;
    }

    QStringList lines_;
};

} // namespace tovrin::test
