#pragma once

// An HTTPS server for tests and benchmarks of downloads, and the trust a
// client needs to reach it. Link tovrin_stand_in_service, cpp-httplib,
// OpenSSL and zlib.

#include "self_signed_certificate.h"
#include "support/gzip_bodies.h"
#include "support/trusted_certificate.h"

#include <QByteArray>
#include <QString>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tovrin::test {

/// @brief An HTTPS server on 127.0.0.1, on a thread of its own, serving fixed bodies by path, counting the
/// requests of each path and the most requests it ever had in flight.
class TlsFileServer {
public:
    struct Body {
        std::string bytes;
        std::string type = "image/png";
        bool chunked = false;
        std::string redirect;
        /// A chunked body that never ends (its bytes are not used).
        bool endless = false;
        /// The endless body as gzip ("Content-Encoding: gzip") of zero bytes.
        bool gzip = false;
    };

    TlsFileServer()
        : certificate_(standin::SelfSignedCertificate::make("127.0.0.1"))
        , server_(certificate_.certificate(), certificate_.privateKey())
    {
        server_.Get(".*", [this](const httplib::Request &request, httplib::Response &response) {
            const int now = ++inFlight_;
            int seen = maxInFlight_.load();
            while (now > seen && !maxInFlight_.compare_exchange_weak(seen, now)) { }
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_.load()));
            Body body;
            std::shared_ptr<const EndlessGzip> gzip;
            {
                std::lock_guard lock(mutex_);
                gzip = gzip_;
                ++hits_[request.path];
                const auto found = bodies_.find(request.path);
                if (found == bodies_.end()) {
                    response.status = 404;
                    --inFlight_;
                    return;
                }
                body = found->second;
            }
            if (!body.redirect.empty()) {
                response.status = 302;
                response.set_header("Location", body.redirect);
            } else if (body.endless && body.gzip) {
                response.set_header("Content-Encoding", "gzip");
                response.set_chunked_content_provider(body.type, [this, gzip](size_t offset, httplib::DataSink &sink) {
                    const QByteArray &piece = offset == 0 ? gzip->first : gzip->next;
                    endlessSent_ += piece.size();
                    endlessDecoded_ += EndlessGzip::kZeros;
                    return sink.write(piece.constData(), static_cast<size_t>(piece.size()));
                });
            } else if (body.endless) {
                auto piece = std::make_shared<std::string>(64 * 1024, 'x');
                response.set_chunked_content_provider(body.type, [this, piece](size_t, httplib::DataSink &sink) {
                    endlessSent_ += static_cast<long long>(piece->size());
                    return sink.write(piece->data(), piece->size());
                });
            } else if (body.chunked) {
                auto shared = std::make_shared<std::string>(body.bytes);
                response.set_chunked_content_provider(body.type, [shared](size_t offset, httplib::DataSink &sink) {
                    if (offset >= shared->size()) {
                        sink.done();
                        return true;
                    }
                    const size_t step = std::min<size_t>(64 * 1024, shared->size() - offset);
                    return sink.write(shared->data() + offset, step);
                });
            } else {
                response.set_content(body.bytes, body.type);
            }
            --inFlight_;
        });
        // One request per connection: no idle connection holds up stop().
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~TlsFileServer()
    {
        server_.stop();
        thread_.join();
    }

    void serve(const std::string &path, Body body)
    {
        std::lock_guard lock(mutex_);
        if (body.gzip && !gzip_) {
            // Made here, before any measure of the client's memory starts.
            gzip_ = std::make_shared<const EndlessGzip>();
        }
        bodies_[path] = std::move(body);
    }
    void servePng(const std::string &path, const QByteArray &png) { serve(path, {png.toStdString()}); }
    [[nodiscard]] int hits(const std::string &path)
    {
        std::lock_guard lock(mutex_);
        return hits_[path];
    }
    [[nodiscard]] int totalHits()
    {
        std::lock_guard lock(mutex_);
        int total = 0;
        for (const auto &[path, count] : hits_) {
            total += count;
        }
        return total;
    }
    [[nodiscard]] QString url(const std::string &path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(port_).arg(QString::fromStdString(path));
    }
    [[nodiscard]] std::string pem() const { return certificate_.pem(); }
    [[nodiscard]] int maxInFlight() const { return maxInFlight_.load(); }
    /// Bytes of endless bodies handed to the connection so far.
    [[nodiscard]] long long endlessSent() const { return endlessSent_.load(); }
    /// What they come to once decoded (gzip bodies; plain ones count nothing).
    [[nodiscard]] long long endlessDecoded() const { return endlessDecoded_.load(); }
    void setDelay(int ms) { delayMs_ = ms; }

private:
    standin::SelfSignedCertificate certificate_;
    httplib::SSLServer server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, Body> bodies_;
    std::map<std::string, int> hits_;
    std::shared_ptr<const EndlessGzip> gzip_;
    std::atomic<int> inFlight_{0};
    std::atomic<int> maxInFlight_{0};
    std::atomic<int> delayMs_{0};
    std::atomic<long long> endlessSent_{0};
    std::atomic<long long> endlessDecoded_{0};
};

} // namespace tovrin::test
