/*
 * Tests the byte-stream layer of the state code: memory and length-limited readers, the
 * host-stream reader and writer, and the sized-value helpers read_bytes, read_name, read_u64 and
 * write_sized. TestStreams plays the host side; its step field sets how many bytes each host call
 * moves, its calls field counts those calls, and fail_after makes a host call fail.
 */
#include "framework/state/byte_stream.h"

#include "framework/state/clap_stream.h"
#include "state_test_support.h"

#include <gtest/gtest.h>

using namespace nivora::state;
using state_test::TestStreams;

TEST(ByteStream, HugeLengthsFailAtTheEndOfInputWithoutReserving) {
    const Bytes few(100, 0xAB);
    // Each length is more than the 100 bytes on hand, and 101 is just one more. A read that
    // reserved space for 2^60 bytes before reading could not succeed, so these reads must end with
    // the end-of-input error.
    for (const std::uint64_t length :
         {std::uint64_t{1} << 60, ~std::uint64_t{0}, std::uint64_t{101}}) {
        MemoryReader reader(few);
        auto bytes = read_bytes(reader, length);
        ASSERT_FALSE(bytes.ok());
        EXPECT_EQ(bytes.error(), end_of_input_error);
    }
}

TEST(ByteStream, LimitedReaderEndsAtItsLimitAndRefusesATruncatedInner) {
    const Bytes data = {1, 2, 3, 4, 5};
    MemoryReader inner(data);
    // The limit ends the stream after 3 bytes and leaves the inner reader's last 2 bytes unread.
    LimitedReader limited(inner, 3);
    auto all = read_to_end(limited);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(*all, (Bytes{1, 2, 3}));
    EXPECT_EQ(inner.remaining(), 2u);

    MemoryReader short_inner(data);
    // A limit of 8 over 5 real bytes is an error, not a short read.
    LimitedReader longer(short_inner, 8);
    auto truncated = read_to_end(longer);
    ASSERT_FALSE(truncated.ok());
    EXPECT_EQ(truncated.error(), end_of_input_error);
}

TEST(ClapStream, LoopsOverHostsThatMoveOneBytePerCall) {
    TestStreams streams;
    ClapStreamWriter writer(streams.out);
    ASSERT_TRUE(write_u64(writer, 0x0102030405060708u).ok());
    ASSERT_TRUE(write_sized(writer, std::string_view("Fields")).ok());
    // Eight bytes of u64, an 8-byte length and six bytes of "Fields" make 22 bytes. At one byte
    // per host call, that is 22 calls, so every write must loop until all its bytes have gone.
    EXPECT_EQ(streams.calls, 8 + 8 + 6);
    EXPECT_EQ(streams.data.size(), 22u);

    ClapStreamReader reader(streams.in);
    EXPECT_EQ(*read_u64(reader), 0x0102030405060708u);
    EXPECT_EQ(*read_name(reader), "Fields");
    EXPECT_EQ(*read_to_end(reader), Bytes{});
}

TEST(ClapStream, HostErrorsAndStalledWritesFail) {
    TestStreams failing;
    failing.data = Bytes(16, 0);
    failing.fail_after = 4;
    ClapStreamReader reader(failing.in);
    EXPECT_EQ(read_u64(reader).error(), "Host stream read failed");

    TestStreams full;
    full.fail_after = 3;
    ClapStreamWriter writer(full.out);
    EXPECT_EQ(write_u64(writer, 7).error(), "Host stream write failed");

    TestStreams stalled;
    // A step of 0 means the host accepts nothing. The writer gives up after that single call
    // instead of looping forever.
    stalled.step = 0;
    ClapStreamWriter stalled_writer(stalled.out);
    EXPECT_EQ(write_u64(stalled_writer, 7).error(), "Host stream accepted no bytes");
    EXPECT_EQ(stalled.calls, 1);
}

TEST(ByteStream, NamesMustBeUtf8) {
    Bytes blob;
    state_test::put_u64(blob, 2);
    // A length of 2 followed by two bytes that are not valid UTF-8; the error names the offset of
    // the first bad byte.
    state_test::put_text(blob, "\xC3\x28");
    MemoryReader reader(blob);
    auto name = read_name(reader);
    ASSERT_FALSE(name.ok());
    EXPECT_EQ(name.error(), "Invalid UTF-8 in name at byte 0");
}
