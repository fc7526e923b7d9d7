/*
 * Tests the editor protocol's message encoding and the frame assembler that splits a byte stream
 * back into messages. Each message test encodes a value, strips the frame prefix with body_of, and
 * hands the body to a MessageReader. The reader's type() is read first, then decode for that
 * message type, which returns an empty result when the body does not fit the type. The assembler
 * tests feed whole encoded frames in chunks and collect the bodies that next() hands out.
 */
#include "framework/ipc/message_codec.h"

#include "platform/linux/editor_protocol.h"

#include <gtest/gtest.h>

namespace {

using namespace nivora;
namespace protocol = platform::editor_protocol;

// Drops the 4-byte length prefix that encode puts before each body, leaving the type followed by
// the fields that MessageReader reads.
std::string body_of(const std::string& frame) {
    return frame.substr(4);
}

TEST(MessageCodec, EveryFieldKindSurvivesTheRoundTrip) {
    protocol::CreateView create;
    // Each bit pattern of a 64-bit value has to survive, so high and low bits are both set.
    create.parent = 0x1234567890abcdefULL;
    create.x = -7;
    create.y = 2'000'000'000;
    // Above the signed 32-bit maximum, so an unsigned field that passed through a signed type
    // would come back wrong.
    create.width = 4'000'000'000u;
    create.height = 0;
    // The length is given explicitly because the constructor would otherwise stop at the embedded
    // NUL: 3 + 1 + 10 + 4 = 18 bytes.
    create.html = std::string("<p>\0nul inside</p>", 18);
    // An empty entry between non-empty ones checks that an empty text still takes its place in the
    // list, and 'é' checks multi-byte UTF-8.
    create.init_scripts = {"a", "", "const x = 'é';"};
    create.custom_protocol = "spectrum";
    create.data_folder = "/tmp/with space";
    const std::string body = body_of(protocol::encode(create));
    ipc::MessageReader reader(body);
    ASSERT_EQ(reader.type(), static_cast<std::uint16_t>(protocol::Type::create_view));
    auto decoded = protocol::decode<protocol::CreateView>(reader);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->parent, create.parent);
    EXPECT_EQ(decoded->x, create.x);
    EXPECT_EQ(decoded->y, create.y);
    EXPECT_EQ(decoded->width, create.width);
    EXPECT_EQ(decoded->html, create.html);
    EXPECT_EQ(decoded->init_scripts, create.init_scripts);
    EXPECT_EQ(decoded->data_folder, create.data_folder);

    const std::string zoom_body = body_of(protocol::encode(protocol::MoveCursorForZoom{0.1}));
    ipc::MessageReader zoom_reader(zoom_body);
    auto zoom = protocol::decode<protocol::MoveCursorForZoom>(zoom_reader);
    ASSERT_TRUE(zoom);
    // Exact equality holds only if a double travels bit for bit, not through rounded text. Both
    // 0.1 and 1/3 have no short decimal form.
    EXPECT_EQ(zoom->ratio, 0.1);

    const std::string scale_body =
        body_of(protocol::encode(protocol::SetRasterizationScale{1.0 / 3.0}));
    ipc::MessageReader scale_reader(scale_body);
    ASSERT_EQ(scale_reader.type(),
              static_cast<std::uint16_t>(protocol::Type::set_rasterization_scale));
    auto scale = protocol::decode<protocol::SetRasterizationScale>(scale_reader);
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale->scale, 1.0 / 3.0);
}

TEST(MessageCodec, NestedMenusRoundTripAndRunawayNestingIsRefused) {
    platform::MenuItem sub{"Folder", "", true, {{"Deep", "id:deep", false, {}}}};
    protocol::ShowMenu menu{7, 1.5, 2.5, {{"Top", "id:top", true, {}}, sub}};
    const std::string body = body_of(protocol::encode(menu));
    ipc::MessageReader reader(body);
    auto decoded = protocol::decode<protocol::ShowMenu>(reader);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->items.size(), 2u);
    EXPECT_EQ(decoded->items[1].children[0].id, "id:deep");
    EXPECT_FALSE(decoded->items[1].children[0].enabled);

    platform::MenuItem deep{"leaf", "x", true, {}};
    // Twelve wrapping levels on top of the leaf make a tree deeper than decode accepts, so it must
    // fail instead of recursing without bound.
    for (int i = 0; i < 12; ++i)
        deep = platform::MenuItem{"level", "", true, {deep}};
    const std::string deep_body = body_of(protocol::encode(protocol::ShowMenu{1, 0, 0, {deep}}));
    ipc::MessageReader too_deep(deep_body);
    EXPECT_FALSE(protocol::decode<protocol::ShowMenu>(too_deep));
}

