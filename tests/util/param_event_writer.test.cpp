/*
 * Checks that write_param_event turns each kind of ParamEvent into one CLAP event. Each event has
 * the core header fields set. Value events also get the wildcard target fields and the value, read
 * back through RecordingOutput.
 */
#include "shell/util/param_event_writer.h"

#include "recording_output.h"

#include <gtest/gtest.h>

using namespace nivora::shell;
using nivora::shell::testing::RecordingOutput;

TEST(WriteParamEvent, GestureAndValueEventsCarryTheCoreFields) {
    struct Case {
        ParamEvent event;
        std::uint32_t size;
        std::uint16_t type;
    };
    // 20 and 56 are the byte sizes of the CLAP gesture and value event structs, the latter with
    // 8-byte pointers and alignment.
    const Case cases[] = {
        {ParamEvent::gesture_begin(8), 20, CLAP_EVENT_PARAM_GESTURE_BEGIN},
        {ParamEvent::gesture_end(9), 20, CLAP_EVENT_PARAM_GESTURE_END},
        {ParamEvent::value_change(13294, -6.5), 56, CLAP_EVENT_PARAM_VALUE},
    };
    for (const auto& c : cases) {
        RecordingOutput out;
        write_param_event(out.list(), c.event);
        ASSERT_EQ(out.offered().size(), 1u);
        const auto& e = out.offered()[0];
        EXPECT_EQ(e.header.size, c.size);
        EXPECT_EQ(e.header.type, c.type);
        EXPECT_EQ(e.header.time, 0u);
        EXPECT_EQ(e.header.space_id, CLAP_CORE_EVENT_SPACE_ID);
        EXPECT_EQ(e.header.flags, 0u);
        EXPECT_EQ(e.param_id, c.event.param_id);
        if (c.type == CLAP_EVENT_PARAM_VALUE) {
            EXPECT_EQ(e.cookie, nullptr);
            // -1 on note, port, channel and key is the CLAP wildcard, so the value is not tied to
            // a particular note.
            EXPECT_EQ(e.note_id, -1);
            EXPECT_EQ(e.port_index, -1);
            EXPECT_EQ(e.channel, -1);
            EXPECT_EQ(e.key, -1);
            EXPECT_EQ(e.value, -6.5);
        }
    }
}
