#include "stand_in_service.h"

#include "tovrin_version.h"

#include "self_signed_certificate.h"

#include <httplib.h>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>

namespace tovrin::standin {

namespace {

// The LL on the first factor makes the constant 64 bits wide, so that 100 * kGigabyte
// (107374182400) does not overflow an int.
constexpr long long kGigabyte = 1024LL * 1024 * 1024;

long long nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Writes two lowercase digits for a byte, high half first: 0x5a becomes "5a". Digests are compared
// and stored in this form, so a change of case would stop saved ones from matching.
std::string hexOf(const unsigned char *bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        hex.push_back(digits[bytes[i] >> 4]);
        hex.push_back(digits[bytes[i] & 0xf]);
    }
    return hex;
}

// The result is twice as long as the count of bytes: randomHex(16) gives 32 characters.
std::string randomHex(std::size_t bytes)
{
    std::string raw(bytes, '\0');
    // RAND_bytes reports success with 1 alone. Going on after a failure would hand out tokens made
    // of the zero bytes that raw starts with.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(raw.data()), static_cast<int>(bytes)) != 1) {
        throw std::runtime_error("no random bytes");
    }
    return hexOf(reinterpret_cast<const unsigned char *>(raw.data()), raw.size());
}

/// A password as kept: PBKDF2-HMAC-SHA256 of the salt, in hex.
std::string passwordDigest(const std::string &password, const std::string &salt)
{
    // The salt goes in as its hex text, not as the bytes it spells. The salt's form, the 1000
    // rounds and the output size all shape the stored hash: changing one of them locks out the
    // accounts in an existing data file.
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
            reinterpret_cast<const unsigned char *>(salt.data()), static_cast<int>(salt.size()), 1000, EVP_sha256(),
            sizeof(out), out)
        != 1) {
        throw std::runtime_error("PBKDF2 failed");
    }
    return hexOf(out, sizeof(out));
}

/// A session as kept: only the SHA-256 of what the client sends, so that
/// neither the memory nor the data file holds a usable sign-in.
std::string sessionDigest(const std::string &authData)
{
    unsigned char out[SHA256_DIGEST_LENGTH];
    // The digest covers the whole text the client sends, "Bearer " included, so sign-in and lookup
    // must both pass it in that full form.
    SHA256(reinterpret_cast<const unsigned char *>(authData.data()), authData.size(), out);
    return hexOf(out, sizeof(out));
}

std::string trimmed(const std::string &text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return {};
    }
    // Some other character exists by now, so the search cannot fail. For " a b " begin is 1 and
    // end is 3, and substr(1, 3) gives "a b": spaces inside stay.
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

bool startsWith(const std::string &text, const std::string &prefix)
{
    // A text shorter than the prefix compares as unequal, and position 0 is valid even for an
    // empty text, so callers need no length check.
    return text.compare(0, prefix.size(), prefix) == 0;
}

/// The text under the key of a request body, or empty.
std::string textField(const JsonValue &body, const char *key)
{
    const auto it = body.find(key);
    if (it == body.end()) {
        return {};
    }
    if (it->is_string()) {
        return it->get<std::string>();
    }
    // Clients may send a number where text is expected: 12345678 is read as "12345678". Fractions,
    // booleans, null, lists and objects give the empty text.
    if (it->is_number_integer()) {
        return std::to_string(it->get<long long>());
    }
    return {};
}

// Reads a whole number from a number or from text, with 0 for a missing or unusable value. Plan
// and payment method ids start at 1, so callers find nothing under 0 and refuse the request.
long long intField(const JsonValue &body, const char *key)
{
    const auto it = body.find(key);
    if (it == body.end()) {
        return 0;
    }
    if (it->is_number()) {
        return it->get<long long>();
    }
    // std::stoll throws on text without leading digits and on values out of range; both end as 0.
    // It stops at the first character that is no digit, so "2abc" counts as 2.
    if (it->is_string()) {
        try {
            return std::stoll(it->get<std::string>());
        } catch (const std::exception &) {
            return 0;
        }
    }
    return 0;
}

/// Shuts down the connections this process accepted on `port` from the
/// clients' `peerPorts`. The library's workers notice a stop only between
/// requests: one holding a kept-alive connection first waits out its idle time
/// (five seconds) in poll. A shut-down socket wakes it at once, and it closes
/// the connection. Matching the peer too leaves alone a client socket of this
/// process that the system gave the freed port to.
void shutDownAcceptedConnections(int port, const std::set<int> &peerPorts)
{
    std::error_code error;
    // With the error code given, a directory that cannot be opened makes an empty walk instead of
    // an exception. On a system without /proc nothing is shut down here, and stop waits for the
    // workers' idle time instead.
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        int fd = -1;
        // The entries are named by descriptor number; a name that is no number is skipped.
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (const std::exception &) {
            continue;
        }
        // getsockname fails for descriptors that are no sockets, which drops files and pipes. The
        // family is checked before the port because the structure has the IPv4 layout, and the
        // port arrives in network byte order.
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) != 0 || local.sin_family != AF_INET
            || ntohs(local.sin_port) != port) {
            continue;
        }
        sockaddr_in peer{};
        length = sizeof peer;
        // A listening socket has no peer, so getpeername fails for it and it is left alone. The
        // match is shut down but not closed: the descriptor still belongs to the worker, and
        // closing it here would let its number be reused under that worker.
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) == 0
            && peerPorts.contains(ntohs(peer.sin_port))) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
}

/// A payment method the stand-in offers.
struct PaymentMethodRow {
    long long id;
    const char *name;
    const char *payment;
    // In the same unit as an order's totalAmount, while percent is a whole percentage. An empty
    // value is sent to the client as null.
    std::optional<long long> fixed;
    std::optional<long long> percent;
};

// The checkout in api also tests for ids 1 and 2 to choose the form of its answer. A row added
// here is listed to clients, but checkout refuses it until it has a branch there.
const PaymentMethodRow paymentMethods[] = {
    {1, "Card (payment page)", "StandInLink", std::nullopt, 1},
    {2, "Bank transfer", "StandInCopy", 100, std::nullopt},
};

// Returns a pointer into the constant table, so it stays valid for the life of the program;
// nullptr means an unknown id.
const PaymentMethodRow *paymentMethodById(long long id)
{
    for (const PaymentMethodRow &row : paymentMethods) {
        if (row.id == id) {
            return &row;
        }
    }
    return nullptr;
}

/// The fee of a method on an amount: amount x percent / 100 + fixed, rounded
/// half away from zero; none for a method without a fee.
std::optional<long long> handlingFee(const PaymentMethodRow &row, long long amount)
{
    const long long fixed = row.fixed.value_or(0);
    const long long percent = row.percent.value_or(0);
    // Tests the values and not their presence, so a row with an explicit 0 for both also counts as
    // having no fee.
    if (fixed == 0 && percent == 0) {
        return std::nullopt;
    }
    // At 1 percent a total of 1275 gives 12.75 and so 13; a total of 4000 gives 40. The row with a
    // fixed 100 gives 100 whatever the amount.
    return std::llround(
        static_cast<double>(amount) * static_cast<double>(percent) / 100.0 + static_cast<double>(fixed));
}

} // namespace

// --- records behind the API ---

struct StandInService::Account {
    // The key of accounts_, and what sessions and orders refer to the account by; both look it up
    // again by this text.
    std::string email;
    std::string passwordSalt;
    /// passwordDigest of the password and the salt.
    std::string passwordHash;
    // Identifies the account when the profile is downloaded, where no session is sent. It is part
    // of the subscription address and is also returned as "token" on sign-in.
    std::string subscribeToken;
    std::string uuid;
    // 0 means no plan: it is sent as null, and the profile download is refused.
    long long planId = 0;
    // Unix time in seconds. Empty both for an account without a plan and after a one-time
    // purchase, so emptiness alone does not tell whether there is a plan.
    std::optional<long long> expiredAt;
    // Bytes sent, reported as "upload" in the subscription header; the next field is the
    // "download" beside it. A paid "reset_price" order puts both back to 0.
    long long u = 0;
    long long d = 0;
    // In bytes, whereas the plan's "transfer_enable" is in gigabytes; completeOrder converts.
    long long transferEnable = 0;
    long long createdAt = 0;
    // Kept as the JSON rows the client receives, each with "id", "code", "pv" and "created_at".
    std::vector<JsonValue> inviteCodes;
};