TEST(MessageCodec, ShortLongAndLyingMessagesAreMalformed) {
    const std::string body =
        body_of(protocol::encode(protocol::ForwardKey{true, 65, "KeyA", 0, false, true}));
    // Each cut from 2 bytes up keeps the 2-byte type whole and ends the body in the middle of, or
    // just after, some field. Every such cut must fail to decode.
    for (std::size_t cut = 2; cut < body.size(); ++cut) {
        const std::string shorter = body.substr(0, cut);
        ipc::MessageReader reader(shorter);
        EXPECT_FALSE(protocol::decode<protocol::ForwardKey>(reader)) << "cut at " << cut;
    }
    // One trailing byte too many is also refused: decode insists that the fields use up the body
    // exactly.
    const std::string longer_body = body + "x";
    ipc::MessageReader longer(longer_body);
    EXPECT_FALSE(protocol::decode<protocol::ForwardKey>(longer));

    // A text whose count claims more bytes than the message has.
    std::string lying = body_of(protocol::encode(protocol::EvaluateScript{"abc"}));
    // Offset 2 is the first byte after the type, which here is part of the text's byte count.
    lying[2] = '\x7f';
    ipc::MessageReader reader(lying);
    EXPECT_FALSE(protocol::decode<protocol::EvaluateScript>(reader));

    // A flag that is neither 0 nor 1.
    std::string flag = body_of(protocol::encode(protocol::SetVisible{true}));
    // Offset 2 is the flag itself, right after the type.
    flag[2] = '\x02';
    ipc::MessageReader flag_reader(flag);
    EXPECT_FALSE(protocol::decode<protocol::SetVisible>(flag_reader));
}

TEST(FrameAssembler, FramesSplitAnywhereComeOutWholeAndInOrder) {
    const std::string stream = protocol::encode(protocol::Ping{1}) +
                               protocol::encode(protocol::EvaluateScript{std::string(70000, 'x')}) +
                               protocol::encode(protocol::Ping{2});
    // A step of 1 splits even the length prefix. 4096 splits the 70000-byte body across many
    // appends. 200000 is longer than the whole stream, so it arrives in one append.
    for (std::size_t step : {1u, 3u, 4096u, 200000u}) {
        ipc::FrameAssembler assembler;
        std::vector<std::string> bodies;
        std::string body;
        bool oversized = false;
        for (std::size_t at = 0; at < stream.size(); at += step) {
            assembler.append(std::string_view(stream).substr(at, step));
            // next is drained after each append because one chunk can complete several frames.
            while (assembler.next(body, oversized))
                bodies.push_back(body);
            ASSERT_FALSE(oversized);
        }
        ASSERT_EQ(bodies.size(), 3u) << "step " << step;
        EXPECT_EQ(ipc::MessageReader(bodies[1]).type(),
                  static_cast<std::uint16_t>(protocol::Type::evaluate_script));
        ipc::MessageReader last(bodies[2]);
        EXPECT_EQ(protocol::decode<protocol::Ping>(last)->sequence, 2u);
    }
}

TEST(FrameAssembler, ALengthAboveTheLimitIsRefused) {
    ipc::FrameAssembler assembler;
    // An all-ones length prefix followed by a partial body. next() must report oversized at once
    // rather than wait for more bytes.
    assembler.append(std::string("\xff\xff\xff\xff\x01\x00", 6));
    std::string body;
    bool oversized = false;
    EXPECT_FALSE(assembler.next(body, oversized));
    EXPECT_TRUE(oversized);
}

} // namespace
