#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace tovrin {

/// @brief An error that knows its own short text for log lines.
/// compactError() uses it instead of the full text; the HTTP failure type
/// implements it with "<type>(<kind>[, HTTP <status>])".
class CompactDescribedError {
public:
    virtual ~CompactDescribedError() = default;
    [[nodiscard]] virtual QString compactText() const = 0;
};

/// @brief The application's one log sink: no levels, no time stamps, no file.
///
/// log() masks the secrets of URLs in the text (maskedSecretText), prefixes
/// "[APP] " and queues it for a writer thread, so it never waits for the
/// output. Lines from one thread keep their order; lines from
/// many threads are written in the order they were queued.
class CommonPrint {
public:
    using Sink = std::function<void(const QString &line)>;

    /// The one instance, made on first use.
    static CommonPrint &instance();

    void log(const QString &text);

    /// Replaces where queued lines go (standard error by default). Tests
    /// capture with this; passing an empty sink restores standard error.
    /// Waits until everything queued before the call has been written.
    void setSink(Sink sink);

    /// Blocks until every line queued so far has reached the sink.
    void flush();

    CommonPrint(const CommonPrint &) = delete;
    CommonPrint &operator=(const CommonPrint &) = delete;

private:
    CommonPrint();
    ~CommonPrint();
    struct Impl;
    Impl *impl_;
};

/// The global `commonPrint`.
inline CommonPrint &commonPrint = CommonPrint::instance();

/// The plain text form of an error: what() for exceptions.
[[nodiscard]] QString errorText(const std::exception &error);
[[nodiscard]] QString errorText(const std::exception_ptr &error);

/// The short text of an error for log lines: an error that describes itself
/// compactly gives that text, anything else its plain text.
[[nodiscard]] QString compactError(const std::exception &error);
[[nodiscard]] QString compactError(const std::exception_ptr &error);

} // namespace tovrin
