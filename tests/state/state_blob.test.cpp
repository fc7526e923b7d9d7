/*
 * Tests the full state blob of one instance. Domains gathers the Fields, PresetMeta and Undo
 * domains in one StateDomains registry. A blob is a u64 version that must be 0, then records each
 * made of a u64 name length, the name, a u64 payload length and the payload, then a zero name
 * length as terminator; blob_of builds one. The cases cover which blobs load, each error message,
 * what stays applied when a load fails, the preset-only save and load, and round trips through
 * memory and host streams that move one byte per call.
 */
#include "framework/state/state_blob.h"

#include "framework/log/logger.h"
#include "framework/state/clap_stream.h"
#include "framework/state/preset_meta.h"
#include "framework/state/undo_state_domain.h"
#include "shell/state/fields_domain.h"
#include "state_test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace nivora::state;
using nivora::Result;
using nivora::Unit;
using nivora::shell::FieldsDomain;
using nivora::shell::FieldStore;
using nivora::shell::FieldStorePair;
using state_test::put_record;
using state_test::put_text;
using state_test::put_u64;

namespace {

constexpr const char* default_fields_json =
    R"({"parameters":{"0":0.5,"13294":0.0,"7":1.0,"8":0.0,"9":1.0,"1":0.5,)"
    R"("2":0.800000011920929,"3":5.0,"4":0.0,"6":1.0,"5":0.0},"properties":{}})";

// The domains of one instance, as the host state sees them.
struct Domains {
    // Members are built in declaration order, so stores must come before fields and history before
    // undo, because each is constructed from the one before it.
    FieldStorePair stores = FieldStore::create_pair();
    FieldsDomain fields{stores.main};
    PresetMetaDomain meta{"PresetMeta", PresetMeta{}, true};
    state_test::MemoryUndoHistory history;
    UndoStateDomain undo{history};
    StateDomains all;

    Domains() {
        all.add(fields);
        all.add(meta);
        all.add(undo);
    }
    double base(std::uint32_t id) { return stores.main.field(id).base(); }

    // Reads the whole blob through a memory reader into every registered domain.
    Result<Unit> load(const Bytes& blob) {
        MemoryReader reader(blob);
        return load_state(all, reader);
    }
    // With preset_only the save holds the Fields record alone, as the exact layout test shows. A
    // failed save is reported as a test failure, but its bytes are still returned.
    Bytes save(bool preset_only = false) {
        BytesWriter writer;
        auto saved = save_state(all, writer, preset_only);
        EXPECT_TRUE(saved.ok()) << saved.error();
        return writer.take();
    }
};

Bytes blob_of(const std::vector<std::pair<std::string, std::string>>& records) {
    Bytes blob;
    put_u64(blob, 0);
    for (const auto& [name, payload] : records)
        put_record(blob, name, payload);
    put_u64(blob, 0);
    return blob;
}

// Sends every log record at trace level into `records` as "target: message". The destructor goes
// back to "warn" with no sink, so it must run before another test sets up logging.
class CapturedLog {
  public:
    CapturedLog() {
        nivora::log::configure_for_tests(
            "trace", [this](nivora::log::Level, std::string_view target, std::string_view message) {
                records.push_back(std::string(target) + ": " + std::string(message));
            });
    }
    ~CapturedLog() { nivora::log::configure_for_tests("warn", {}); }
    std::vector<std::string> records;
};

} // namespace

TEST(StateBlob, LoadOutcomesTable) {
    const std::uint64_t huge = std::uint64_t{1} << 60;
    Bytes version_one;
    put_u64(version_one, 1);
    put_u64(version_one, 0);
    Bytes huge_name;
    put_u64(huge_name, 0);
    put_u64(huge_name, huge);
    put_text(huge_name, "Fields");
    Bytes huge_payload;
    put_u64(huge_payload, 0);
    put_u64(huge_payload, 6);
    put_text(huge_payload, "Fields");
    put_u64(huge_payload, huge);
    put_text(huge_payload, R"({"parameters":{},"properties":{}})");
    Bytes trailing = blob_of({});
    put_text(trailing, "anything after the terminator");

    struct Case {
        const char* what;
        Bytes blob;
        const char* error; // null: loads
    };
    const Case cases[] = {
        {"version and terminator", Bytes(16, 0), nullptr},
        {"bytes after the terminator", trailing, nullptr},
        {"empty stream", {}, "Unexpected end of state data"},
        {"shorter than the version", Bytes(7, 0), "Unexpected end of state data"},
        {"no terminator", Bytes(8, 0), "Unexpected end of state data"},
        {"version 1", version_one, "Unsupported state version: must be 0"},
        {"unknown empty domain", blob_of({{"Foo", ""}}), nullptr},
        {"unknown non-empty domain", blob_of({{"Foo", "x"}}),
         "Domain payload not fully consumed by loader"},
        {"name of 2^60 bytes", huge_name, "Unexpected end of state data"},
        {"payload of 2^60 bytes", huge_payload, "Unexpected end of state data"},
        {"empty undo history", blob_of({{"Undo", std::string(16, '\0')}}),
         "Deserialized states are empty"},
    };
    for (const auto& c : cases) {
        Domains domains;
        auto loaded = domains.load(c.blob);
        if (c.error == nullptr) {
            EXPECT_TRUE(loaded.ok()) << c.what << ": " << loaded.error();
        } else {
            ASSERT_FALSE(loaded.ok()) << c.what;
            EXPECT_EQ(loaded.error(), c.error) << c.what;
        }
        // No case carries a Fields record, and the meta and undo payloads never load, so every
        // domain must still be at its start after the case, whether it loaded or failed.
        EXPECT_EQ(domains.save(true), blob_of({{"Fields", default_fields_json}})) << c.what;
        EXPECT_EQ(domains.meta.get(), PresetMeta{}) << c.what;
        EXPECT_EQ(domains.history.replaced, 0) << c.what;
    }
}

