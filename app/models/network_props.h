#pragma once

#include "base/json.h"

#include <QString>
#include <QStringList>

namespace tovrin {

/// @brief The user name and password that the local proxy demands of its
/// clients. The password is a secret: text forms mask it, and the stored
/// settings text never carries it.
struct AuthenticationProps {
    bool enable = false;
    QString username;
    QString password;

    bool operator==(const AuthenticationProps &) const = default;
    [[nodiscard]] std::size_t hash() const;
    /// Every field, the password masked.
    [[nodiscard]] QString toString() const;

    [[nodiscard]] Json toJson() const;
    /// Null gives the default; throws on a value it rejects.
    [[nodiscard]] static AuthenticationProps fromJson(const Json &json);

    /// "<user>:<password>" while authentication is on with a user name, else
    /// nothing. The password may be empty.
    [[nodiscard]] QStringList credentials() const;
};

/// The bypass list the system proxy starts with.
[[nodiscard]] const QStringList &defaultBypassDomain();

/// @brief The network section of the settings document: the system proxy and
/// its bypass list, the private-route bypass, the system DNS switches and the
/// inbound authentication.
struct NetworkProps {
    bool systemProxy = true;
    QStringList bypassDomain = defaultBypassDomain();
    bool bypassPrivateRoute = true;
    bool autoSetSystemDns = true;
    bool appendSystemDns = false;
    AuthenticationProps authentication;

    bool operator==(const NetworkProps &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;

    /// Every key in declaration order; never the older "routeMode".
    [[nodiscard]] Json toJson() const;
    /// Null gives the default; throws on a value it rejects. The older
    /// "routeMode" is the document reader's business and ignored here.
    [[nodiscard]] static NetworkProps fromJson(const Json &json);
};

} // namespace tovrin
