#pragma once

#include <memory>
#include <stdexcept>

namespace tovrin {

/// Thrown into a task whose action left the container while it waited.
class ActionGoneError : public std::logic_error {
public:
    ActionGoneError()
        : std::logic_error("the action left the container while its task ran")
    {
    }
};

/// @brief Tells a running action task whether its action is still in the
/// container. A task that awaited a download or the database resumes later;
/// the action (and the container) may have gone meanwhile, and then the task
/// must not touch it.
class ActionAlive {
public:
    ActionAlive() = default;
    ActionAlive(const ActionAlive &) = delete;
    ActionAlive &operator=(const ActionAlive &) = delete;
    ~ActionAlive() { *flag_ = false; }

    /// A copy for the task to keep.
    [[nodiscard]] std::shared_ptr<const bool> flag() const { return flag_; }

    /// Throws ActionGoneError when the action has gone.
    static void require(const std::shared_ptr<const bool> &flag)
    {
        if (!*flag) {
            throw ActionGoneError();
        }
    }

private:
    std::shared_ptr<bool> flag_ = std::make_shared<bool>(true);
};

} // namespace tovrin