TEST(StateBlob, UnknownDomainIsLoggedAsAWarning) {
    CapturedLog log;
    Domains domains;
    ASSERT_TRUE(domains.load(blob_of({{"Foo", ""}})).ok());
    // An unknown domain is logged under the state module's target as a warning, and the load still
    // succeeds.
    EXPECT_EQ(log.records, std::vector<std::string>{
                               "vesk_plugin::framework::state: Unknown domain Foo encountered"});
}

TEST(StateBlob, FieldsPayloadsApplyWhatTheyNameClampedAndKeepTheRest) {
    Domains domains;
    const auto loaded = domains.load(blob_of(
        {{"Fields",
          R"({"parameters":{"3":12.5,"0":7.0,"13294":-100,"99":1.0,"2":null},"properties":{"4":1}})"}}));
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(domains.base(3), 12.5);
    EXPECT_EQ(domains.base(0), 1.0);                       // clamped to Mix's range
    EXPECT_EQ(domains.base(13294), -24.0);                 // clamped to Wet Gain's range
    EXPECT_EQ(domains.base(2), static_cast<double>(0.8f)); // null keeps the value
    EXPECT_EQ(domains.base(7), 1.0);                       // absent keeps the value

    Domains array_form;
    // The array form loads as well; the empty properties object changes nothing.
    ASSERT_TRUE(array_form.load(blob_of({{"Fields", R"([{"6":0.25},{}])"}})).ok());
    EXPECT_EQ(array_form.base(6), 0.25);

    Domains broken;
    // The payload's JSON is cut short, so nothing from it is applied and field 1 keeps its default
    // of 0.5.
    const auto failed = broken.load(blob_of({{"Fields", R"({"parameters":{"1":0.1})"}}));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(broken.base(1), 0.5);
}

TEST(StateBlob, PresetOnlyLayoutIsExact) {
    Domains domains;
    // The meta is set, but a preset-only save leaves it out.
    domains.meta.set(PresetMeta{"Hall.nvr", "Hall", true});
    // Eight zero bytes are version 0, followed by the Fields record and the zero terminator.
    Bytes expected(8, 0);
    put_u64(expected, 6);
    put_text(expected, "Fields");
    put_u64(expected, std::string_view(default_fields_json).size());
    put_text(expected, default_fields_json);
    put_u64(expected, 0);
    EXPECT_EQ(domains.save(true), expected);
}

TEST(StateBlob, SaveLoadRoundTripIsByteIdentical) {
    Domains source;
    source.stores.main.field(3).set_base(12.5);
    source.stores.main.field(13294).set_base(-3.3);
    source.meta.set(PresetMeta{std::string("Sub\\Hall \xFF.nvr"), "Hall", true});
    // The history includes a saved PresetMeta payload, so the undo domain stores other domains'
    // bytes as well.
    source.history.history = {1, {{{}, {{3, 5.0}}}, {{{"PresetMeta", Bytes{7}}}, {{3, 12.5}}}}};
    const Bytes saved = source.save();

    Domains target;
    auto meta_watcher = target.meta.add_watcher();
    auto undo_watcher = target.undo.add_watcher();
    ASSERT_TRUE(target.load(saved).ok());
    EXPECT_EQ(target.base(3), 12.5);
    EXPECT_EQ(target.base(13294), -3.3);
    // The invalid byte was written as U+FFFD, and that is what comes back.
    EXPECT_EQ(target.meta.get(), (PresetMeta{"Sub\\Hall \xEF\xBF\xBD.nvr", "Hall", true}));
    EXPECT_EQ(target.history.history, source.history.history);
    // After the load, each domain's watcher sees every change bit set.
    EXPECT_EQ(meta_watcher->bits(), change_bits::all);
    EXPECT_EQ(undo_watcher->bits(), change_bits::all);
    // Saving what was loaded gives the same bytes again.
    EXPECT_EQ(target.save(), saved);
}

