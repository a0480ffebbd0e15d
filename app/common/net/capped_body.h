#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QNetworkReply;
class QNetworkRequest;

namespace tovrin {

/// @brief A reply's body taken as it arrives, never much more than a cap of
/// it in memory, counted on the wire and once decoded.
///
/// The network layer reads ahead of the event loop into the reply's buffer,
/// so a cap checked in downloadProgress lets an endless body grow for as long
/// as the loop is busy elsewhere. Attached to a reply, this bounds the reply's
/// buffer (to 256 KiB, or the cap plus one byte when that is less: the
/// network layer stops reading the connection while it is full), moves what
/// arrives into its own pieces on every readyRead, and calls `stop` once, as
/// soon as what came on the wire plus what waits in the reply passes the cap,
/// or what it decoded of it does; it then drops what it holds. The body so
/// never takes much more than the cap.
///
/// A body the server compressed ("Content-Encoding: gzip" or "deflate") is
/// decoded here, a step at a time, for the network layer's own decoding has
/// no bound: a few kilobytes of gzip grow to megabytes in one step. A request
/// goes through prepare() for that; the reply of one that did not is taken as
/// the network layer decoded it. A body this cannot decode (another coding,
/// or broken data) calls `stop` too, and undecodable() says so.
/// It aborts nothing itself: the handler does. Use on the reply's thread.
class CappedBody : public QObject {
public:
    ~CappedBody() override;

    /// Asks for the codings this decodes, which leaves the decoding to it.
    static void prepare(QNetworkRequest &request);
    /// Made as a child of the reply.
    static CappedBody &attach(QNetworkReply &reply, qint64 cap, std::function<void()> stop);
    /// The one attached to the reply, or null.
    [[nodiscard]] static CappedBody *of(const QNetworkReply &reply);

    /// Whether the body passed the cap, on the wire or decoded.
    [[nodiscard]] bool passed() const { return passed_; }
    /// Whether the body came in a coding this does not know, or broken.
    [[nodiscard]] bool undecodable() const { return undecodable_; }
    /// Whether the body ended short of what its answer announced: fewer bytes
    /// came on the wire than its Content-Length, or a compressed body stopped
    /// inside its stream. The network layer can take a connection closed
    /// early, right after the headers say, for the end of the body and report
    /// no error: such a body is no answer. Asked after take().
    [[nodiscard]] bool cutShort() const;
    /// What a failure of a body cut short says.
    [[nodiscard]] static QString cutShortText();
    /// The whole body, decoded: what arrived, with whatever still waits in the
    /// reply; leaves both empty. Empty once the body passed the cap or could
    /// not be decoded.
    [[nodiscard]] QByteArray take();

private:
    struct Inflater;

    CappedBody(QNetworkReply &reply, qint64 cap, std::function<void()> stop);
    void collect();
    /// Decodes one piece from the wire into the pieces held.
    void decode(const QByteArray &wire);
    /// Drops what is held and tells the handler, once.
    void refuse();

    QNetworkReply &reply_;
    qint64 cap_;
    std::function<void()> onStop_;
    /// In pieces as read: growing one array would copy it at every step.
    QByteArrayList pieces_;
    qint64 held_ = 0;
    qint64 onWire_ = 0;
    /// Made on the first bytes of a compressed body.
    std::unique_ptr<Inflater> inflater_;
    bool codingKnown_ = false;
    bool passed_ = false;
    bool undecodable_ = false;
};

} // namespace tovrin