struct StandInService::Order {
    std::string email;
    long long id = 0;
    // What clients name an order by, in requests and in the payment page's address. The id above
    // is only a running number shown in the list.
    std::string tradeNo;
    long long planId = 0;
    // The name of the plan's price field that was bought, such as "month_price". It selects the
    // price when the order is made and the effect when it is paid.
    std::string period;
    int status = 0; // 0 unpaid, 2 cancelled, 3 completed
    // The price after the coupon and without the payment method's fee. A total of 0 completes at
    // checkout without payment.
    long long totalAmount = 0;
    /// The payment method's fee, set at checkout (none before).
    std::optional<long long> handlingAmount;
    long long createdAt = 0;
};

/// What goes back for one request.
struct StandInService::Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    // When set, handle ignores the other fields and cuts the connection after the headers.
    bool drop = false;

    static Answer json(const JsonValue &value, int status = 200)
    {
        Answer answer;
        answer.status = status;
        answer.body = value.dump();
        return answer;
    }
    // Wraps the value as {"data": value}, the shape of successful answers. Those that carry fields
    // beside "data", such as "type" or "total", use json directly.
    static Answer data(const JsonValue &value) { return json(JsonValue{{"data", value}}); }
    static Answer message(int status, const std::string &text) { return json(JsonValue{{"message", text}}, status); }
};

// Turns one fault description into a Fault. It throws when the path is missing, the kind is
// unknown or a field has the wrong type; control answers these exceptions with 400.
Fault Fault::fromJson(const JsonValue &json)
{
    if (!json.is_object()) {
        throw std::invalid_argument("a fault is a JSON object");
    }
    Fault fault;
    fault.path = json.value("path", std::string());
    fault.kind = json.value("kind", std::string());
    // Must stay in step with applyFault, whose last branch takes a kind it does not know for a
    // document fault, and with the document kinds that route lists.
    static const char *kinds[] = {"status", "body", "slow", "drop", "data-false", "forbidden", "wrong-tag", "wrong-key",
        "truncated", "plain", "empty-api"};
    if (fault.path.empty() || std::find(std::begin(kinds), std::end(kinds), fault.kind) == std::end(kinds)) {
        throw std::invalid_argument("a fault needs a \"path\" and a known \"kind\"");
    }
    // 500 also serves as "not given" for the kind "body", which applyFault then sends with status
    // 200.
    fault.status = json.value("status", 500);
    if (json.contains("message") && json["message"].is_string()) {
        fault.message = json["message"].get<std::string>();
    }
    if (json.contains("errors")) {
        fault.errors = json["errors"];
    }
    fault.noBody = json.value("no_body", false);
    fault.body = json.value("body", std::string());
    fault.contentType = json.value("content_type", std::string("application/json"));
    fault.delayMs = json.value("delay_ms", 0);
    // How many matching requests the fault serves. With 0 or less, takeFault does not count it
    // down, and it stays until the faults are cleared.
    fault.count = json.value("count", -1);
    return fault;
}

StandInService::StandInService(Options options)
    : options_(std::move(options))
    , appVersion_(TOVRIN_VERSION)
{
    // A price that is null or absent means the period is not for sale, and 0 means it is free.
    // "transfer_enable" is in gigabytes. The "content" values differ on purpose of coverage: a
    // JSON list inside a string, plain text, and null. The raw string keeps the backslashes that
    // the inner JSON needs.
    plans_ = JsonValue::parse(R"([
      {"id": 1, "group_id": 1, "transfer_enable": 100, "name": "Starter", "speed_limit": 300, "device_limit": 3,
       "show": 1, "renew": 1, "content": "[{\"feature\":\"100 GB every month\",\"support\":true},{\"feature\":\"Streaming\",\"support\":false}]",
       "month_price": 1500, "quarter_price": 4000, "half_year_price": null, "year_price": 12000,
       "two_year_price": null, "three_year_price": null, "onetime_price": null, "reset_price": 500,
       "capacity_limit": null},
      {"id": 2, "group_id": 1, "transfer_enable": 500, "name": "Pro", "speed_limit": null, "device_limit": 5,
       "show": 1, "renew": 1, "content": "Everything in Starter, faster.",
       "month_price": 3000, "quarter_price": null, "half_year_price": 15000, "year_price": 28000,
       "two_year_price": 50000, "three_year_price": null, "onetime_price": null, "reset_price": null,
       "capacity_limit": null},
      {"id": 3, "group_id": 2, "transfer_enable": 1000, "name": "Lifetime", "speed_limit": null, "device_limit": null,
       "show": 1, "renew": 0, "content": null, "onetime_price": 49900},
      {"id": 4, "group_id": 2, "transfer_enable": 10, "name": "Trial", "speed_limit": 50, "device_limit": 1,
       "show": 1, "renew": 0, "content": null, "month_price": 0}
    ])");

    // Makes an account with fresh random tokens. With a plan id above 0 it also gets 30 days from
    // now and a 100 GB quota with 4.5 GB used; that quota is fixed here and not read from the
    // plan.
    auto seed = [this](const char *email, const char *password, long long planId) {
        auto account = std::make_unique<Account>();
        account->email = email;
        setPassword(*account, password);
        account->subscribeToken = randomHex(16);
        account->uuid = randomHex(16);
        account->createdAt = 1700000000;
        if (planId > 0) {
            account->planId = planId;
            account->expiredAt = nowSeconds() + 30LL * 24 * 3600;
            // Multiplied before it is divided, so the whole-number arithmetic gives 1.5 GB
            // exactly: 1610612736 bytes.
            account->u = 3 * kGigabyte / 2;
            account->d = 3 * kGigabyte;
            account->transferEnable = 100 * kGigabyte;
        }
        // The code ends in four random hex digits and so differs between runs without a data file;
        // inviteCodesOf tells a caller what it is.
        account->inviteCodes.push_back(
            {{"id", 1}, {"code", "TOVRIN" + randomHex(2)}, {"pv", 12}, {"created_at", 1700000500}});
        accounts_[email] = std::move(account);
    };
    seed(demoEmail, demoPassword, 1);
    seed(freeEmail, freePassword, 0);
    // Loading comes after seeding because it replaces the accounts as a whole: a saved file wins
    // over the seeds, and without one the seeds remain.
    if (!options_.dataDir.empty()) {
        if (options_.resetData) {
            // The error is dropped because there may be no file to remove yet.
            std::error_code ignored;
            std::filesystem::remove(dataFile(), ignored);
        }
        loadState();
    }
}

// Takes a new salt on every call, so setting the same password twice stores different hashes. Salt
// and hash must change together, since passwordMatches derives the one from the other.
void StandInService::setPassword(Account &account, const std::string &password)
{
    account.passwordSalt = randomHex(16);
    account.passwordHash = passwordDigest(password, account.passwordSalt);
}

bool StandInService::passwordMatches(const Account &account, const std::string &password)
{
    return passwordDigest(password, account.passwordSalt) == account.passwordHash;
}

// Meant for a non-empty dataDir, which the constructor and saveState check first; an empty one
// would name a file in the working directory.
std::string StandInService::dataFile() const
{
    return (std::filesystem::path(options_.dataDir) / "stand-in-service.json").string();
}

