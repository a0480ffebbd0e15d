#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace tovrin::standin {

/// A file that does not open with the given identity, or is not an age file.
class AgeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Opens an age file (armoured or binary) for one X25519 identity
/// ("AGE-SECRET-KEY-1..."): the recipient stanza's file key, the header MAC
/// and every payload chunk are checked. Throws AgeError.
[[nodiscard]] QByteArray ageDecrypt(const QByteArray &file, const QString &identity);

} // namespace tovrin::standin
