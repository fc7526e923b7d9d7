#include "shell/fields/field_store.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace nivora::shell;
namespace param_id = nivora::product::param_id;

namespace {

std::vector<std::uint32_t> to_vector(const ParamIdList& list) {
    return {list.begin(), list.end()};
}

const std::vector<std::uint32_t> table_order{0, 13294, 7, 8, 9, 1, 2, 3, 4, 6, 5};

struct Fields : ::testing::Test {
    FieldStorePair pair = FieldStore::create_pair();
    FieldStore& main = pair.main;
    FieldStore& audio = pair.audio;

    void clear_changed_marks() {
        ParamIdList ignored;
        main.take_changed_ids(ignored);
        ignored.clear();
        audio.take_changed_ids(ignored);
    }
};

} // namespace

TEST_F(Fields, StartAtDefaultsWithEveryChangedMarkSetOnBothEnds) {
    const auto values = main.base_values();
    ASSERT_EQ(values.size(), table_order.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i].id, table_order[i]);
        EXPECT_EQ(values[i].value, nivora::product::param_spec_at(i)->default_value);
        EXPECT_EQ(audio.ends()[i].base(), values[i].value);
        EXPECT_EQ(audio.ends()[i].modulation(), 0.0);
    }
    EXPECT_EQ(main.field(param_id::tone).effective(), 0.8f);

    for (FieldStore* store : {&main, &audio}) {
        ParamIdList ids;
        store->take_changed_ids(ids);
        EXPECT_EQ(to_vector(ids), table_order);
        ids.clear();
        store->take_changed_ids(ids);
        EXPECT_TRUE(ids.empty());
    }
    EXPECT_TRUE(audio.poll_all().empty());
}

TEST_F(Fields, BaseIsClampedPublishedAndPickedUpByThePeer) {
    clear_changed_marks();
    FieldEnd& mix = main.field(param_id::mix);
    EXPECT_TRUE(mix.set_base(1.7));
    EXPECT_EQ(mix.base(), 1.0);
    EXPECT_TRUE(mix.take_changed());

    FieldEnd& audio_mix = audio.field(param_id::mix);
    EXPECT_TRUE(audio_mix.poll_peer());
    EXPECT_EQ(audio_mix.base(), 1.0);
    EXPECT_EQ(audio_mix.effective(), 1.0f);
    EXPECT_TRUE(audio_mix.take_changed());
    EXPECT_FALSE(audio_mix.poll_peer());
}

TEST_F(Fields, EqualValueChangesAndPublishesNothing) {
    FieldEnd& width = main.field(param_id::width);
    FieldEnd& audio_width = audio.field(param_id::width);
    ASSERT_TRUE(width.set_base(0.3));
    ASSERT_TRUE(audio_width.poll_peer());
    clear_changed_marks();
    // Move the audio end away on its own, so that a second publication would show up there.
    ASSERT_TRUE(audio_width.set_base(0.6));

    EXPECT_FALSE(width.set_base(0.3));
    EXPECT_FALSE(width.set_base(0.25 + 0.05)); // clamps and compares equal
    EXPECT_FALSE(width.take_changed());
    EXPECT_FALSE(audio_width.poll_peer());
    EXPECT_EQ(audio_width.base(), 0.6);
}

TEST_F(Fields, SeveralChangesBeforeAPollDeliverOnlyTheLast) {
    FieldEnd& decay = main.field(param_id::decay);
    decay.set_base(0.1);
    decay.set_base(-0.2);
    decay.set_base(-0.7);
    FieldEnd& audio_decay = audio.field(param_id::decay);
    EXPECT_TRUE(audio_decay.poll_peer());
    EXPECT_EQ(audio_decay.base(), -0.7);
    EXPECT_FALSE(audio_decay.poll_peer());
}