// Builds what is kept across restarts; faults, logged requests and patches are left out. Accounts
// and sessions come from sorted maps, so an unchanged state gives the same text again, which
// saveState relies on. The fields must match those that loadState reads. Expects mutex_ held while
// the server runs.
JsonValue StandInService::stateJson() const
{
    JsonValue accounts = JsonValue::array();
    for (const auto &[email, account] : accounts_) {
        JsonValue codes = JsonValue::array();
        for (const JsonValue &code : account->inviteCodes) {
            codes.push_back(code);
        }
        accounts.push_back({{"email", account->email}, {"password_salt", account->passwordSalt},
            {"password_hash", account->passwordHash}, {"subscribe_token", account->subscribeToken},
            {"uuid", account->uuid}, {"plan_id", account->planId},
            {"expired_at", account->expiredAt ? JsonValue(*account->expiredAt) : JsonValue()}, {"u", account->u},
            {"d", account->d}, {"transfer_enable", account->transferEnable}, {"created_at", account->createdAt},
            {"invite_codes", codes}});
    }
    JsonValue sessions = JsonValue::object();
    for (const auto &[digest, email] : sessions_) {
        sessions[digest] = email;
    }
    JsonValue orders = JsonValue::array();
    for (const Order &order : orders_) {
        orders.push_back(
            {{"email", order.email}, {"id", order.id}, {"trade_no", order.tradeNo}, {"plan_id", order.planId},
                {"period", order.period}, {"status", order.status}, {"total_amount", order.totalAmount},
                {"handling_amount", order.handlingAmount ? JsonValue(*order.handlingAmount) : JsonValue()},
                {"created_at", order.createdAt}});
    }
    // loadState accepts only this version. The trade number counter is kept so that a restart does
    // not give out a number again.
    return {{"version", 1}, {"accounts", accounts}, {"sessions", sessions}, {"orders", orders},
        {"next_trade_no", nextTradeNo_}};
}

// Replaces accounts, sessions and orders with those of the data file. Runs in the constructor,
// before other threads exist, and so takes no lock.
void StandInService::loadState()
{
    const std::string path = dataFile();
    std::ifstream in(path, std::ios::binary);
    // A file that is not there or cannot be opened is no error: the seeded accounts stay in use.
    if (!in) {
        return;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        const JsonValue state = JsonValue::parse(text);
        if (state.at("version").get<int>() != 1) {
            throw std::runtime_error("unknown version");
        }
        // Rows are gathered in local containers first, so a bad one throws before the members
        // change. Fields are read with at, which throws on a missing key where the const
        // operator[] would be undefined.
        std::map<std::string, std::unique_ptr<Account>> accounts;
        for (const JsonValue &row : state.at("accounts")) {
            auto account = std::make_unique<Account>();
            account->email = row.at("email").get<std::string>();
            account->passwordSalt = row.at("password_salt").get<std::string>();
            account->passwordHash = row.at("password_hash").get<std::string>();
            account->subscribeToken = row.at("subscribe_token").get<std::string>();
            account->uuid = row.at("uuid").get<std::string>();
            account->planId = row.at("plan_id").get<long long>();
            if (!row.at("expired_at").is_null()) {
                account->expiredAt = row.at("expired_at").get<long long>();
            }
            account->u = row.at("u").get<long long>();
            account->d = row.at("d").get<long long>();
            account->transferEnable = row.at("transfer_enable").get<long long>();
            account->createdAt = row.at("created_at").get<long long>();
            for (const JsonValue &code : row.at("invite_codes")) {
                account->inviteCodes.push_back(code);
            }
            const std::string email = account->email;
            // If two rows share an email, the later one replaces the earlier.
            accounts[email] = std::move(account);
        }
        std::map<std::string, std::string> sessions;
        for (const auto &[digest, email] : state.at("sessions").items()) {
            sessions[digest] = email.get<std::string>();
        }
        std::vector<Order> orders;
        for (const JsonValue &row : state.at("orders")) {
            Order order;
            order.email = row.at("email").get<std::string>();
            order.id = row.at("id").get<long long>();
            order.tradeNo = row.at("trade_no").get<std::string>();
            order.planId = row.at("plan_id").get<long long>();
            order.period = row.at("period").get<std::string>();
            order.status = row.at("status").get<int>();
            order.totalAmount = row.at("total_amount").get<long long>();
            if (!row.at("handling_amount").is_null()) {
                order.handlingAmount = row.at("handling_amount").get<long long>();
            }
            order.createdAt = row.at("created_at").get<long long>();
            orders.push_back(std::move(order));
        }
        accounts_ = std::move(accounts);
        sessions_ = std::move(sessions);
        orders_ = std::move(orders);
        nextTradeNo_ = state.at("next_trade_no").get<long long>();
        // Remembers the text as read, so a first request that changes nothing does not rewrite the
        // file.
        savedState_ = text;
    } catch (const std::exception &error) {
        // The file is left as it is: a reset (or a fix by hand) decides.
        throw std::runtime_error(
            "the stand-in's data file " + path + " cannot be read (" + error.what() + "); start with --reset");
    }
}

// Writes the state beside the data file and renames it into place, if it changed. handle calls
// this with mutex_ held, which keeps the state still and lets one thread at a time use the partial
// file. A failure is reported on the error stream and does not fail the request.
void StandInService::saveState()
{
    if (options_.dataDir.empty()) {
        return;
    }
    const std::string text = stateJson().dump(2) + "\n";
    // Most reads leave the state as it was; comparing the texts spares them the write and the
    // fsync.
    if (text == savedState_) {
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(options_.dataDir, error);
    // Replaces the mode instead of adding to it, so that a directory that already existed is also
    // narrowed to its owner.
    std::filesystem::permissions(
        options_.dataDir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, error);
    const std::string path = dataFile();
    const std::string partial = path + ".partial";
    // The owner alone may read it: it holds the subscription tokens.
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool written = fd >= 0;
    std::size_t at = 0;
    // write may take fewer bytes than offered, so the loop goes on from at. An interrupted call is
    // repeated; any other error, or a write of nothing, ends the loop as a failure.
    while (written && at < text.size()) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        written = n > 0;
        at += written ? static_cast<std::size_t>(n) : 0;
    }
    // The data has to reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    written = written && ::fsync(fd) == 0;
    if (fd >= 0) {
        // close stands first in the condition so that it runs even after a failed write; a
        // short-circuit the other way round would leak the descriptor.
        written = ::close(fd) == 0 && written;
    }
    // Both names are in the same directory, so rename swaps the file in one step and the old state
    // stays until the new one is complete. On failure savedState_ keeps its old value, and the
    // next request that saves tries again.
    if (!written || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::cerr << "stand-in: the data file " << path << " could not be written" << std::endl;
        std::filesystem::remove(partial, error);
        return;
    }
    savedState_ = text;
}

StandInService::~StandInService()
{
    // The thread uses server_ and this object, so it must have ended before the members go;
    // destroying a std::thread that is still joinable would end the program.
    stop();
}

