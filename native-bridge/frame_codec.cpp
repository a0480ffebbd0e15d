#include "frame_codec.h"

#include <utility>

namespace tovrin::framing {

std::string header(std::uint32_t size)
{
    std::string out(kHeaderSize, '\0');
    out[0] = static_cast<char>((size >> 24) & 0xff);
    out[1] = static_cast<char>((size >> 16) & 0xff);
    out[2] = static_cast<char>((size >> 8) & 0xff);
    out[3] = static_cast<char>(size & 0xff);
    return out;
}

std::string encode(std::string_view payload)
{
    std::string out = header(static_cast<std::uint32_t>(payload.size()));
    out.append(payload);
    return out;
}

FrameReader::FrameReader(std::size_t maxFrame)
    : maxFrame_(maxFrame)
{
}

bool FrameReader::feed(const char *data, std::size_t size)
{
    if (error_) {
        return false;
    }
    buffer_.append(data, size);
    std::size_t offset = 0;
    while (true) {
        if (!expected_) {
            if (buffer_.size() - offset < kHeaderSize) {
                break;
            }
            const auto *p = reinterpret_cast<const unsigned char *>(buffer_.data() + offset);
            const std::uint32_t length = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16)
                | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
            if (length > maxFrame_) {
                error_ = "frame of " + std::to_string(length) + " bytes exceeds the limit of "
                    + std::to_string(maxFrame_) + " bytes";
                buffer_.clear();
                return false;
            }
            expected_ = length;
            offset += kHeaderSize;
        }
        if (buffer_.size() - offset < *expected_) {
            break;
        }
        frames_.emplace_back(buffer_, offset, *expected_);
        offset += *expected_;
        expected_.reset();
    }
    buffer_.erase(0, offset);
    return true;
}

std::string FrameReader::takeFrame()
{
    std::string frame = std::move(frames_.front());
    frames_.pop_front();
    return frame;
}

} // namespace tovrin::framing
