#include "common/net/capped_body.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <zlib.h>

#include <algorithm>
#include <utility>

namespace tovrin {

namespace {

const QString kObjectName = QStringLiteral("tovrinCappedBody");

/// How much the network layer reads ahead of this body at most.
constexpr qint64 kReadAhead = 256 * 1024;

/// What one step of decoding writes at most.
constexpr qsizetype kDecodeStep = 64 * 1024;

const QByteArray kAcceptEncoding = QByteArrayLiteral("Accept-Encoding");

enum class Coding { identity, inflate, unknown };

/// The coding of a body by its Content-Encoding header: none, one that zlib
/// inflates, or another one (two codings on top of each other included).
Coding codingOf(const QByteArray &header)
{
    Coding coding = Coding::identity;
    for (const QByteArray &part : header.split(',')) {
        const QByteArray name = part.trimmed().toLower();
        if (name.isEmpty() || name == "identity") {
            continue;
        }
        if (coding == Coding::identity && (name == "gzip" || name == "x-gzip" || name == "deflate")) {
            coding = Coding::inflate;
            continue;
        }
        return Coding::unknown;
    }
    return coding;
}

} // namespace

struct CappedBody::Inflater {
    z_stream stream{};
    bool ready = false;
    /// The end of a gzip member or zlib stream was reached.
    bool ended = false;
    QByteArray out = QByteArray(kDecodeStep, Qt::Uninitialized);

    Inflater()
    {
        // 32 on top of the window: a gzip or a zlib header, whichever comes.
        ready = inflateInit2(&stream, MAX_WBITS + 32) == Z_OK;
    }
    ~Inflater()
    {
        if (ready) {
            inflateEnd(&stream);
        }
    }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;
};

CappedBody::CappedBody(QNetworkReply &reply, qint64 cap, std::function<void()> stop)
    : QObject(&reply)
    , reply_(reply)
    , cap_(cap)
    , onStop_(std::move(stop))
{
    setObjectName(kObjectName);
}

CappedBody::~CappedBody() = default;

void CappedBody::prepare(QNetworkRequest &request)
{
    // Set by hand, the header keeps the network layer from decoding.
    request.setRawHeader(kAcceptEncoding, QByteArrayLiteral("gzip, deflate"));
}

CappedBody &CappedBody::attach(QNetworkReply &reply, qint64 cap, std::function<void()> stop)
{
    auto *body = new CappedBody(reply, cap, std::move(stop));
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

void CappedBody::refuse()
{
    pieces_.clear();
    held_ = 0;
    inflater_.reset();
    if (onStop_) {
        const std::function<void()> stop = std::move(onStop_);
        onStop_ = nullptr;
        stop();
    }
}

void CappedBody::collect()
{
    if (passed_ || undecodable_) {
        return;
    }
    const qint64 waiting = reply_.bytesAvailable();
    if (onWire_ + waiting > cap_) {
        passed_ = true;
        refuse();
        return;
    }
    if (waiting <= 0) {
        return;
    }
    QByteArray piece = reply_.read(waiting);
    onWire_ += piece.size();
    if (!codingKnown_) {
        // The headers come before the first byte of the body. Without our
        // own Accept-Encoding the network layer has decoded it already.
        codingKnown_ = true;
        const Coding coding = reply_.request().hasRawHeader(kAcceptEncoding)
            ? codingOf(reply_.rawHeader(QByteArrayLiteral("Content-Encoding")))
            : Coding::identity;
        if (coding == Coding::inflate) {
            inflater_ = std::make_unique<Inflater>();
        }
        if (coding == Coding::unknown || (inflater_ && !inflater_->ready)) {
            undecodable_ = true;
            refuse();
            return;
        }
    }
    if (inflater_) {
        decode(piece);
        return;
    }
    // The network layer hands over arrays grown in steps, often to twice
    // their size: kept as they are, the pieces would take up to twice what
    // they hold.
    piece.squeeze();
    held_ += piece.size();
    pieces_.append(std::move(piece));
}

void CappedBody::decode(const QByteArray &wire)
{
    Inflater &inflater = *inflater_;
    z_stream &stream = inflater.stream;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(wire.constData()));
    stream.avail_in = static_cast<uInt>(wire.size());
    // A step at a time, each checked against the cap before it is kept.
    for (;;) {
        if (inflater.ended) {
            if (stream.avail_in == 0) {
                return;
            }
            // Another gzip member follows, as the format allows.
            inflater.ended = false;
            if (inflateReset(&stream) != Z_OK) {
                undecodable_ = true;
                refuse();
                return;
            }
        }
        stream.next_out = reinterpret_cast<Bytef *>(inflater.out.data());
        stream.avail_out = static_cast<uInt>(inflater.out.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = inflater.out.size() - static_cast<qsizetype>(stream.avail_out);
        if (held_ + produced > cap_) {
            passed_ = true;
            refuse();
            return;
        }
        if (produced > 0) {
            pieces_.append(QByteArray(inflater.out.constData(), produced));
            held_ += produced;
        }
        if (status == Z_STREAM_END) {
            inflater.ended = true;
            continue;
        }
        if (status == Z_BUF_ERROR) {
            return; // everything taken in; the rest comes with the next piece
        }
        if (status != Z_OK) {
            undecodable_ = true;
            refuse();
            return;
        }
        if (stream.avail_in == 0 && stream.avail_out != 0) {
            return;
        }
    }
}

bool CappedBody::cutShort() const
{
    if (passed_ || undecodable_) {
        return false;
    }
    if (inflater_ && !inflater_->ended) {
        return true;
    }
    // Without our own Accept-Encoding the network layer decodes the body and
    // drops its length along with its coding: a length left is the wire's.
    const QVariant length = reply_.header(QNetworkRequest::ContentLengthHeader);
    if (!length.isValid() || reply_.operation() == QNetworkAccessManager::HeadOperation) {
        return false;
    }
    // No body follows these, whatever length they give.
    const int status = reply_.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if ((status >= 100 && status < 200) || status == 204 || status == 304) {
        return false;
    }
    return onWire_ < length.toLongLong();
}

QString CappedBody::cutShortText()
{
    return QStringLiteral("the connection closed before the whole answer came");
}

QByteArray CappedBody::take()
{
    collect();
    if (passed_ || undecodable_) {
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
