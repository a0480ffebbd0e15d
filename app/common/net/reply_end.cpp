#include "common/net/reply_end.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkReply>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <utility>

namespace tovrin {

namespace {

// Holds nothing that needs destroying: g++ 12 may destroy a co_await
// temporary twice.
struct ReplyEnd {
    QNetworkReply *reply;

    [[nodiscard]] bool await_ready() const noexcept { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        // Whichever comes first resumes; the other, later, finds it done.
        // Both connections go with the reply.
        auto resumed = std::make_shared<bool>(false);
        const auto resume = [handle, resumed] {
            if (std::exchange(*resumed, true)) {
                return;
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        };
        QObject::connect(reply, &QNetworkReply::finished, resume);
        QObject::connect(reply, &QObject::destroyed, resume);
    }
    void await_resume() const noexcept { }
};

} // namespace

QCoro::Task<bool> finishedOrGone(QNetworkReply *reply)
{
    const QPointer<QNetworkReply> watched = reply;
    co_await ReplyEnd{reply};
    co_return !watched.isNull();
}

} // namespace tovrin
