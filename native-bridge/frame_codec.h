#pragma once

// The socket framing shared by the bridge library and the stand-in core: a
// 4-byte big-endian length, then that many bytes. Plain C++ with no Qt, so
// both sides link the same code.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin::framing {

inline constexpr std::size_t kHeaderSize = 4;

/// The 4-byte header of a frame of `size` bytes.
[[nodiscard]] std::string header(std::uint32_t size);

/// Header and payload in one buffer.
[[nodiscard]] std::string encode(std::string_view payload);

/// @brief Cuts a byte stream into frames. Feed it what the socket gives; take
/// whole frames out. A length over the limit is an error that ends the
/// stream, reported once by feed().
class FrameReader {
public:
    explicit FrameReader(std::size_t maxFrame);

    /// Appends bytes; false (with error()) when a header announces a frame
    /// over the limit. Nothing more is read after that.
    bool feed(const char *data, std::size_t size);
    [[nodiscard]] bool hasFrame() const { return !frames_.empty(); }
    [[nodiscard]] std::string takeFrame();
    [[nodiscard]] const std::optional<std::string> &error() const { return error_; }
    /// Bytes of a frame that has begun but not ended.
    [[nodiscard]] bool midFrame() const { return !header_.empty() || expected_.has_value(); }

private:
    std::size_t maxFrame_;
    /// The header read so far, while it is incomplete.
    std::string header_;
    /// The frame being read, once its header announced its length.
    std::string current_;
    std::optional<std::uint32_t> expected_;
    std::deque<std::string> frames_;
    std::optional<std::string> error_;
};

} // namespace tovrin::framing