TEST_F(Fields, ModulationIsNotClampedButEffectiveIs) {
    FieldEnd& audio_mix = audio.field(param_id::mix);
    ASSERT_TRUE(audio_mix.set_base(0.9));
    EXPECT_TRUE(audio_mix.set_modulation(0.3));
    EXPECT_FALSE(audio_mix.set_modulation(0.3));
    EXPECT_EQ(audio_mix.base(), 0.9);
    EXPECT_EQ(audio_mix.modulation(), 0.3);
    EXPECT_EQ(audio_mix.effective(), 1.0f);

    FieldEnd& mix = main.field(param_id::mix);
    EXPECT_TRUE(mix.poll_peer());
    EXPECT_EQ(mix.base(), 0.9);
    EXPECT_EQ(mix.modulation(), 0.3);
    EXPECT_EQ(mix.effective(), 1.0f);

    FieldEnd& gain = audio.field(param_id::wet_gain);
    gain.set_base(-20.0);
    gain.set_modulation(-1e308);
    EXPECT_EQ(gain.effective(), -24.0f);
    gain.set_modulation(2.5);
    EXPECT_EQ(gain.effective(), -17.5f);
}

// Non-finite values would reach get_value, saved state and the editor: they are refused.
TEST_F(Fields, NonFiniteValuesAreIgnored) {
    clear_changed_marks();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    FieldEnd& rate = main.field(param_id::rate);
    for (const double bad : {nan, inf, -inf}) {
        EXPECT_FALSE(rate.set_base(bad)) << bad;
        EXPECT_FALSE(rate.set_modulation(bad)) << bad;
    }
    EXPECT_EQ(rate.base(), 5.0);
    EXPECT_EQ(rate.modulation(), 0.0);
    EXPECT_EQ(rate.effective(), 5.0f);
    EXPECT_FALSE(rate.take_changed());
    EXPECT_TRUE(audio.poll_all().empty());
}

// -0.0 equals 0.0 but saves, hashes and reads as another value: no end ever holds it.
TEST_F(Fields, NegativeZeroIsStoredAndPublishedAsZero) {
    FieldEnd& decay = main.field(param_id::decay);
    FieldEnd& audio_decay = audio.field(param_id::decay);
    ASSERT_TRUE(decay.set_base(0.5));
    ASSERT_TRUE(decay.set_modulation(0.25));
    ASSERT_TRUE(audio_decay.poll_peer());

    EXPECT_TRUE(decay.set_base(-0.0));
    EXPECT_FALSE(std::signbit(decay.base()));
    EXPECT_TRUE(decay.set_modulation(-0.0));
    EXPECT_FALSE(std::signbit(decay.modulation()));
    ASSERT_TRUE(audio_decay.poll_peer());
    EXPECT_FALSE(std::signbit(audio_decay.base()));
    EXPECT_FALSE(std::signbit(audio_decay.modulation()));
}

// Both threads change Mix before either has seen the other's change. The audio end applies the
// two in its own order (an active flush takes the host's event first, process the editor's
// value first); afterwards both ends hold the value it applied last.
TEST(FieldStoreBothSides, ChangesOnBothEndsSettleOnTheValueTheAudioEndAppliedLast) {
    // M: the main end sets 0.2, A: the audio end sets 0.7, m / a: that end polls.
    struct Case {
        const char* steps;
        double settled;
    };
    const Case cases[] = {
        {"MAam", 0.2}, // active flush: host event, then the editor's value
        {"MAma", 0.2}, // the same, the main thread polling in between
        {"AMma", 0.2}, // the same, the main thread polling first
        {"MaAm", 0.7}, // process: the editor's value, then the host event
        {"AmMa", 0.2}, // the editor changes after it was shown the host's value
        {"AaMm", 0.2}, // the editor changes after the host's value was applied
    };
    for (const Case& c : cases) {
        auto pair = FieldStore::create_pair();
        FieldEnd& main_mix = pair.main.field(param_id::mix);
        FieldEnd& audio_mix = pair.audio.field(param_id::mix);
        for (const char* step = c.steps; *step != '\0'; ++step) {
            switch (*step) {
            case 'M':
                main_mix.set_base(0.2);
                break;
            case 'A':
                audio_mix.set_base(0.7);
                break;
            case 'm':
                (void)pair.main.poll_all();
                break;
            case 'a':
                (void)pair.audio.poll_all();
                break;
            }
        }
        // Any number of further polls changes nothing.
        for (int i = 0; i < 2; ++i) {
            (void)pair.audio.poll_all();
            (void)pair.main.poll_all();
        }
        EXPECT_EQ(main_mix.base(), c.settled) << c.steps;
        EXPECT_EQ(audio_mix.base(), c.settled) << c.steps;
    }
}