// Needs port_, so the address is usable only once start has bound. It takes no lock, which lets
// helpers call it while mutex_ is held.
std::string StandInService::origin() const
{
    return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// The address the client would get for this account, or an empty text for an unknown email. It
// locks here because subscribeJson does not.
std::string StandInService::subscribeUrl(const std::string &email) const
{
    std::lock_guard lock(mutex_);
    const auto account = accounts_.find(email);
    return account == accounts_.end() ? std::string()
                                      : subscribeJson(*account->second)["subscribe_url"].get<std::string>();
}

int StandInService::start()
{
    if (options_.tls) {
        // The certificate lives only in this block, which is enough because the server holds its
        // own references. Its PEM text is kept for clients that have to trust it.
        const SelfSignedCertificate certificate = SelfSignedCertificate::make("127.0.0.1");
        certificatePem_ = certificate.pem();
        server_ = std::make_unique<httplib::SSLServer>(certificate.certificate(), certificate.privateKey());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    if (!server_->is_valid()) {
        throw std::runtime_error("the server could not be set up");
    }
    // The library's pool has eight workers, and a worker stays with a kept-alive
    // connection until it closes: the clients' idle connections and the
    // answers held back by "slow" faults could take them all, leaving a new
    // request waiting past its client's limit.
    server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
    const auto handler
        = [this](const httplib::Request &request, httplib::Response &response) { handle(request, response); };
    // One handler takes every path of the three methods, and the choice by path is made in route.
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Delete(".*", handler);
    // Port 0 lets the system choose a free port, whose number is known only from port_ or the
    // return value.
    if (options_.port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
    } else if (server_->bind_to_port("127.0.0.1", options_.port)) {
        port_ = options_.port;
    } else {
        port_ = -1;
    }
    if (port_ <= 0) {
        throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(options_.port));
    }
    // Needs the port, so it comes after the bind; it comes before the thread starts, so no lock is
    // needed. It overwrites an address given to setAppVersion earlier, which therefore belongs
    // after start.
    appDownloadUrl_ = origin() + "/download/TovrinVPN.dmg";
    // Binding was done on the caller's thread, so its errors could be thrown from here; only the
    // accept loop runs on the new thread.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the loop runs would be lost and leave the thread serving.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Checks every millisecond for up to ten seconds. The steady clock keeps the limit right when
    // the system time is changed.
    while (!server_->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the server did not start serving");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return port_;
}

// Ends serving and waits for the thread. The order matters: wake the delayed answers, stop
// accepting, shut down open connections, then join. A second call, or one without a start, finds
// no joinable thread and does nothing more.
void StandInService::stop()
{
    {
        // Set under the lock so that pause cannot miss it between testing the flag and going to
        // sleep. The block ends before the join, because workers still need mutex_ to finish their
        // requests.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    if (server_ && thread_.joinable()) {
        server_->stop();
        std::set<int> peerPorts;
        {
            // Moves the ports out under the lock, so that the walk over the descriptors runs
            // without holding up the workers.
            std::lock_guard lock(mutex_);
            peerPorts.swap(peerPorts_);
        }
        shutDownAcceptedConnections(port_, peerPorts);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

// Waits for the time given or until stop, whichever comes first. The wait releases mutex_, so
// other requests go on meanwhile. The predicate covers a stop that came before the wait as well as
// wake-ups without cause.
void StandInService::pause(int milliseconds)
{
    std::unique_lock lock(mutex_);
    stopped_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_; });
}

void StandInService::addFault(Fault fault)
{
    std::lock_guard lock(mutex_);
    // The order counts: takeFault uses the first match, so of two faults for one path the later
    // waits until the earlier is used up.
    faults_.push_back(std::move(fault));
}

void StandInService::clearFaults()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
}

// Returns a copy, so the caller can read it while new requests are being logged.
std::vector<SeenRequest> StandInService::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void StandInService::clearRequests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void StandInService::patchDocument(const JsonValue &patch)
{
    std::lock_guard lock(mutex_);
    // Merges top-level keys only: a patch for "api" replaces the whole list. A later patch wins
    // for the same key, and a null is sent as null and does not remove the key.
    for (const auto &[key, value] : patch.items()) {
        documentPatch_[key] = value;
    }
}

JsonValue StandInService::document() const
{
    // The two API addresses differ only in their first path segment, which route drops, so both
    // lead to the same service. The patch goes on last and can override them.
    JsonValue document = {{"version", 1}, {"api", JsonValue::array({origin() + "/edge-a", origin() + "/edge-b"})},
        {"backup_oss", JsonValue::array()}};
    // Locks for itself; configDocument, applyFault and control call this without holding mutex_.
    std::lock_guard lock(mutex_);
    for (const auto &[key, value] : documentPatch_.items()) {
        document[key] = value;
    }
    return document;
}

void StandInService::setAppVersion(std::string version, std::string downloadUrl)
{
    std::lock_guard lock(mutex_);
    appVersion_ = std::move(version);
    appDownloadUrl_ = std::move(downloadUrl);
}

// Finds the first fault for the path and uses it up by one. The path is the full one, with a
// prefix such as "/edge-a" still on it.
std::optional<Fault> StandInService::takeFault(const std::string &path)
{
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        const bool wildcard = !it->path.empty() && it->path.back() == '*';
        const bool matches = wildcard ? startsWith(path, it->path.substr(0, it->path.size() - 1)) : path == it->path;
        if (!matches) {
            continue;
        }
        // Copied before the count changes, because the erase below would destroy the original. A
        // count of 2 serves one request and stays with 1, then serves the next and is removed.
        Fault fault = *it;
        if (it->count > 0 && --it->count == 0) {
            faults_.erase(it);
        }
        return fault;
    }
    return std::nullopt;
}

void StandInService::handle(const httplib::Request &request, httplib::Response &response)
{
    const std::string &path = request.path;
    // Delay probes through the subscription's nodes are no requests of the
    // client to the service: the log of those stays as the tests expect it.
    const bool isControl = startsWith(path, "/_stand-in/") || path == "/generate_204";
    bool failing = false;
    {
        // The ports are gathered for control requests too, since stop has to reach their
        // kept-alive connections as well.
        std::lock_guard lock(mutex_);
        peerPorts_.insert(request.remote_port);
    }
    if (!isControl) {
        std::lock_guard lock(mutex_);
        // Logged before an answer is made, so requests that fail, are delayed or are cut off
        // appear too. Only the presence of the sign-in header is noted, not its text.
        requests_.push_back({request.method, path, request.has_header("Authorization")});
        // With failEvery 3 the third, sixth and ninth counted requests fail; 0 turns this off and
        // leaves the counter alone. Clearing the log does not restart the count.
        failing = options_.failEvery > 0 && ++counted_ % static_cast<std::uint64_t>(options_.failEvery) == 0;
    }
    Answer answer;
    try {
        // A request failed this way does not reach route: it changes no state and uses up no
        // fault.
        answer = failing ? Answer::message(503, "stand-in: this request fails as asked")
                         : route(request.method, path, request);
    } catch (const std::exception &error) {
        answer = Answer::message(500, std::string("stand-in failure: ") + error.what());
    }
    if (!isControl) {
        // Saved before the answer goes out, so a client that has its answer does not see a change
        // that was not yet written. Control requests alter only what is not kept.
        std::lock_guard lock(mutex_);
        saveState();
    }
    if (answer.drop) {
        // The headers go out, then the connection closes without the body.
        response.status = 200;
        // Promises 1024 bytes and then refuses to provide them, which makes the library give up
        // the connection. The client sees a good status and a body that ends too early.
        response.set_content_provider(
            1024, "application/json", [](std::size_t, std::size_t, httplib::DataSink &) { return false; });
        return;
    }
    response.status = answer.status;
    for (const auto &[name, value] : answer.headers) {
        response.set_header(name, value);
    }
    // An empty body sets no content and so no content type, as for the 204 and for a fault without
    // a body.
    if (!answer.body.empty()) {
        response.set_content(answer.body, answer.contentType);
    }
}

