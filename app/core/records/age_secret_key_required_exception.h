#pragma once

#include <exception>

namespace tovrin {

/// @brief A profile file is age-encrypted and no secret key was given.
/// Callers catch it by type, ask the user for the key and try again.
class AgeSecretKeyRequiredException : public std::exception {
public:
    [[nodiscard]] const char *what() const noexcept override { return "AgeSecretKeyRequiredException"; }
};

} // namespace tovrin
