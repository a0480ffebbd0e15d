/*
 * Builds length-prefixed frames and cuts them back out of a byte stream that may break at any
 * point. FrameReader::feed alternates between gathering a header and filling a payload, with
 * expected_ telling which, and queues finished frames in arrival order for takeFrame. An oversized
 * length stops the reader for good, but frames finished before it can still be taken.
 */
#include "frame_codec.h"

#include <algorithm>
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

// The length field has 32 bits, so the payload must be smaller than 4 GiB.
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
    // Each byte is copied once, into the frame it belongs to: a frame of
    // megabytes that arrives in many pieces is neither regrown nor cut out
    // of a shared buffer.
    while (true) {
        if (!expected_) {
            if (size == 0) {
                break;
            }
            // With 3 header bytes held and 10 arriving, this takes 1 and leaves 9 for the payload.
            const std::size_t take = std::min(kHeaderSize - header_.size(), size);
            header_.append(data, take);
            data += take;
            size -= take;
            if (header_.size() < kHeaderSize) {
                break;
            }
            const auto *p = reinterpret_cast<const unsigned char *>(header_.data());
            const std::uint32_t length = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16)
                | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
            header_.clear();
            // Checked before the reserve below, so an oversized length never causes an allocation.
            if (length > maxFrame_) {
                error_ = "frame of " + std::to_string(length) + " bytes exceeds the limit of "
                    + std::to_string(maxFrame_) + " bytes";
                return false;
            }
            expected_ = length;
            current_.clear();
            current_.reserve(length);
        }
        const std::size_t take = std::min<std::size_t>(*expected_ - current_.size(), size);
        current_.append(data, take);
        data += take;
        size -= take;
        // A length of 0 passes at once, even with no input left, and queues an empty frame.
        if (current_.size() < *expected_) {
            break;
        }
        frames_.push_back(std::exchange(current_, std::string()));
        expected_.reset();
    }
    return true;
}

// Call only while hasFrame() is true; front() on an empty deque is undefined.
std::string FrameReader::takeFrame()
{
    std::string frame = std::move(frames_.front());
    frames_.pop_front();
    return frame;
}

} // namespace tovrin::framing