StandInService::Answer StandInService::route(
    const std::string &method, const std::string &path, const httplib::Request &request)
{
    // Control paths come before takeFault, so a fault for "*" cannot block the request that would
    // clear it.
    if (startsWith(path, "/_stand-in/")) {
        return control(method, path, request);
    }
    const std::optional<Fault> fault = takeFault(path);
    // The delay applies to each kind that has one, not only to "slow", and comes before the answer
    // is built. It must run without mutex_ held, because pause takes it.
    if (fault && fault->delayMs > 0) {
        pause(fault->delayMs);
    }
    Answer answer;
    // Matches "/bucket-", any name, and "/config.json", whose length is 12. The size test keeps
    // the unsigned subtraction from wrapping.
    if (startsWith(path, "/bucket-") && path.size() > 12 && path.compare(path.size() - 12, 12, "/config.json") == 0) {
        // These kinds make the whole body themselves, so the regular document is not built first.
        // The others, such as "status" or "drop", go on to the general step at the end.
        if (fault
            && (fault->kind == "wrong-tag" || fault->kind == "wrong-key" || fault->kind == "truncated"
                || fault->kind == "plain" || fault->kind == "empty-api")) {
            applyFault(*fault, answer, path);
            return answer;
        }
        answer = configDocument(path);
    } else if (path == "/generate_204") {
        // The subscription's test URL, so that delay tests stay on loopback.
        answer.status = 204;
    } else if (path == "/tos") {
        answer.body = "<html><body>Terms of service of the stand-in.</body></html>";
        answer.contentType = "text/html";
    } else if (startsWith(path, "/pay/")) {
        // Opening the page is the payment. Only an unpaid order is completed, so loading the page
        // again does not add a second period. The page reads the same when no order matches.
        std::lock_guard lock(mutex_);
        const std::string tradeNo = path.substr(5);
        for (Order &order : orders_) {
            if (order.tradeNo == tradeNo && order.status == 0) {
                completeOrder(order);
            }
        }
        answer.body = "<html><body>Payment received.</body></html>";
        answer.contentType = "text/html";
    } else {
        const auto api = path.find("/api/v1/");
        // Accepts the API at the root or behind one segment. In "/edge-a/api/v1/x" the API starts
        // at 7 and so does the second slash; in "/a/b/api/v1/x" they are at 4 and 2, which gives
        // 404.
        const bool oneSegmentPrefix = api == 0 || (api != std::string::npos && path.find('/', 1) == api);
        if (api == std::string::npos || !oneSegmentPrefix) {
            answer = Answer::message(404, "Not found");
        } else {
            // Skips the prefix and the four characters of "/api": "/edge-a/api/v1/user/info"
            // reaches api as "/v1/user/info".
            answer = this->api(method, path.substr(api + 4), request);
        }
    }
    // Applied after the request was carried out. An order saved under a "status" fault therefore
    // exists although the client was told of a failure.
    if (fault) {
        applyFault(*fault, answer, path);
    }
    return answer;
}

// Replaces the answer as a whole: status, type and headers of the real one are lost too, except
// for "slow". Takes mutex_ through document, so it is called without it.
void StandInService::applyFault(const Fault &fault, Answer &answer, const std::string &path)
{
    (void)path;
    const std::string &kind = fault.kind;
    // The waiting was done in route; the real answer goes out unchanged.
    if (kind == "slow") {
        return;
    }
    Answer replaced;
    if (kind == "status") {
        replaced.status = fault.status;
        // Without a message and errors the body is still an empty object; only no_body sends none.
        if (!fault.noBody) {
            JsonValue body = JsonValue::object();
            if (fault.message) {
                body["message"] = *fault.message;
            }
            if (fault.errors) {
                body["errors"] = *fault.errors;
            }
            replaced.body = body.dump();
        }
    } else if (kind == "body") {
        // 500 is what fromJson fills in when no status was given, so here it stands for 200. Other
        // statuses are sent as they are.
        replaced.status = fault.status == 500 ? 200 : fault.status;
        replaced.body = fault.body;
        replaced.contentType = fault.contentType;
    } else if (kind == "drop") {
        replaced.drop = true;
    } else if (kind == "data-false") {
        replaced = Answer::json(JsonValue{{"data", false}});
    } else if (kind == "forbidden") {
        replaced = Answer::message(403, fault.message.value_or("Session expired, please sign in again"));
    } else {
        // Faults of the configuration document.
        JsonValue document = this->document();
        const SealKeys &keys = options_.keys;
        if (kind == "plain") {
            replaced.body = document.dump();
        } else if (kind == "empty-api") {
            document["api"] = JsonValue::array();
            replaced.body = document.dump();
        } else if (kind == "wrong-key") {
            // Changes the master key in a copy and leaves the other options alone, so the envelope
            // is well formed but does not open with the client's key.
            SealKeys other = keys;
            other.masterKey = std::string(32, '\x5a');
            replaced.body = sealEnvelope(document.dump(), other);
        } else if (kind == "wrong-tag") {
            // Flips one bit of the last byte after sealing and before wrapping: the length and the
            // outer form stay right, and only the check of the contents can fail.
            std::string sealed = sealBytes(document.dump(), keys, std::string(16, '\x01'));
            sealed.back() = static_cast<char>(sealed.back() ^ 0x01);
            replaced.body = envelopeOfBytes(sealed);
        } else if (kind == "truncated") {
            // Cuts the sealed bytes first and wraps them afterwards, so the envelope itself is
            // whole and what it holds is too short.
            replaced.body = envelopeOfBytes(sealBytes(document.dump(), keys, std::string(16, '\x01')).substr(0, 47));
        }
        replaced.contentType = "application/octet-stream";
    }
    answer = std::move(replaced);
}

StandInService::Answer StandInService::configDocument(const std::string &path)
{
    (void)path;
    Answer answer;
    // Sealed anew for each request, so a patch shows at once. All bucket paths get the same
    // document.
    answer.body = sealEnvelope(document().dump(), options_.keys);
    answer.contentType = "application/octet-stream";
    return answer;
}

StandInService::Answer StandInService::control(
    const std::string &method, const std::string &path, const httplib::Request &request)
{
    if (path == "/_stand-in/faults") {
        if (method == "POST") {
            JsonValue body;
            try {
                body = JsonValue::parse(request.body);
                // One fault or a list of them. The items are added one by one, so those before a
                // bad item stay in force although the answer is 400.
                if (body.is_array()) {
                    for (const JsonValue &item : body) {
                        addFault(Fault::fromJson(item));
                    }
                } else {
                    addFault(Fault::fromJson(body));
                }
            } catch (const std::exception &error) {
                return Answer::message(400, error.what());
            }
            return Answer::data(true);
        }
        if (method == "DELETE") {
            clearFaults();
            return Answer::data(true);
        }
        JsonValue list = JsonValue::array();
        std::lock_guard lock(mutex_);
        for (const Fault &fault : faults_) {
            // The count is what is left, not what was asked for at first.
            list.push_back({{"path", fault.path}, {"kind", fault.kind}, {"count", fault.count}});
        }
        return Answer::data(list);
    }
    if (path == "/_stand-in/requests") {
        if (method == "DELETE") {
            clearRequests();
            return Answer::data(true);
        }
        JsonValue list = JsonValue::array();
        for (const SeenRequest &seen : requests()) {
            list.push_back({{"method", seen.method}, {"path", seen.path}, {"authorization", seen.authorization}});
        }
        return Answer::data(list);
    }
    if (path == "/_stand-in/guest") {
        if (method == "POST") {
            try {
                // setGuestConfig takes mutex_ itself, so the lock for reading the result comes
                // only after it. A POST thus answers with the settings now in force.
                setGuestConfig(JsonValue::parse(request.body));
            } catch (const std::exception &error) {
                return Answer::message(400, error.what());
            }
        }
        std::lock_guard lock(mutex_);
        return Answer::data(guestConfigJson());
    }
    if (path == "/_stand-in/document") {
        if (method == "POST") {
            try {
                const JsonValue patch = JsonValue::parse(request.body);
                // Checked here because patchDocument goes through keys, and a list would give its
                // indexes as keys.
                if (!patch.is_object()) {
                    return Answer::message(400, "the document patch is a JSON object");
                }
                patchDocument(patch);
            } catch (const std::exception &error) {
                return Answer::message(400, error.what());
            }
        }
        return Answer::data(document());
    }
    return Answer::message(404, "Not found");
}

