#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tovrin {

/// @brief The state of an asynchronous notifier: loading, data or error.
///
/// Loading again and failing keep the last loaded value, so a screen can go on
/// showing it while a reload runs or after the reload failed.
template <typename T> class AsyncValue {
public:
    enum class Status { loading, data, error };

    AsyncValue() = default;

    [[nodiscard]] static AsyncValue loading(std::optional<T> previous = std::nullopt)
    {
        return AsyncValue(Status::loading, std::move(previous), nullptr);
    }
    [[nodiscard]] static AsyncValue data(T value) { return AsyncValue(Status::data, std::move(value), nullptr); }
    [[nodiscard]] static AsyncValue error(std::exception_ptr error, std::optional<T> previous = std::nullopt)
    {
        return AsyncValue(Status::error, std::move(previous), std::move(error));
    }

    [[nodiscard]] Status status() const { return status_; }
    [[nodiscard]] bool isLoading() const { return status_ == Status::loading; }
    [[nodiscard]] bool hasError() const { return status_ == Status::error; }
    /// True when there is a value: loaded now, or kept from before.
    [[nodiscard]] bool hasValue() const { return value_.has_value(); }
    [[nodiscard]] const std::optional<T> &value() const { return value_; }
    [[nodiscard]] std::exception_ptr errorPointer() const { return error_; }

    /// The value; rethrows the error when failed, and throws std::logic_error
    /// while loading for the first time.
    [[nodiscard]] const T &requireValue() const
    {
        if (status_ == Status::error) {
            std::rethrow_exception(error_);
        }
        if (!value_) {
            throw std::logic_error("the value is still loading");
        }
        return *value_;
    }

    /// Errors compare by identity: the same failure is not a change.
    bool operator==(const AsyncValue &) const = default;

private:
    AsyncValue(Status status, std::optional<T> value, std::exception_ptr error)
        : status_(status)
        , value_(std::move(value))
        , error_(std::move(error))
    {
    }

    Status status_ = Status::loading;
    std::optional<T> value_;
    std::exception_ptr error_;
};

} // namespace tovrin
