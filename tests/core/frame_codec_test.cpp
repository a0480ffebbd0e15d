/*
 * Checks the frame format, a four-byte big-endian length followed by that many bytes, and the
 * reader that rebuilds frames from a byte stream. The stream goes in through feed() in pieces of
 * any size, and whole frames come out through hasFrame() and takeFrame().
 */
#include "frame_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tovrin::framing;

namespace {

TEST(FrameCodecTest, HeaderIsBigEndianLength)
{
    EXPECT_EQ(header(0), std::string("\0\0\0\0", 4));
    EXPECT_EQ(header(0x01020304), std::string("\x01\x02\x03\x04", 4));
    EXPECT_EQ(encode("ab"), std::string("\0\0\0\2ab", 6));
}

TEST(FrameCodecTest, FramesSurviveAnySplitOfTheStream)
{
    const std::string stream = encode("") + encode("one") + encode(std::string(70000, 'x')) + encode("end");
    // Chunks of 1 and 3 bytes cut through the header, 4 ends right after it, 5 runs one byte into
    // the next frame, and 1 << 20 holds the whole stream.
    for (std::size_t chunk : {1u, 3u, 4u, 5u, 4096u, 1u << 20}) {
        FrameReader reader(1u << 20);
        std::vector<std::string> frames;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            ASSERT_TRUE(reader.feed(stream.data() + at, std::min(chunk, stream.size() - at)));
            while (reader.hasFrame()) {
                frames.push_back(reader.takeFrame());
            }
        }
        ASSERT_EQ(frames.size(), 4u) << chunk;
        EXPECT_EQ(frames[0], "");
        EXPECT_EQ(frames[1], "one");
        EXPECT_EQ(frames[2], std::string(70000, 'x'));
        EXPECT_EQ(frames[3], "end");
        EXPECT_FALSE(reader.midFrame());
    }
}

TEST(FrameCodecTest, AnOversizedLengthEndsTheStream)
{
    FrameReader reader(10);
    const std::string stream = encode("ok") + header(11) + "more";
    // The frame completed before the bad length can still be taken, but the error is final: later
    // bytes are refused too.
    EXPECT_FALSE(reader.feed(stream.data(), stream.size()));
    ASSERT_TRUE(reader.hasFrame());
    EXPECT_EQ(reader.takeFrame(), "ok");
    EXPECT_EQ(reader.error(), std::string("frame of 11 bytes exceeds the limit of 10 bytes"));
    EXPECT_FALSE(reader.feed("x", 1));
}

TEST(FrameCodecTest, APartialFrameIsMidFrame)
{
    FrameReader reader(100);
    const std::string stream = encode("abcdef");
    ASSERT_TRUE(reader.feed(stream.data(), 6));
    EXPECT_TRUE(reader.midFrame());
    EXPECT_FALSE(reader.hasFrame());
}

} // namespace