// Expects mutex_ held, and the pointer is good only while it stays held, because it points into
// accounts_. nullptr covers a missing header, an unknown session and a session whose account is
// gone.
StandInService::Account *StandInService::accountOf(const httplib::Request &request)
{
    const std::string authorization = request.get_header_value("Authorization");
    if (authorization.empty()) {
        return nullptr;
    }
    const auto session = sessions_.find(sessionDigest(authorization));
    if (session == sessions_.end()) {
        return nullptr;
    }
    const auto account = accounts_.find(session->second);
    return account == accounts_.end() ? nullptr : account->second.get();
}

// Points into plans_, which is filled once in the constructor. Id 0, an account without a plan,
// matches none.
const JsonValue *StandInService::planById(long long id) const
{
    for (const JsonValue &plan : plans_) {
        if (plan["id"].get<long long>() == id) {
            return &plan;
        }
    }
    return nullptr;
}

JsonValue StandInService::userInfoJson(const Account &account) const
{
    // Values without a field in Account are constants; the device limit of 3 is one of them and is
    // not the plan's. "last_login_at" is the time of this request.
    return {{"email", account.email}, {"transfer_enable", account.transferEnable}, {"device_limit", 3},
        {"last_login_at", nowSeconds()}, {"created_at", account.createdAt}, {"banned", 0}, {"balance", 0},
        {"commission_balance", 0}, {"plan_id", account.planId > 0 ? JsonValue(account.planId) : JsonValue()},
        {"expired_at", account.expiredAt ? JsonValue(*account.expiredAt) : JsonValue()}, {"discount", nullptr},
        {"commission_rate", nullptr}, {"telegram_id", nullptr}, {"uuid", account.uuid},
        {"avatar_url", "https://www.gravatar.com/avatar/" + account.uuid}};
}

// The plan goes in as its whole row, or as null. The address carries the account's token and no
// edge prefix. Takes no lock; api and subscribeUrl hold it.
JsonValue StandInService::subscribeJson(const Account &account) const
{
    JsonValue plan = nullptr;
    if (const JsonValue *found = planById(account.planId)) {
        plan = *found;
    }
    return {{"plan_id", account.planId > 0 ? JsonValue(account.planId) : JsonValue()},
        {"token", account.subscribeToken},
        {"expired_at", account.expiredAt ? JsonValue(*account.expiredAt) : JsonValue()}, {"u", account.u},
        {"d", account.d}, {"transfer_enable", account.transferEnable}, {"device_limit", 3}, {"email", account.email},
        {"uuid", account.uuid}, {"alive_ip", 0}, {"reset_day", nullptr}, {"plan", plan},
        {"subscribe_url", origin() + "/api/v1/client/subscribe?token=" + account.subscribeToken}};
}

// Marks the order as paid and gives the account what it bought. Called with mutex_ held and only
// for unpaid orders, as it does not check the status itself. The order counts as completed even if
// its account or plan is not found.
void StandInService::completeOrder(Order &order)
{
    order.status = 3;
    const auto account = accounts_.find(order.email);
    if (account == accounts_.end()) {
        return;
    }
    Account &owner = *account->second;
    const JsonValue *plan = planById(order.planId);
    if (plan == nullptr) {
        return;
    }
    // A traffic reset clears the counters only: plan, quota and expiry stay.
    if (order.period == "reset_price") {
        owner.u = 0;
        owner.d = 0;
        return;
    }
    owner.planId = order.planId;
    // From the plan's gigabytes to bytes: 500 becomes 536870912000. The used traffic is kept when
    // a plan is bought.
    owner.transferEnable = (*plan)["transfer_enable"].get<long long>() * kGigabyte;
    static const std::map<std::string, long long> days = {{"month_price", 30}, {"quarter_price", 90},
        {"half_year_price", 180}, {"year_price", 365}, {"two_year_price", 730}, {"three_year_price", 1095}};
    if (order.period == "onetime_price") {
        owner.expiredAt.reset();
    } else {
        // Adds to the later of now and the current expiry: "month_price" with 10 days left gives
        // 40, and after expiry 30 from now. Counting from an expiry in the past would lose paid
        // days.
        const long long from = std::max(nowSeconds(), owner.expiredAt.value_or(0));
        owner.expiredAt = from + days.at(order.period) * 24 * 3600;
    }
}

std::string StandInService::subscriptionProfile(const Account &account) const
{
    (void)account;
    // Named as subscriptions name their nodes: a flag emoji before the place,
    // and two notices posing as nodes (remaining traffic, expiry).
    return "mixed-port: 7890\n"
           "allow-lan: false\n"
           "mode: rule\n"
           "log-level: info\n"
           "proxies:\n"
           "  - {name: \"剩余流量：100 GB\", type: socks5, server: 127.0.0.1, port: 1090}\n"
           "  - {name: \"Expire: 2027-01-01\", type: socks5, server: 127.0.0.1, port: 1091}\n"
           "  - {name: \"\U0001F1EF\U0001F1F5 Tokyo 01\", type: socks5, server: 127.0.0.1, port: 1080, udp: true}\n"
           "  - {name: \"\U0001F1F8\U0001F1EC Singapore 01\", type: socks5, server: 127.0.0.1, port: 1081, udp: true}\n"
           "  - {name: \"\U0001F1FA\U0001F1F8 Los Angeles 01\", type: http, server: 127.0.0.1, port: 1082}\n"
           "  - {name: \"\U0001F1ED\U0001F1F0 HK-01\", type: socks5, server: 127.0.0.1, port: 1083, udp: true}\n"
           "proxy-groups:\n"
           "  - name: Proxy\n"
           "    type: select\n"
           "    proxies: [Auto, \"\U0001F1EF\U0001F1F5 Tokyo 01\", \"\U0001F1F8\U0001F1EC Singapore 01\",\n"
           "      \"\U0001F1FA\U0001F1F8 Los Angeles 01\", \"\U0001F1ED\U0001F1F0 HK-01\", \"剩余流量：100 GB\",\n"
           "      \"Expire: 2027-01-01\"]\n"
           "  - name: Auto\n"
           "    type: url-test\n"
           "    url: "
        + origin()
        + "/generate_204\n"
          "    interval: 300\n"
          "    proxies: [\"\U0001F1EF\U0001F1F5 Tokyo 01\", \"\U0001F1F8\U0001F1EC Singapore 01\",\n"
          "      \"\U0001F1FA\U0001F1F8 Los Angeles 01\", \"\U0001F1ED\U0001F1F0 HK-01\"]\n"
          "rules:\n"
          "  - DOMAIN-SUFFIX,local,DIRECT\n"
          "  - IP-CIDR,127.0.0.0/8,DIRECT,no-resolve\n"
          "  - MATCH,Proxy\n";
}