TEST_F(Fields, HostChangesComeBackToTheMainThreadInTableOrder) {
    clear_changed_marks();
    audio.field(param_id::shimmer).set_base(0.4);
    audio.field(param_id::decay).set_base(0.5);
    audio.field(param_id::mix).set_modulation(0.1);
    audio.field(param_id::low_cut).set_base(0.0); // equal to the default: nothing travels

    EXPECT_EQ(to_vector(main.poll_all()), (std::vector<std::uint32_t>{0, 4, 5}));
    EXPECT_TRUE(main.poll_all().empty());
    ParamIdList ids;
    main.take_changed_ids(ids);
    EXPECT_EQ(to_vector(ids), (std::vector<std::uint32_t>{0, 4, 5}));
    EXPECT_EQ(main.base_values()[10].value, 0.4);
}

TEST_F(Fields, TakeChangedIdsLeavesMarksSetWhenTheListIsFull) {
    ParamIdList ids;
    for (std::uint32_t id = 100; id < 108; ++id)
        ids.push_back(id);
    main.take_changed_ids(ids);
    EXPECT_TRUE(ids.full());
    EXPECT_FALSE(ids.push_back(1));
    ids.clear();
    main.take_changed_ids(ids);
    EXPECT_EQ(to_vector(ids), (std::vector<std::uint32_t>{8, 9, 1, 2, 3, 4, 6, 5}));
}

TEST_F(Fields, LookupByIdKnownUnknownAndMustSucceed) {
    EXPECT_EQ(main.field_by_id(13294)->id(), 13294u);
    EXPECT_EQ(main.field_by_id(13294)->min_value(), -24.0);
    EXPECT_EQ(main.field_by_id(10), nullptr);
    EXPECT_EQ(static_cast<const FieldStore&>(audio).field_by_id(4294967295u), nullptr);
    try {
        main.field(10);
        FAIL() << "expected an exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Unknown property id: 10");
    }
}

TEST(FieldStoreMove, EndsKeepTheirValuesAcrossAMoveToAnotherOwner) {
    auto pair = FieldStore::create_pair();
    FieldStore moved = std::move(pair.audio); // activate
    pair.main.field(param_id::mix).set_base(0.25);
    EXPECT_EQ(to_vector(moved.poll_all()), (std::vector<std::uint32_t>{0}));
    moved.field(param_id::rate).set_base(50.0);
    pair.audio = std::move(moved); // deactivate
    EXPECT_EQ(pair.audio.field(param_id::mix).base(), 0.25);
    EXPECT_EQ(to_vector(pair.main.poll_all()), (std::vector<std::uint32_t>{3}));
}

// The reader skips its ends while nothing new was published; racing with a writer, it must
// still end on the writer's last values of every field.
TEST(FieldStoreThreads, TheReaderEndsOnTheWritersLastValues) {
    auto pair = FieldStore::create_pair();
    constexpr int last = 20000;
    std::atomic<bool> done{false};
    // Mix climbs from its default 0.5 to 1, so the reader must never see it fall.
    std::thread writer([&] {
        for (int i = 1; i <= last; ++i) {
            pair.main.field(param_id::mix).set_base(0.5 + 0.5 * i / last);
            pair.main.field(param_id::rate).set_base(1.0 + i % 50);
        }
        done.store(true, std::memory_order_release);
    });
    double previous_mix = 0.5;
    bool fell = false;
    for (bool finished = false; !finished;) {
        finished = done.load(std::memory_order_acquire);
        (void)pair.audio.poll_all();
        const double mix = pair.audio.field(param_id::mix).base();
        fell = fell || mix < previous_mix;
        previous_mix = mix;
    }
    writer.join();
    EXPECT_FALSE(fell);
    EXPECT_EQ(pair.audio.field(param_id::mix).base(), 1.0);
    EXPECT_EQ(pair.audio.field(param_id::rate).base(), 1.0 + last % 50);
}
