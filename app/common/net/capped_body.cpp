#include "common/net/capped_body.h"

#include <QNetworkReply>

#include <algorithm>
#include <utility>

namespace tovrin {

namespace {

const QString kObjectName = QStringLiteral("tovrinCappedBody");

/// How much the network layer reads ahead of this body at most.
constexpr qint64 kReadAhead = 256 * 1024;

} // namespace

CappedBody::CappedBody(QNetworkReply &reply, qint64 cap, std::function<void()> passed)
    : QObject(&reply)
    , reply_(reply)
    , cap_(cap)
    , onPassed_(std::move(passed))
{
    setObjectName(kObjectName);
}

CappedBody &CappedBody::attach(QNetworkReply &reply, qint64 cap, std::function<void()> passed)
{
    auto *body = new CappedBody(reply, cap, std::move(passed));
    // Far below the cap: what waits in the reply comes on top of what this
    // holds, and the network layer keeps its own copy of it in flight.
    reply.setReadBufferSize(std::min(cap, kReadAhead - 1) + 1);
    QObject::connect(&reply, &QNetworkReply::readyRead, body, [body] { body->collect(); });
    return *body;
}

CappedBody *CappedBody::of(const QNetworkReply &reply)
{
    return static_cast<CappedBody *>(reply.findChild<QObject *>(kObjectName, Qt::FindDirectChildrenOnly));
}

void CappedBody::collect()
{
    if (passed_) {
        return;
    }
    const qint64 waiting = reply_.bytesAvailable();
    if (held_ + waiting > cap_) {
        passed_ = true;
        pieces_.clear();
        held_ = 0;
        if (onPassed_) {
            onPassed_();
        }
        return;
    }
    if (waiting > 0) {
        QByteArray piece = reply_.read(waiting);
        // The network layer hands over arrays grown in steps, often to twice
        // their size: kept as they are, the pieces would take up to twice
        // what they hold.
        piece.squeeze();
        held_ += piece.size();
        pieces_.append(std::move(piece));
    }
}

QByteArray CappedBody::take()
{
    collect();
    if (passed_) {
        return {};
    }
    QByteArray body;
    if (pieces_.size() == 1) {
        body = std::move(pieces_.front());
    } else {
        body.reserve(held_);
        for (const QByteArray &piece : std::as_const(pieces_)) {
            body += piece;
        }
    }
    pieces_.clear();
    held_ = 0;
    return body;
}

} // namespace tovrin