StandInService::Answer StandInService::api(
    const std::string &method, const std::string &path, const httplib::Request &request)
{
    // The subscription is fetched by the profile downloader, which is not the
    // service client and sends no client header.
    if (path == "/v1/client/subscribe") {
        // This branch has its own lock because it returns before the one further down.
        std::lock_guard lock(mutex_);
        const std::string token = request.get_param_value("token");
        for (const auto &[email, account] : accounts_) {
            // The empty token is ruled out first, so a request without the parameter cannot match
            // an account.
            if (!token.empty() && account->subscribeToken == token) {
                if (account->planId <= 0) {
                    return Answer::message(403, "No active plan");
                }
                Answer answer;
                answer.body = subscriptionProfile(*account);
                answer.contentType = "text/yaml; charset=utf-8";
                // For a seeded account with a plan this begins "upload=1610612736;
                // download=3221225472; total=107374182400". An account without an expiry gets
                // "expire=0".
                answer.headers.push_back({"subscription-userinfo",
                    "upload=" + std::to_string(account->u) + "; download=" + std::to_string(account->d)
                        + "; total=" + std::to_string(account->transferEnable)
                        + "; expire=" + std::to_string(account->expiredAt.value_or(0))});
                answer.headers.push_back({"Content-Disposition", "attachment; filename=\"Tovrin VPN.yaml\""});
                return answer;
            }
        }
        return Answer::message(403, "Unknown subscription token");
    }
    // Applies to everything below, public endpoints included, and comes before the body is read.
    if (request.get_header_value("X-Tovrin-Client") != options_.clientToken) {
        return Answer::message(400, "Unknown client");
    }
    JsonValue body = JsonValue::object();
    if (method == "POST") {
        // With exceptions turned off, malformed text gives a discarded value that is no object, so
        // it ends in the same 400 as a valid list or number.
        body = JsonValue::parse(request.body, nullptr, false);
        if (!body.is_object()) {
            return Answer::message(400, "The request body must be a JSON object");
        }
    }

    // Held until the answer is complete, so each endpoint sees and changes a consistent state.
    // Helpers called below must not lock mutex_ themselves.
    std::lock_guard lock(mutex_);
    if (method == "GET" && path == "/v1/guest/comm/config") {
        return Answer::data(guestConfigJson());
    }
    if (method == "GET" && path == "/v1/client/app/getVersion") {
        return Answer::data({{"macos_version", appVersion_}, {"macos_download_url", appDownloadUrl_}});
    }
    if (method == "POST" && path == "/v1/passport/auth/login") {
        const std::string email = trimmed(textField(body, "email"));
        const std::string password = textField(body, "password");
        if (email.empty() || password.empty()) {
            JsonValue errors = JsonValue::object();
            if (email.empty()) {
                errors["email"] = {"The email field is required."};
            }
            if (password.empty()) {
                errors["password"] = {"The password field is required."};
            }
            return Answer::json({{"message", "The given data was invalid."}, {"errors", errors}}, 422);
        }
        const auto account = accounts_.find(email);
        // An unknown address and a wrong password get the same answer.
        if (account == accounts_.end() || !passwordMatches(*account->second, password)) {
            return Answer::message(400, "Incorrect email or password");
        }
        // The client sends this text back unchanged as its Authorization header. Only its digest
        // is stored, so the text cannot be given out again; a further sign-in adds a session
        // beside the earlier ones.
        const std::string authData = "Bearer " + randomHex(24);
        sessions_[sessionDigest(authData)] = email;
        return Answer::data({{"token", account->second->subscribeToken}, {"is_admin", 0}, {"auth_data", authData}});
    }
    if (method == "POST" && path == "/v1/passport/auth/register") {
        const std::string email = trimmed(textField(body, "email"));
        const std::string password = textField(body, "password");
        if (email.find('@') == std::string::npos) {
            return Answer::json({{"message", "The given data was invalid."},
                                    {"errors", {{"email", {"The email must be a valid email address."}}}}},
                422);
        }
        // Counts bytes, not characters, and the password is not trimmed, so spaces at its ends
        // belong to it.
        if (password.size() < 8) {
            return Answer::json({{"message", "The given data was invalid."},
                                    {"errors", {{"password", {"The password must be at least 8 characters."}}}}},
                422);
        }
        if (accounts_.count(email) != 0) {
            return Answer::message(400, "Email already exists");
        }
        const JsonValue settings = guestConfigJson();
        // The comparison with 1 works for a setting patched as true as well, because
        // guestConfigJson turns booleans into 0 or 1.
        if (settings["is_email_verify"] == 1 && trimmed(textField(body, "email_code")) != options_.emailCode) {
            return Answer::message(400, "Incorrect email verification code");
        }
        if (settings["is_invite_force"] == 1 && !knownInviteCode(trimmed(textField(body, "invite_code")))) {
            return Answer::message(400, "Invalid invite code");
        }
        // A new account starts without plan, expiry and invite codes, so its profile download is
        // refused until an order completes.
        auto account = std::make_unique<Account>();
        account->email = email;
        setPassword(*account, password);
        account->subscribeToken = randomHex(16);
        account->uuid = randomHex(16);
        account->createdAt = nowSeconds();
        accounts_[email] = std::move(account);
        const std::string authData = "Bearer " + randomHex(24);
        sessions_[sessionDigest(authData)] = email;
        // Read back from the map, since the local pointer was moved from above.
        return Answer::data({{"token", accounts_[email]->subscribeToken}, {"is_admin", 0}, {"auth_data", authData}});
    }
    if (method == "POST" && path == "/v1/passport/comm/sendEmailVerify") {
        if (trimmed(textField(body, "email")).find('@') == std::string::npos) {
            return Answer::message(400, "Invalid email address");
        }
        // No mail goes out; the code that registration and password reset accept is
        // options_.emailCode.
        return Answer::data(true);
    }
    if (method == "POST" && path == "/v1/passport/auth/forget") {
        const auto account = accounts_.find(trimmed(textField(body, "email")));
        if (account == accounts_.end()) {
            return Answer::message(400, "This email is not registered");
        }
        // Needed here whatever "is_email_verify" says; that setting governs registration only.
        if (trimmed(textField(body, "email_code")) != options_.emailCode) {
            return Answer::message(400, "Incorrect email verification code");
        }
        setPassword(*account->second, textField(body, "password"));
        return Answer::data(true);
    }

    // The gate for signed-in requests: endpoints below may rely on a non-null account, those above
    // must do without one.
    if (path.rfind("/v1/user/", 0) != 0) {
        return Answer::message(404, "Not found");
    }
    Account *account = accountOf(request);
    if (account == nullptr) {
        return Answer::message(403, "Not signed in or the sign-in has expired");
    }
    if (method == "GET" && path == "/v1/user/info") {
        return Answer::data(userInfoJson(*account));
    }
    if (method == "GET" && path == "/v1/user/getSubscribe") {
        return Answer::data(subscribeJson(*account));
    }
    if (method == "GET" && path == "/v1/user/notice/fetch") {
        // Built with json and not data, because "total" stands beside "data".
        return Answer::json({{"data",
                                 JsonValue::array({{{"id", 2}, {"title", "Maintenance"},
                                                       {"content", "<p>Tokyo 01 restarts on Sunday at 03:00.</p>"},
                                                       {"img_url", nullptr}, {"created_at", 1760000000}},
                                     {{"id", 1}, {"title", "Welcome"}, {"content", "Thanks for choosing Tovrin."},
                                         {"img_url", nullptr}, {"created_at", 1750000000}}})},
            {"total", 2}});
    }
    if (method == "GET" && path == "/v1/user/plan/fetch") {
        return Answer::data(plans_);
    }
    if (method == "GET" && path == "/v1/user/order/getPaymentMethod") {
        JsonValue list = JsonValue::array();
        for (const PaymentMethodRow &row : paymentMethods) {
            list.push_back({{"id", row.id}, {"name", row.name}, {"payment", row.payment}, {"icon", nullptr},
                {"handling_fee_fixed", row.fixed ? JsonValue(*row.fixed) : JsonValue()},
                {"handling_fee_percent", row.percent ? JsonValue(*row.percent) : JsonValue()}});
        }
        return Answer::data(list);
    }
    if (method == "GET" && path == "/v1/user/order/fetch") {
        JsonValue list = JsonValue::array();
        // Newest first, since orders are appended.
        for (auto it = orders_.rbegin(); it != orders_.rend(); ++it) {
            if (it->email != account->email) {
                continue;
            }
            const JsonValue *plan = planById(it->planId);
            list.push_back({{"id", it->id}, {"plan_id", it->planId}, {"trade_no", it->tradeNo}, {"period", it->period},
                {"status", it->status}, {"total_amount", it->totalAmount},
                {"handling_amount", it->handlingAmount ? JsonValue(*it->handlingAmount) : JsonValue()},
                {"created_at", it->createdAt}, {"plan", plan ? *plan : JsonValue()}});
        }
        return Answer::data(list);
    }
    if (method == "GET" && path == "/v1/user/order/check") {
        const std::string tradeNo = request.get_param_value("trade_no");
        for (const Order &order : orders_) {
            if (order.tradeNo == tradeNo && order.email == account->email) {
                // The bare status number, so a client can ask repeatedly until it turns from 0 to
                // 3.
                return Answer::data(order.status);
            }
        }
        return Answer::message(400, "Order does not exist");
    }
    if (method == "POST" && path == "/v1/user/order/save") {
        const JsonValue *plan = planById(intField(body, "plan_id"));
        const std::string period = textField(body, "period");
        if (plan == nullptr) {
            return Answer::message(400, "Subscription plan does not exist");
        }
        // Refuses a period whose price is null or not listed: "quarter_price" of plan 2 is null,
        // and plan 3 lists only "onetime_price".
        if (!plan->contains(period) || !(*plan)[period].is_number()) {
            return Answer::message(400, "This payment period cannot be purchased, please choose another period");
        }
        long long total = (*plan)[period].get<long long>();
        const std::string coupon = trimmed(textField(body, "coupon_code"));
        if (coupon == "WELCOME15") {
            // Takes off 15 percent, with + 50 rounding the discount to the nearest unit: 1500
            // gives (22500 + 50) / 100 = 225, so 1275 remains.
            total -= (total * 15 + 50) / 100;
        } else if (coupon == "MINUS5") {
            // Takes off 500 but does not go below 0: the "reset_price" of plan 1 is 500 and
            // becomes 0, which checkout completes without payment.
            total = std::max(0LL, total - 500);
        } else if (!coupon.empty()) {
            return Answer::message(400, "Invalid coupon");
        }
        Order order;
        order.email = account->email;
        order.id = static_cast<long long>(orders_.size()) + 1;
        // Adding to 100000 keeps the ending at six digits for the first 899999 orders: a counter
        // of 0 gives 100001.
        order.tradeNo = "20261214" + std::to_string(100000 + ++nextTradeNo_);
        order.planId = (*plan)["id"].get<long long>();
        order.period = period;
        order.totalAmount = total;
        order.createdAt = nowSeconds();
        orders_.push_back(order);
        return Answer::data(order.tradeNo);
    }
    // Checkout and cancel share the search for the caller's own order and the test that it is
    // unpaid, so a cancelled order cannot be paid nor a completed one cancelled.
    if (method == "POST" && (path == "/v1/user/order/checkout" || path == "/v1/user/order/cancel")) {
        const std::string tradeNo = textField(body, "trade_no");
        for (Order &order : orders_) {
            if (order.tradeNo != tradeNo || order.email != account->email) {
                continue;
            }
            if (order.status != 0) {
                return Answer::message(400, "Order status has changed, please refresh");
            }
            if (path == "/v1/user/order/cancel") {
                order.status = 2;
                return Answer::data(true);
            }
            // Nothing to pay: the order completes at once, the payment method is not looked at,
            // and type -1 tells the client that it is done.
            if (order.totalAmount == 0) {
                completeOrder(order);
                return Answer::json({{"type", -1}, {"data", true}});
            }
            // Hides the HTTP method of the same name from here to the end of the block.
            const long long method = intField(body, "method");
            const PaymentMethodRow *row = paymentMethodById(method);
            if (row == nullptr) {
                return Answer::message(400, "Payment method is not available");
            }
            // As the service does: the fee on the order's total, rounded
            // half away from zero, kept beside the total.
            order.handlingAmount = handlingFee(*row, order.totalAmount);
            // Type 1 carries an address to open, and fetching it completes the order in route. The
            // order stays unpaid until then, so checkout may be repeated with another method,
            // whose fee replaces this one.
            if (method == 1) {
                return Answer::json({{"type", 1}, {"data", origin() + "/pay/" + order.tradeNo}});
            }
            // Type 0 carries text to act on. Nothing follows a transfer here, so the order stays
            // unpaid unless its "/pay/" address is fetched.
            if (method == 2) {
                return Answer::json({{"type", 0},
                    {"data", "Tovrin Stand-in Bank, account 0000 1111 2222, reference " + order.tradeNo}});
            }
            return Answer::message(400, "Payment method is not available");
        }
        return Answer::message(400, "Order does not exist or has been paid");
    }
    if (method == "POST" && path == "/v1/user/coupon/check") {
        // The codes and values must agree with the arithmetic in order/save: type 2 is a
        // percentage, type 1 an amount in the unit of the prices.
        const std::string code = trimmed(textField(body, "code"));
        if (code == "WELCOME15") {
            return Answer::data({{"id", 1}, {"name", "Welcome 15%"}, {"code", code}, {"type", 2}, {"value", 15}});
        }
        if (code == "MINUS5") {
            return Answer::data({{"id", 2}, {"name", "5 off"}, {"code", code}, {"type", 1}, {"value", 500}});
        }
        return Answer::message(400, "Invalid coupon");
    }
    if (method == "GET" && path == "/v1/user/invite/fetch") {
        JsonValue codes = JsonValue::array();
        for (const JsonValue &code : account->inviteCodes) {
            codes.push_back(code);
        }
        return Answer::data({{"codes", codes}, {"stat", {2, 3000, 500, 20, 2500}}});
    }
    // A GET that changes state: it appends a code, numbered by its place in the list, and handle
    // saves it afterwards. The answer does not contain the code; the client fetches the list for
    // it.
    if (method == "GET" && path == "/v1/user/invite/save") {
        account->inviteCodes.push_back({{"id", static_cast<long long>(account->inviteCodes.size()) + 1},
            {"code", "TOVRIN" + randomHex(3)}, {"pv", 0}, {"created_at", nowSeconds()}});
        return Answer::data(true);
    }
    return Answer::message(404, "Not found");
}

