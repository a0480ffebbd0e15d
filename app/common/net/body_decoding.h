#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tovrin {

/// Inflating stops here; a bigger body is taken as not compressed.
inline constexpr qsizetype kMaxInflatedSize = 64 * 1024 * 1024;

/// The bytes inflated when they start with a gzip or zlib header and inflate
/// cleanly; otherwise (no header, corrupt data, or more than maxSize once
/// inflated) the bytes unchanged. Some servers send compressed bodies without
/// saying so. Throws std::bad_alloc only when memory runs out.
[[nodiscard]] QByteArray decompressUnlabeled(const QByteArray &bytes, qsizetype maxSize = kMaxInflatedSize);

/// The file name of a Content-Disposition header value: "filename*"
/// (RFC 5987, charset not looked at) before "filename". No value without a
/// header or without either parameter. Throws std::invalid_argument for a
/// malformed header or a bad percent escape in "filename*".
[[nodiscard]] std::optional<QString> getFileNameForDisposition(const std::optional<QString> &header);

} // namespace tovrin
