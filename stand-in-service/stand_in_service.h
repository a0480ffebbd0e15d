#pragma once

#include "envelope_sealer.h"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace tovrin::standin {

using JsonValue = nlohmann::ordered_json;

/// @brief A fault the next answers of one path take instead of the normal one.
///
/// Kinds: "status" (a status with a "message", an "errors" object or no
/// body), "body" (any text, e.g. not JSON or a wrong type), "slow" (the
/// normal answer after `delayMs`), "drop" (headers, then the connection
/// closes), "data-false" ({"data": false}), "forbidden" (403 with a
/// message); for the configuration document also "wrong-tag", "wrong-key",
/// "truncated", "plain" and "empty-api". `delayMs` delays any kind.
struct Fault {
    std::string path; ///< exact request path, or a prefix ending in "*"
    std::string kind;
    int status = 500;
    std::optional<std::string> message;
    std::optional<JsonValue> errors;
    bool noBody = false;
    std::string body;
    std::string contentType = "application/json";
    int delayMs = 0;
    int count = -1; ///< answers left; -1 until cleared

    /// Reads the JSON form used by "/_stand-in/faults"; throws std::invalid_argument.
    static Fault fromJson(const JsonValue &json);
};

/// One request as the service saw it: method and path, never the query,
/// headers or body (they hold passwords and tokens); only whether an
/// "Authorization" header came along.
struct SeenRequest {
    std::string method;
    std::string path;
    bool authorization = false;
};

/// @brief The stand-in of the Tovrin service: a real HTTP(S) server on
/// 127.0.0.1, on its own threads, serving the remote configuration (plain and
/// sealed) and the REST API with accounts, plans, orders, payments, notices,
/// invitations and the subscription behind it.
///
/// The document is served at "/bucket-<name>/config.json"; the API under
/// "/api/v1/" and under any one-segment prefix ("/edge-a/api/v1/..."), so
/// that a document can list several bases of this one server. Answers are
/// wrapped in "data". A wrong "X-Tovrin-Client" is refused with 400; a
/// missing or unknown "Authorization" on an account path with 403.
class StandInService {
public:
    struct Options {
        int port = 0; ///< 0: any free port
        bool tls = false; ///< HTTPS with a self-signed certificate made at start
        std::string clientToken;
        SealKeys keys;
        std::string emailCode = "246810"; ///< the code every e-mail "receives"
        /// When above 0, every such-numbered request of the client (not the
        /// control paths) fails with 503, for long runs that lean on the
        /// client's recovery.
        int failEvery = 0;
        /// When set, the accounts, sign-ins and orders are kept in
        /// "stand-in-service.json" in this folder (made when missing, for
        /// the owner only) and read back at the next start.
        std::string dataDir;
        /// Starts afresh: forgets what the data folder keeps.
        bool resetData = false;
    };

    /// The seeded accounts.
    static constexpr const char *demoEmail = "demo@tovrin.test";
    static constexpr const char *demoPassword = "tovrin-demo";
    static constexpr const char *freeEmail = "free@tovrin.test";
    static constexpr const char *freePassword = "tovrin-free";

    explicit StandInService(Options options);
    ~StandInService();
    StandInService(const StandInService &) = delete;
    StandInService &operator=(const StandInService &) = delete;

    /// Binds 127.0.0.1 and serves on a thread of its own; returns the port.
    /// Throws std::runtime_error when the port cannot be bound.
    int start();
    /// Stops serving; slow answers in flight end at once.
    void stop();

    [[nodiscard]] int port() const { return port_; }
    /// "http://127.0.0.1:<port>" (https with TLS).
    [[nodiscard]] std::string origin() const;
    /// Under TLS, the PEM of the certificate made at start (a client trusts
    /// it to reach this server); else empty.
    [[nodiscard]] std::string certificatePem() const { return certificatePem_; }
    /// The subscription address of a seeded or registered account, as its
    /// subscription answer gives it; empty for an unknown e-mail.
    [[nodiscard]] std::string subscribeUrl(const std::string &email) const;

    // --- control, also reachable under "/_stand-in/" ---
    void addFault(Fault fault);
    void clearFaults();
    [[nodiscard]] std::vector<SeenRequest> requests() const;
    void clearRequests();
    /// Replaces keys of the served document ("api", "backup_oss", ...).
    void patchDocument(const JsonValue &patch);
    [[nodiscard]] JsonValue document() const;
    /// Replaces keys of the registration settings ("is_email_verify",
    /// "is_invite_force", "email_whitelist_suffix", "tos_url"). With
    /// verification on, registering needs the e-mail code; with invitations
    /// forced, a known invite code. Throws std::invalid_argument for any
    /// other key.
    void setGuestConfig(const JsonValue &patch);
    /// The invite codes an account holds (empty for an unknown e-mail).
    [[nodiscard]] std::vector<std::string> inviteCodesOf(const std::string &email) const;
    /// Sets the version the app-version endpoint offers (empty: none).
    void setAppVersion(std::string version, std::string downloadUrl);

private:
    struct Account;
    struct Order;
    struct Answer;

    void handle(const httplib::Request &request, httplib::Response &response);
    Answer route(const std::string &method, const std::string &path, const httplib::Request &request);
    Answer api(const std::string &method, const std::string &path, const httplib::Request &request);
    Answer control(const std::string &method, const std::string &path, const httplib::Request &request);
    Answer configDocument(const std::string &path);
    std::optional<Fault> takeFault(const std::string &path);
    void applyFault(const Fault &fault, Answer &answer, const std::string &path);
    /// Sleeps, ending early when the server stops.
    void pause(int milliseconds);

    Account *accountOf(const httplib::Request &request);
    JsonValue userInfoJson(const Account &account) const;
    JsonValue guestConfigJson() const;
    bool knownInviteCode(const std::string &code) const;
    JsonValue subscribeJson(const Account &account) const;
    JsonValue plansJson() const;
    const JsonValue *planById(long long id) const;
    void completeOrder(Order &order);
    static void setPassword(Account &account, const std::string &password);
    [[nodiscard]] static bool passwordMatches(const Account &account, const std::string &password);
    [[nodiscard]] std::string dataFile() const;
    /// Reads the data file over the seeded state; throws std::runtime_error
    /// for a file that cannot be read as this service's state.
    void loadState();
    /// Writes the state when it changed since the last write (the caller
    /// holds the mutex); a failed write is reported on stderr and retried
    /// at the next change.
    void saveState();
    [[nodiscard]] JsonValue stateJson() const;
    std::string subscriptionProfile(const Account &account) const;

    Options options_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::string certificatePem_;

    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::vector<Fault> faults_;
    std::vector<SeenRequest> requests_;
    std::uint64_t counted_ = 0; ///< client requests, for failEvery
    std::set<int> peerPorts_; ///< the clients' ports, whose connections a stop ends
    JsonValue documentPatch_ = JsonValue::object();
    JsonValue guestPatch_ = JsonValue::object();
    std::map<std::string, std::unique_ptr<Account>> accounts_; ///< by e-mail
    std::map<std::string, std::string> sessions_; ///< auth data -> e-mail
    std::vector<Order> orders_;
    JsonValue plans_;
    long long nextTradeNo_ = 0;
    std::string appVersion_;
    std::string appDownloadUrl_;
    std::string savedState_; ///< the data file's text as last written
};

} // namespace tovrin::standin