void StandInService::setGuestConfig(const JsonValue &patch)
{
    if (!patch.is_object()) {
        throw std::invalid_argument("the registration settings are a JSON object");
    }
    // All names are checked before one is stored, so a patch with an unknown name leaves the
    // settings untouched. Values are not checked.
    for (const auto &[key, value] : patch.items()) {
        if (key != "is_email_verify" && key != "is_invite_force" && key != "email_whitelist_suffix"
            && key != "tos_url") {
            throw std::invalid_argument("unknown registration setting: " + key);
        }
    }
    std::lock_guard lock(mutex_);
    for (const auto &[key, value] : patch.items()) {
        guestPatch_[key] = value;
    }
}

// Returns the bare codes, or an empty list for an unknown email. It locks for itself, so it is not
// for use inside api.
std::vector<std::string> StandInService::inviteCodesOf(const std::string &email) const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> codes;
    const auto account = accounts_.find(email);
    if (account != accounts_.end()) {
        for (const JsonValue &code : account->second->inviteCodes) {
            codes.push_back(code.value("code", std::string()));
        }
    }
    return codes;
}

// Called with the mutex held.
JsonValue StandInService::guestConfigJson() const
{
    // Built from the defaults on each call, with the patch laid over them; guestPatch_ holds only
    // what was changed.
    JsonValue settings = {{"tos_url", origin() + "/tos"}, {"is_email_verify", 0}, {"is_invite_force", 0},
        {"email_whitelist_suffix", 0}, {"is_recaptcha", 0}, {"recaptcha_site_key", nullptr},
        {"app_description", "Tovrin stand-in service"}, {"app_url", origin()}, {"logo", nullptr}};
    for (const auto &[key, value] : guestPatch_.items()) {
        // The service sends its switches as 0 or 1.
        settings[key] = value.is_boolean() ? JsonValue(value.get<bool>() ? 1 : 0) : value;
    }
    return settings;
}

// Called with the mutex held.
bool StandInService::knownInviteCode(const std::string &code) const
{
    // A stored row without a "code" reads as empty below, so an empty code has to be refused
    // before the comparison.
    if (code.empty()) {
        return false;
    }
    for (const auto &[email, account] : accounts_) {
        for (const JsonValue &item : account->inviteCodes) {
            if (item.value("code", std::string()) == code) {
                return true;
            }
        }
    }
    return false;
}

} // namespace tovrin::standin
