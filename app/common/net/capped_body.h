#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>

#include <functional>

class QNetworkReply;

namespace tovrin {

/// @brief A reply's body taken as it arrives, never much more than a cap of
/// it in memory.
///
/// The network layer reads ahead of the event loop into the reply's buffer,
/// so a cap checked in downloadProgress lets an endless body grow for as long
/// as the loop is busy elsewhere. Attached to a reply, this bounds the reply's
/// buffer (to 256 KiB, or the cap plus one byte when that is less: the
/// network layer stops reading the connection while it is full), moves what
/// arrives into its own pieces on every readyRead, and calls `passed` once,
/// as soon as what it holds plus what waits in the reply passes the cap; it
/// then drops what it holds. The body so never takes much more than the cap.
/// It aborts nothing itself: the handler does. Use on the reply's thread.
class CappedBody : public QObject {
public:
    /// Made as a child of the reply.
    static CappedBody &attach(QNetworkReply &reply, qint64 cap, std::function<void()> passed);
    /// The one attached to the reply, or null.
    [[nodiscard]] static CappedBody *of(const QNetworkReply &reply);

    /// Whether the body passed the cap.
    [[nodiscard]] bool passed() const { return passed_; }
    /// The whole body: what arrived, with whatever still waits in the reply;
    /// leaves both empty. Empty once the body passed the cap.
    [[nodiscard]] QByteArray take();

private:
    CappedBody(QNetworkReply &reply, qint64 cap, std::function<void()> passed);
    void collect();

    QNetworkReply &reply_;
    qint64 cap_;
    std::function<void()> onPassed_;
    /// In pieces as read: growing one array would copy it at every step.
    QByteArrayList pieces_;
    qint64 held_ = 0;
    bool passed_ = false;
};

} // namespace tovrin
