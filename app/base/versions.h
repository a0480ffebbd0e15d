#pragma once

#include <QString>

#include <stdexcept>

namespace tovrin {

/// Text that is not in the expected number or version format.
class FormatError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

/// Compares "major.minor.patch+build" versions piece by piece (a missing
/// minor, patch or build counts as 0); -1, 0 or 1. Throws FormatError when a
/// piece is not an integer.
[[nodiscard]] int compareVersions(const QString &a, const QString &b);

} // namespace tovrin
