/*
 * Checks the undo history's step list and the binary undo delta format. The history test builds
 * steps from (id, value) pairs. It then checks lookups by position, what undo and redo return, how
 * a new push drops the redo steps, and how the head moves. The delta test encodes one record pair
 * and checks its size and version bytes. It decodes the blob back, then feeds five broken blobs
 * that must all fail.
 */
#include "shell/undo/undo_history.h"

#include "shell/undo/undo_delta.h"

#include <gtest/gtest.h>

using namespace nivora::shell;
using nivora::state::Bytes;

namespace {

// Builds a step holding only double-valued fields, in the order given; the tests compare whole
// records, so that order is part of what they check.
UndoStepRecord fields(std::vector<std::pair<std::uint32_t, double>> values) {
    UndoStepRecord step;
    for (auto [id, value] : values)
        step.fields.push_back({id, value});
    return step;
}

// Returns -1 for a missing field, so a null lookup fails the equality checks instead of
// dereferencing null.
double value_of(const FieldSnapshot* field) {
    return field ? std::get<double>(field->value) : -1.0;
}

} // namespace

TEST(UndoHistory, ValuesAtAPositionComeFromTheNewestStepHoldingTheKey) {
    UndoHistory history;
    history.initialise(fields({{0, 0.5}, {3, 5.0}}));
    history.push(fields({{3, 10.0}}));
    history.push(fields({{0, 0.25}}));
    // Step 2 holds only key 0, so key 3 comes from step 1 (10.0); key 0 at position 1 falls back
    // to step 0 (0.5).
    EXPECT_EQ(value_of(history.field_at(2, 3)), 10.0);
    EXPECT_EQ(value_of(history.field_at(2, 0)), 0.25);
    EXPECT_EQ(value_of(history.field_at(1, 0)), 0.5);
    EXPECT_EQ(history.field_at(2, 7), nullptr);
    EXPECT_EQ(history.domain_at(2, "__vesk_plugin_preset_baseline"), nullptr);

    // Undo hands out the older values of the head step's keys only.
    auto undone = history.undo();
    // With head at 2, the head step holds only key 0, so the undo record carries step 0's 0.5 for
    // key 0 and nothing for key 3.
    ASSERT_TRUE(undone);
    EXPECT_EQ(*undone, fields({{0, 0.5}}));
    EXPECT_EQ(history.head(), 1u);
    auto redone = history.redo();
    ASSERT_TRUE(redone);
    EXPECT_EQ(*redone, fields({{0, 0.25}}));
    // The head is back on the newest step, so there is nothing left to redo.
    EXPECT_FALSE(history.redo());

    // A new step after an undo drops the steps that could have been redone.
    history.undo();
    history.undo();
    history.push(fields({{3, 1.0}}));
    // Two undos left the head at 0; the push drops steps 1 and 2, leaving step 0 and the new step.
    EXPECT_EQ(history.steps().size(), 2u);
    EXPECT_FALSE(history.can_redo());
    EXPECT_FALSE(history.move_head(true));
    EXPECT_TRUE(history.move_head(false));
    EXPECT_FALSE(history.move_head(false));
    EXPECT_EQ(history.head(), 0u);
}

TEST(UndoDelta, RoundTripsAndRejectsAnythingElse) {
    UndoDelta delta;
    delta.undo.domains.push_back({"__vesk_plugin_preset_baseline", Bytes{'{', '}'}});
    delta.redo.domains.push_back({"__vesk_plugin_preset_baseline", Bytes{'[', ']'}});
    delta.redo.fields.push_back({7, nlohmann::json{{"a", 1}}});
    const Bytes bytes = encode_undo_delta(delta);
    // 29 is the length of the domain name, 2 each two-byte payload and 7 the compact JSON text
    // {"a":1}; the first four bytes are the version.
    ASSERT_EQ(bytes.size(), 4u + 8 + 8 + 29 + 8 + 2 + 8 + 8 + 8 + 29 + 8 + 2 + 8 + 4 + 1 + 8 + 7);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{1, 0, 0, 0}));
    auto decoded = decode_undo_delta(bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->undo, delta.undo);
    EXPECT_EQ(decoded->redo, delta.redo);

    Bytes version_two = bytes;
    version_two[0] = 2;
    Bytes trailing = bytes;
    trailing.push_back(0);
    // Empty input, a three-byte stub shorter than the version field, an unknown version, one extra
    // byte and one byte short must each be rejected.
    const Bytes cases[] = {Bytes{}, Bytes{1, 0, 0}, version_two, trailing,
                           Bytes(bytes.begin(), bytes.end() - 1)};
    for (const Bytes& bad : cases)
        EXPECT_FALSE(decode_undo_delta(bad)) << bad.size();
}
