/*
 * Tests the binary undo-history format and its loading. Blobs are built by hand from little-endian
 * u64 counts and lengths, written with BytesWriter and read back through MemoryReader. The tests
 * check the exact bytes of a one-parameter step, a round trip of a history with both field kinds
 * and named snapshots, and rejection of bad kind bytes, invalid names and oversized counts. The
 * last test checks how UndoStateDomain hands a decoded history to a MemoryUndoHistory hook.
 */
#include "framework/state/undo_payload.h"

#include "framework/state/undo_state_domain.h"
#include "state_test_support.h"

#include <gtest/gtest.h>

using namespace nivora::state;
using nivora::Result;
using nivora::Unit;
using state_test::put_u64;

namespace {

UndoPayload sample_history() {
    UndoPayload payload;
    payload.head = 1;
    // First step: no domain snapshots, and plain double values for parameter ids 0 and 13294.
    payload.steps.push_back({{}, {{0, 0.5}, {13294, -6.0}}});
    // Second step: two named snapshots, one of them empty, plus a JSON field value, so both field
    // kinds appear.
    payload.steps.push_back(
        {{{"PresetMeta", Bytes{1, 2, 3}}, {"__vesk_plugin_preset_baseline", Bytes{}}},
         {{7, 0.25}, {40, nlohmann::json::parse(R"({"a":[1e-6,true]})")}}});
    return payload;
}

Result<UndoPayload> decode(const Bytes& bytes) {
    MemoryReader reader(bytes);
    return read_undo_payload(reader);
}

} // namespace

TEST(UndoPayload, ExactLayoutOfOneParameterStep) {
    UndoPayload payload{0, {{{}, {{3, 1.0}}}}};
    BytesWriter writer;
    ASSERT_TRUE(write_undo_payload(writer, payload).ok());
    Bytes expected;
    put_u64(expected, 0);                                            // head
    put_u64(expected, 1);                                            // steps
    put_u64(expected, 0);                                            // domain snapshots
    put_u64(expected, 1);                                            // fields
    expected.insert(expected.end(), {3, 0, 0, 0, 0});                // id 3, kind 0
    // The IEEE-754 bits 0x3FF0000000000000, stored low byte first.
    expected.insert(expected.end(), {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}); // 1.0
    EXPECT_EQ(writer.bytes(), expected);
}

TEST(UndoPayload, RoundTripsBothFieldKindsAndSnapshots) {
    BytesWriter writer;
    ASSERT_TRUE(write_undo_payload(writer, sample_history()).ok());
    auto decoded = decode(writer.bytes());
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(*decoded, sample_history());
}

TEST(UndoPayload, RejectsBadKindsNamesAndTruncation) {
    Bytes bad_kind;
    put_u64(bad_kind, 0);
    put_u64(bad_kind, 1);
    put_u64(bad_kind, 0);
    put_u64(bad_kind, 1);
    // Parameter id 1, followed by kind byte 2, which the reader rejects.
    bad_kind.insert(bad_kind.end(), {1, 0, 0, 0, 2});
    EXPECT_EQ(decode(bad_kind).error(), "Invalid field type encountered");

    Bytes bad_name;
    put_u64(bad_name, 0);
    put_u64(bad_name, 1);
    put_u64(bad_name, 1);
    put_u64(bad_name, 1);
    // A one-byte name, 0xFF, which can never begin a UTF-8 sequence, so the error points at byte 0
    // of the name.
    bad_name.push_back(0xFF);
    EXPECT_EQ(decode(bad_name).error(), "Invalid UTF-8 in name at byte 0");

    // Counts and lengths far beyond the input fail at its end, without reserving for them.
    const std::uint64_t huge = std::uint64_t{1} << 60;
    // Cases 1 to 4 put the huge value in the step count, the snapshot count, the name length and
    // the u64 after the name. Each case must end in the end-of-input error, not an allocation
    // failure.
    for (int position = 1; position < 5; ++position) {
        Bytes claims;
        put_u64(claims, 0);
        put_u64(claims, position == 1 ? huge : 1);
        put_u64(claims, position == 2 ? huge : 1);
        put_u64(claims, position == 3 ? huge : 1); // the first snapshot's name length
        claims.push_back('x');
        put_u64(claims, position == 4 ? huge : 0);
        EXPECT_EQ(decode(claims).error(), end_of_input_error) << position;
    }
}

TEST(UndoStateDomain, LoadsWithTheHeadOnAStepAndRefusesAnEmptyHistory) {
    state_test::MemoryUndoHistory history;
    UndoStateDomain domain(history);
    auto watcher = domain.add_watcher();

    UndoPayload stored = sample_history();
    stored.head = 9;
    BytesWriter writer;
    ASSERT_TRUE(write_undo_payload(writer, stored).ok());
    MemoryReader reader(writer.bytes());
    ASSERT_TRUE(domain.load(reader).ok());
    // Head 9 lies past the two steps, so it lands on 1, the last step.
    EXPECT_EQ(history.history.head, 1u);
    EXPECT_EQ(history.history.steps, stored.steps);
    EXPECT_EQ(watcher->bits(), change_bits::all);

    Bytes empty;
    put_u64(empty, 0);
    put_u64(empty, 0);
    MemoryReader empty_reader(empty);
    // A blob with head 0 and zero steps is refused. The hook is not replaced again, so replaced
    // stays 1.
    EXPECT_EQ(domain.load(empty_reader).error(), "Deserialized states are empty");
    EXPECT_EQ(history.replaced, 1);
}