TEST(StateBlob, RoundTripThroughHostStreamsMovingOneByteEachCall) {
    Domains source;
    source.stores.main.field(1).set_base(0.125);
    source.history.history = {0, {{{}, {}}}};
    state_test::TestStreams streams;
    ClapStreamWriter writer(streams.out);
    ASSERT_TRUE(save_state(source.all, writer, false).ok());
    // The host writer and the memory writer produce identical bytes.
    EXPECT_EQ(streams.data, source.save());

    Domains target;
    ClapStreamReader reader(streams.in);
    ASSERT_TRUE(load_state(target.all, reader).ok());
    EXPECT_EQ(target.base(1), 0.125);
    // The reader consumed the whole blob, including the terminator.
    EXPECT_EQ(streams.position, streams.data.size());
}

TEST(StateBlob, FailingUndoLeavesEarlierDomainsApplied) {
    Domains domains;
    Bytes undo_without_steps;
    // An undo payload with no steps, which is refused on load.
    put_u64(undo_without_steps, 0);
    put_u64(undo_without_steps, 0);
    const auto loaded =
        domains.load(blob_of({{"Fields", R"({"parameters":{"4":0.75},"properties":{}})"},
                              {"Undo", state_test::text_of(undo_without_steps)}}));
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), "Deserialized states are empty");
    // Records are applied one at a time with no rollback, so the Fields record before the failing
    // Undo stays applied.
    EXPECT_EQ(domains.base(4), 0.75);
}

TEST(StateBlob, AbsentModulesDropTheirPayloads) {
    FieldStorePair stores = FieldStore::create_pair();
    FieldsDomain fields(stores.main);
    StateDomains only_fields;
    only_fields.add(fields);
    // Unlike an unknown name such as Foo, these two names belong to domains this registry simply
    // lacks, so their payloads are skipped whatever they contain, even text that is not JSON.
    const Bytes blob = blob_of({{"Fields", R"({"parameters":{"4":0.75},"properties":{}})"},
                                {"PresetMeta", "not even json"},
                                {"Undo", "\x01\x02"}});
    MemoryReader reader(blob);
    const auto loaded = load_state(only_fields, reader);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(stores.main.field(4).base(), 0.75);
}

// A preset load applies a blob's Fields alone: a project's other domains are read past, and the
// instance keeps its own; a truncated payload still fails.
TEST(StateBlob, PresetOnlyLoadAppliesTheFieldsAlone) {
    Domains project;
    project.stores.main.field(4).set_base(0.75);
    project.meta.set(PresetMeta{std::string("Hall.nvr"), "Hall", true});
    project.history.history = {0, {{{}, {}}}};
    const Bytes blob = project.save();

    Domains target;
    target.history.history = {0, {{{}, {}}, {{}, {}}}};
    const Bytes meta_before = *target.meta.domain_payload();
    const Bytes undo_before = *target.undo.domain_payload();
    MemoryReader reader(blob);
    // The third argument makes this a preset-only load: only Fields is applied, and the meta and
    // undo records are read past.
    const auto loaded = load_state(target.all, reader, true);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_EQ(target.base(4), 0.75);
    EXPECT_EQ(*target.meta.domain_payload(), meta_before);
    EXPECT_EQ(*target.undo.domain_payload(), undo_before);
    // The target's own two-step history was never replaced.
    EXPECT_EQ(target.history.replaced, 0);
    // The same as loading the project's preset save in full.
    Domains from_preset;
    from_preset.history.history = target.history.history;
    ASSERT_TRUE(from_preset.load(project.save(true)).ok());
    // Loading the full blob in preset-only mode ends in the same state as loading a preset-only
    // save in full.
    EXPECT_EQ(from_preset.save(), target.save());

    Bytes truncated = blob;
    // Cutting 12 bytes removes the 8-byte terminator and part of a record, so even records that
    // preset mode skips must be present in full.
    truncated.resize(truncated.size() - 12);
    Domains cut;
    MemoryReader cut_reader(truncated);
    EXPECT_FALSE(load_state(cut.all, cut_reader, true).ok());
}

TEST(StateBlob, LoaderThatStopsShortIsRefused) {
    Domains domains;
    // A PresetMeta payload with a JSON length shorter than the record's payload.
    Bytes meta_payload;
    const std::string meta = R"({"displayName":"A","dirty":false})";
    // The PresetMeta payload is a u64 length and that much JSON. The extra '!' is left unread
    // inside the record, which makes the load fail.
    put_u64(meta_payload, meta.size());
    put_text(meta_payload, meta);
    meta_payload.push_back('!');
    const auto loaded = domains.load(blob_of({{"PresetMeta", state_test::text_of(meta_payload)}}));
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), "Domain payload not fully consumed by loader");
}

TEST(StateBlob, SaveStopsAtTheFirstWriteError) {
    Domains domains;
    state_test::TestStreams streams;
    // A step of 1000 lets the writes go in large chunks until fail_after makes a host write fail.
    // The first error comes back unchanged, and the save stops there.
    streams.step = 1000;
    streams.fail_after = 20;
    ClapStreamWriter writer(streams.out);
    const auto saved = save_state(domains.all, writer, false);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Host stream write failed");
}
