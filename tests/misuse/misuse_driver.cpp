/*
 * Decodes a byte string into a sequence of CLAP entry, factory and instance calls, and checks each
 * answer against a model of the instance lifecycle. run_sequence hands the bytes to a Run, whose
 * loop picks each call from a weighted table. Each call notes a trace line, predicts its answer
 * and any refusal through refuse or factory_error, and makes the call; verify then compares
 * captured standard error and every host's log with those predictions. Library loads the plug-in
 * once per process for all runs. The first mismatch stops the run and comes back with the last 40
 * calls.
 */
#include "tests/misuse/misuse_driver.h"

#include "product/params/clap_text.h"
#include "product/params/param_table.h"
#include "product/params/value_text.h"
#include "shell/undo/undo_delta.h"
#include "tests/host/event_lists.h"
#include "tests/host/test_host.h"

#include <clap/all.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nivora::misuse {
namespace {

using nivora::testing::HostOptions;
using nivora::testing::LogRecord;
using nivora::testing::OutputEvents;
using nivora::testing::TestHost;

// Severities the model expects on a host log: a host's misuse, the plug-in's own panic report, and
// errors the plug-in raises about what it was given.
constexpr clap_log_severity host_fault = CLAP_LOG_HOST_MISBEHAVING;
constexpr clap_log_severity panic_severity = CLAP_LOG_PLUGIN_MISBEHAVING;
constexpr clap_log_severity own_error = CLAP_LOG_ERROR;
// A refusal whose text the model does not predict (a refused state blob says why in its words).
const std::string any_text = "\x01any";
// The refusal that a panic produces, predicted for a parameter index past the end and for a value
// the product cannot format.
const std::string panicked = "Plugin panicked";
const std::string not_active = "Plugin was not activated before calling a audio-thread method";
// create stops making instances once three slots exist, but only when the call would succeed.
constexpr std::size_t max_instances = 3;
// The most calls one sequence makes, however many bytes remain.
constexpr std::size_t max_calls = 160;

// Reads the input front to back. Once it runs out, every read gives 0, so any byte string, even an
// empty one, decodes to a finite, repeatable sequence.
class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return position_ >= size_; }
    std::uint8_t byte() { return empty() ? 0 : data_[position_++]; }
    // below(0) reads nothing and gives 0; otherwise it takes one byte modulo n, so below(3) of
    // byte 200 is 2.
    std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : byte() % n; }
    // True for about `in256` in 256 bytes.
    bool chance(int in256) { return byte() < in256; }
    // Four bytes, most significant first: 01 02 03 04 give 0x01020304.
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | byte();
        return v;
    }
    // Eight bytes taken as the bit pattern of a double, so NaNs, infinities and subnormals all
    // occur.
    double raw_double() {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | byte();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Picks with one below(N) byte; repeated entries in an array weight that choice.
    template <class T, std::size_t N>
    const T& pick(const std::array<T, N>& items) {
        return items[below(N)];
    }
    // A length from 0 to max, then one byte per character with the low bit set so that none is
    // NUL; text(16) gives 0 to 16 characters.
    std::string text(std::size_t max) {
        std::string out(below(static_cast<std::uint32_t>(max + 1)), '\0');
        for (char& c : out) c = static_cast<char>(byte() | 1); // no NUL inside
        return out;
    }

  private:
    // Not owned: the caller's buffer must outlive the reader, as it does in run_sequence.
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Standard error diverted into a file between begin and end; the lines the plug-in prefixes
// come back from end.
class StderrTap {
  public:
    // When the environment variable read here says pass, standard error is left alone; otherwise
    // it goes to a per-process file in the temp directory. If the file cannot be opened, the tap
    // stays inactive and verify skips the standard-error check.
    StderrTap() {
        const char* mode = std::getenv("NIVORA_MISUSE_STDERR");
        if (mode != nullptr && std::string(mode) == "pass") return;
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("nivora-misuse-" + std::to_string(::getpid()) + ".stderr");
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    bool active() const { return fd_ >= 0; }
    // Flushing first keeps earlier output out of the file. The file is emptied and rewound so that
    // it holds only what this call writes, and the saved descriptor lets end restore the real
    // stream.
    void begin() {
        if (!active()) return;
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return;
        ::dup2(fd_, STDERR_FILENO);
    }
    // Puts standard error back and returns the captured lines that start with the plug-in's error
    // prefix, which covers both instance and factory errors. A last line without a newline still
    // counts.
    std::vector<std::string> end() {
        std::vector<std::string> lines;
        // Without a begin, there is nothing to restore or read.
        if (!active() || saved_ < 0) return lines;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
        std::string text;
        char chunk[4096];
        ssize_t n;
        ::lseek(fd_, 0, SEEK_SET);
        while ((n = ::read(fd_, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t stop = text.find('\n', start);
            if (stop == std::string::npos) stop = text.size();
            std::string line = text.substr(start, stop - start);
            // Log records of the plug-in's own threads may land here too; only callback errors count.
            if (line.rfind("[CLAP_PLUGIN", 0) == 0) lines.push_back(std::move(line));
            start = stop + 1;
        }
        return lines;
    }

  private:
    int fd_ = -1;
    int saved_ = -1;
};

// The loaded library, its factory and extension tables (the same for every instance), the
// plug-in id, and a clap_plugin record whose plugin_data is null as a destroyed one's would be.
struct Library {
    // The third argument 0 keeps any value already in the environment, so a caller can point these
    // elsewhere.
    Library() {
        // Presets and per-user files stay in the build tree, as for every test.
        ::setenv("PROGRAMDATA", NIVORA_MISUSE_HOME "/programdata", 0);
        ::setenv("XDG_DATA_HOME", NIVORA_MISUSE_HOME "/data", 0);
        ::setenv("XDG_CONFIG_HOME", NIVORA_MISUSE_HOME "/config", 0);
        // One init, one throwaway instance on a TestHost, then one deinit. That instance's
        // extension tables are kept as the answers every instance's get_extension must give. Its
        // clap_plugin record, copied with plugin_data and desc cleared, becomes the record of a
        // destroyed instance.
        entry = &library.entry();
        entry->init(NIVORA_PLUGIN_PATH);
        factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
        plugin_id = factory->get_plugin_descriptor(factory, 0)->id;
        {
            TestHost host;
            const clap_plugin_t* plugin = factory->create_plugin(factory, host.clap(), plugin_id.c_str());
            plugin->init(plugin);
            auto table = [&](const char* id) { return plugin->get_extension(plugin, id); };
            params = static_cast<const clap_plugin_params_t*>(table(CLAP_EXT_PARAMS));
            audio_ports = static_cast<const clap_plugin_audio_ports_t*>(table(CLAP_EXT_AUDIO_PORTS));
            note_ports = static_cast<const clap_plugin_note_ports_t*>(table(CLAP_EXT_NOTE_PORTS));
            latency = static_cast<const clap_plugin_latency_t*>(table(CLAP_EXT_LATENCY));
            state = static_cast<const clap_plugin_state_t*>(table(CLAP_EXT_STATE));
            gui = static_cast<const clap_plugin_gui_t*>(table(CLAP_EXT_GUI));
            undo_delta = static_cast<const clap_plugin_undo_delta_t*>(table(CLAP_EXT_UNDO_DELTA));
            timer = static_cast<const clap_plugin_timer_support_t*>(table(CLAP_EXT_TIMER_SUPPORT));
            remote_controls = static_cast<const clap_plugin_remote_controls_t*>(table(CLAP_EXT_REMOTE_CONTROLS));
            tail = static_cast<const clap_plugin_tail_t*>(table(CLAP_EXT_TAIL));
            state_context = static_cast<const clap_plugin_state_context_t*>(table(CLAP_EXT_STATE_CONTEXT));
            // The copy keeps the instance's function pointers, so calls through it reach the
            // plug-in's callbacks with a record they must refuse as destroyed.
            orphan = *plugin;
            orphan.plugin_data = nullptr;
            orphan.desc = nullptr;
            plugin->destroy(plugin);
        }
        // Releasing the entry here means each run starts with it uninitialised, matching a Run's
        // entry_count_ of 0.
        entry->deinit();
        // An encoded empty delta, which the plug-in's decoder accepts; undo_apply uses it as the
        // valid case.
        valid_delta = shell::encode_undo_delta({});
    }

    // The get_extension answer expected for an id. The compat remote-controls id shares the
    // remote-controls table; ids are compared exactly, so any other text gives null.
    const void* table_for(const std::string& id) const {
        if (id == CLAP_EXT_PARAMS) return params;
        if (id == CLAP_EXT_AUDIO_PORTS) return audio_ports;
        if (id == CLAP_EXT_NOTE_PORTS) return note_ports;
        if (id == CLAP_EXT_LATENCY) return latency;
        if (id == CLAP_EXT_STATE) return state;
        if (id == CLAP_EXT_GUI) return gui;
        if (id == CLAP_EXT_UNDO_DELTA) return undo_delta;
        if (id == CLAP_EXT_TIMER_SUPPORT) return timer;
        if (id == CLAP_EXT_REMOTE_CONTROLS || id == CLAP_EXT_REMOTE_CONTROLS_COMPAT) return remote_controls;
        if (id == CLAP_EXT_TAIL) return tail;
        if (id == CLAP_EXT_STATE_CONTEXT) return state_context;
        return nullptr;
    }

    nivora::testing::PluginLibrary library;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
    std::string plugin_id;
    clap_plugin_t orphan{};
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_audio_ports_t* audio_ports = nullptr;
    const clap_plugin_note_ports_t* note_ports = nullptr;
    const clap_plugin_latency_t* latency = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
    const clap_plugin_undo_delta_t* undo_delta = nullptr;
    const clap_plugin_timer_support_t* timer = nullptr;
    const clap_plugin_remote_controls_t* remote_controls = nullptr;
    const clap_plugin_tail_t* tail = nullptr;
    const clap_plugin_state_context_t* state_context = nullptr;
    std::vector<std::uint8_t> valid_delta;
    // Lives as long as the singleton, so one capture file serves every run in the process.
    StderrTap tap;
};

// Built on first use and kept for the process. A run that left the entry initialised would change
// what the next run's model expects, which is why go deinits by its count.
Library& library() {
    static Library instance;
    return instance;
}

// Created until init, Initialising while init runs (calls nested from its get_extension see this),
// and Ready once init returns, whatever it answered.
enum class Life { Created, Initialising, Ready };

struct Slot {
    std::unique_ptr<TestHost> host;
    const clap_plugin_t* plugin = nullptr;
    Life life = Life::Created;
    bool active = false;
    bool host_log = false;  // refusals go to the host's log, not to standard error
    bool gone = false;      // destroyed by the current call
    // Refusals predicted for the current call; seen is how many of the host's log records earlier
    // calls have already checked.
    std::vector<LogRecord> expected;
    std::size_t seen = 0;
};

// Who a call is made for: an instance, a null clap_plugin pointer, or a record whose
// plugin_data is null (a destroyed instance as the plug-in leaves it).
struct Target {
    // Only an Instance target has a slot, and admitted answers false for the others, so code that
    // reads slot runs only after admitted lets the call through.
    enum class Kind { Instance, Null, Orphan } kind;
    Slot* slot = nullptr;
};

// ---- hostile event lists and buffers

struct alignas(8) EventBytes {
    // Room for any event the generator builds; the 8-byte alignment lets the plug-in read the
    // bytes as an event struct.
    std::array<std::uint8_t, 128> bytes{};
};

class HostileEvents {
  public:
    enum class Shape { Normal, NoSize, NoGet, NullList };

    // A shape byte below 232 keeps the list whole; from 232 up, 1 + byte % 3 picks a broken shape,
    // so 232 gives NoGet. Up to eight events follow, each possibly missing from get. Their times
    // repeat, step by one, reach or pass the block length, or jump to any 32-bit value.
    void generate(Bytes& in, std::uint32_t frames) {
        const std::uint8_t shape = in.byte();
        shape_ = shape < 232 ? Shape::Normal : static_cast<Shape>(1 + shape % 3);
        const std::uint32_t count = in.below(9);
        std::uint32_t previous = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            EventBytes event;
            const bool missing = in.chance(16);
            std::uint32_t time = 0;
            switch (in.below(8)) {
            case 0: time = 0; break;
            case 1: time = previous; break;
            case 2: time = previous + 1; break;
            case 3: time = frames; break;
            case 4: time = frames + 1; break;
            case 5: time = in.chance(128) ? std::numeric_limits<std::uint32_t>::max() : in.u32(); break;
            default: time = in.below(frames + 1); break;
            }
            previous = time;
            static constexpr std::array<std::uint16_t, 8> types = {
                CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_PARAM_MOD, CLAP_EVENT_TRANSPORT,
                CLAP_EVENT_NOTE_ON,     CLAP_EVENT_MIDI,        CLAP_EVENT_PARAM_GESTURE_BEGIN, 999};
            const std::uint16_t type = in.pick(types);
            // About 230 in 256 events use the core space; the rest get a space id from 1 to 256.
            const std::uint16_t space = in.chance(230) ? CLAP_CORE_EVENT_SPACE_ID : static_cast<std::uint16_t>(1 + in.byte());
            static constexpr std::array<clap_id, 8> ids = {0, 13294, 5, 9, 10, 99999, CLAP_INVALID_ID, 3};
            // Only parameter and transport events get a body; the other types, 999 included, are a
            // bare header in zeroed bytes.
            if (type == CLAP_EVENT_PARAM_VALUE || type == CLAP_EVENT_PARAM_MOD) {
                clap_event_param_value_t e{};
                e.param_id = in.pick(ids);
                e.note_id = -1;
                // port_index runs from -1 to 254.
                e.port_index = static_cast<int16_t>(in.byte()) - 1;
                e.channel = -1;
                e.key = -1;
                e.value = value(in);
                std::memcpy(event.bytes.data(), &e, sizeof e);
            } else if (type == CLAP_EVENT_TRANSPORT) {
                clap_event_transport_t e{};
                e.tempo = value(in) * 200.0;
                e.flags = in.byte();
                std::memcpy(event.bytes.data(), &e, sizeof e);
            }
            // Copied after the body, so these fields win over the body's zeroed header. About 240
            // in 256 events claim the full 128 bytes; the rest get a size from 0 to 23.
            clap_event_header_t header{};
            header.size = in.chance(240) ? static_cast<std::uint32_t>(sizeof event.bytes) : in.below(24);
            header.time = time;
            header.space_id = space;
            header.type = type;
            header.flags = in.byte();
            std::memcpy(event.bytes.data(), &header, sizeof header);
            events_.push_back(event);
            missing_.push_back(missing);
        }
        // Both callbacks find the generator through ctx, so the object must stay where it is while
        // the plug-in holds the list.
        list_.ctx = this;
        list_.size = [](const clap_input_events_t* l) {
            return static_cast<std::uint32_t>(static_cast<const HostileEvents*>(l->ctx)->events_.size());
        };
        list_.get = [](const clap_input_events_t* l, std::uint32_t i) -> const clap_event_header_t* {
            auto* self = static_cast<const HostileEvents*>(l->ctx);
            // A missing event reads as null even though size counts it.
            if (i >= self->events_.size() || self->missing_[i]) return nullptr;
            return reinterpret_cast<const clap_event_header_t*>(self->events_[i].bytes.data());
        };
        // NoSize and NoGet each clear one function pointer; NullList keeps both, but clap()
        // returns null instead.
        if (shape_ == Shape::NoSize) list_.size = nullptr;
        if (shape_ == Shape::NoGet) list_.get = nullptr;
    }

    const clap_input_events_t* clap() const { return shape_ == Shape::NullList ? nullptr : &list_; }
    // What the plug-in can read: nothing unless the list is whole.
    std::size_t visible() const { return shape_ == Shape::Normal ? events_.size() : 0; }

  private:
    // In four of eight cases, a byte mapped to (b - 64) / 64, from -1 to about 2.98; the other
    // cases give NaN, infinity, -1e300 and raw bits.
    static double value(Bytes& in) {
        switch (in.below(8)) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return std::numeric_limits<double>::infinity();
        case 2: return -1e300;
        case 3: return in.raw_double();
        default: return (in.byte() - 64) / 64.0;
        }
    }

    Shape shape_ = Shape::Normal;
    std::vector<EventBytes> events_;
    std::vector<bool> missing_;
    clap_input_events_t list_{};
};

// An output list of the kind a hostile host hands over.
class HostileOutput {
  public:
    // kind_ is declared before events_, so it is already set when events_ is built. Kind 1 gets an
    // output list built with 0 and kind 2 hands over null. Kind 3 gets a list whose try_push is
    // null, and kinds 0 and 4 a list built with 256.
    explicit HostileOutput(Bytes& in) : kind_(in.below(5)), events_(kind_ == 1 ? 0 : 256) {
        bare_.ctx = this;
        bare_.try_push = nullptr;
    }
    const clap_output_events_t* clap() const {
        if (kind_ == 2) return nullptr;
        if (kind_ == 3) return &bare_;
        return events_.clap();
    }

  private:
    std::uint32_t kind_;
    OutputEvents events_;
    clap_output_events_t bare_{};
};

// One side's first port. The problem is what the plug-in finds in a block with frames.
struct Port {
    enum class Problem { None, Wide, Unsupported, NullBoth };

    // kind picks both the channel count (1 for kind 3, 0 for kind 4, 3 for kind 5, otherwise 2)
    // and one fault from the switch below. Three channels of frames samples are always allocated,
    // so each of the three pointers is backed by a channel.
    Port(Bytes& in, std::uint32_t frames, bool input) {
        const std::uint32_t kind = in.below(14);
        const std::uint32_t channels = kind == 3 ? 1 : kind == 4 ? 0 : kind == 5 ? 3 : 2;
        data.assign(3, std::vector<float>(frames, 0.25f));
        wide.assign(3, std::vector<double>(frames, 0.25));
        if (input) {
            // Loud, quiet, and now and then not a number at all.
            std::uint32_t noise = in.byte() * 2654435761u + 1;
            for (auto& channel : data) {
                for (float& sample : channel) {
                    noise = noise * 1664525u + 1013904223u;
                    const std::uint32_t b = noise >> 24;
                    sample = b == 255 ? std::numeric_limits<float>::quiet_NaN()
                           : b == 254 ? std::numeric_limits<float>::infinity()
                                      : (static_cast<float>(b) - 127.0f) / 32.0f;
                }
            }
        }
        for (int c = 0; c < 3; ++c) {
            pointers[c] = data[c].data();
            wide_pointers[c] = wide[c].data();
        }
        buffer.channel_count = channels;
        buffer.data32 = pointers.data();
        count = 1;
        // 0: no ports counted; 1: a count with a null buffer array; 5: three channels; 6 and 7:
        // null channel pointers; 8: only 64-bit data; 9: neither width; 10: no data and no
        // channels; 11: both widths; 12: two ports counted.
        switch (kind) {
        case 0: count = 0; break;
        case 1: absent = true; break;
        case 5: problem = Problem::Wide; break;
        case 6: pointers[0] = pointers[1] = nullptr; break;
        case 7: pointers[0] = nullptr; break;
        case 8:
            buffer.data32 = nullptr;
            buffer.data64 = wide_pointers.data();
            problem = Problem::Unsupported;
            break;
        case 9:
            buffer.data32 = nullptr;
            problem = Problem::NullBoth;
            break;
        case 10:
            buffer.data32 = nullptr;
            buffer.channel_count = 0;
            break;
        case 11: buffer.data64 = wide_pointers.data(); break;
        case 12: count = 2; break; // only the first port is read
        default: break;
        }
    }
    // Null only for kind 1, even though count still says 1.
    clap_audio_buffer_t* buffers() { return absent ? nullptr : &buffer; }

    std::vector<std::vector<float>> data;
    std::vector<std::vector<double>> wide;
    std::array<float*, 3> pointers{};
    std::array<double*, 3> wide_pointers{};
    clap_audio_buffer_t buffer{};
    std::uint32_t count = 1;
    bool absent = false;
    Problem problem = Problem::None;
};

// State streams that misbehave as hosts can.
struct HostStream {
    // From one byte: below 150 is Whole, below 200 is Trickle, otherwise 2 + byte % 4, so 200 is
    // NoFunction, 201 Fails, 202 Nothing and 203 TooMuch.
    enum class Kind { Whole, Trickle, NoFunction, Fails, Nothing, TooMuch };
    Kind kind = Kind::Whole;
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    // Both streams point back at this object through ctx, so it must not move once built;
    // NoFunction leaves read and write null.
    clap_ostream_t out{this, nullptr};
    clap_istream_t in{this, nullptr};

    explicit HostStream(Bytes& input) {
        const std::uint8_t b = input.byte();
        kind = b < 150 ? Kind::Whole : b < 200 ? Kind::Trickle : static_cast<Kind>(2 + b % 4);
        if (kind != Kind::NoFunction) {
            out.write = &write;
            in.read = &read;
        }
    }
    // What a call reports: -1 for Fails, 0 for Nothing, one more than asked for TooMuch, and
    // otherwise the bytes actually moved.
    std::int64_t answer(std::uint64_t size, std::uint64_t moved) const {
        switch (kind) {
        case Kind::Fails: return -1;
        case Kind::Nothing: return 0;
        case Kind::TooMuch: return static_cast<std::int64_t>(size + 1);
        default: return static_cast<std::int64_t>(moved);
        }
    }
    // Whole keeps every byte; Trickle keeps at most 5 per call and reports only those, so the
    // plug-in has to loop. The other kinds keep nothing.
    static std::int64_t CLAP_ABI write(const clap_ostream_t* stream, const void* buffer, std::uint64_t size) {
        auto& self = *static_cast<HostStream*>(stream->ctx);
        std::uint64_t n = self.kind == Kind::Trickle ? std::min<std::uint64_t>(size, 5) : size;
        if (self.kind == Kind::Whole || self.kind == Kind::Trickle) {
            const auto* first = static_cast<const std::uint8_t*>(buffer);
            self.bytes.insert(self.bytes.end(), first, first + n);
        } else {
            n = 0;
        }
        return self.answer(size, n);
    }
    // Serves bytes from position, at most 3 per call for Trickle. position advances even when the
    // answer then reports 0, -1 or more than asked.
    static std::int64_t CLAP_ABI read(const clap_istream_t* stream, void* buffer, std::uint64_t size) {
        auto& self = *static_cast<HostStream*>(stream->ctx);
        std::uint64_t n = std::min<std::uint64_t>(size, self.bytes.size() - self.position);
        if (self.kind == Kind::Trickle) n = std::min<std::uint64_t>(n, 3);
        if (n > 0) std::memcpy(buffer, self.bytes.data() + self.position, n);
        self.position += n;
        if (self.kind == Kind::Nothing) return 0; // an empty stream, as far as the plug-in can tell
        return self.answer(size, n);
    }
};

std::string severity_text(clap_log_severity severity) { return std::to_string(severity); }

// An expected message of any_text matches any message with the same severity.
bool matches(const LogRecord& expected, const LogRecord& actual) {
    return expected.severity == actual.severity && (expected.message == any_text || expected.message == actual.message);
}

std::string describe(const std::vector<LogRecord>& records) {
    std::string out = "[";
    // Wildcard expectations print as *.
    for (const auto& r : records) out += " (" + severity_text(r.severity) + ") \"" + (r.message == any_text ? "*" : r.message) + "\"";
    return out + " ]";
}

class Run {
  public:
    explicit Run(Bytes& in) : in_(in), lib_(library()) {}

    // Each step starts the tap before the call, so verify reads only that call's standard error.
    // The loop ends at max_calls, when the bytes run out, or at the first failure.
    std::string go() {
        for (std::size_t n = 0; n < max_calls && !in_.empty() && failure_.empty(); ++n) {
            lib_.tap.begin();
            call();
            verify();
        }
        // Hosts tidy up too, even a hostile one: every instance destroyed, the entry released.
        lib_.tap.begin();
        // Destroying every remaining instance is checked like a call. The entry is then released
        // as many times as the run initialised it, so the shared library starts the next run
        // released.
        trace_.push_back("(end) destroy all, deinit");
        for (auto& slot : slots_) {
            slot->plugin->destroy(slot->plugin);
            slot->gone = true;
        }
        verify();
        for (; entry_count_ > 0; --entry_count_) lib_.entry->deinit();
        if (failure_.empty()) return {};
        std::string report = failure_ + "\ncalls:";
        // Only the last 40 calls are listed, each with its index in the trace.
        const std::size_t from = trace_.size() > 40 ? trace_.size() - 40 : 0;
        for (std::size_t i = from; i < trace_.size(); ++i) report += "\n  " + std::to_string(i) + ": " + trace_[i];
        return report;
    }

  private:
    using Call = void (Run::*)();

    // Each table entry has a chance of 1 in 68, so process, with eight entries, runs in about 8 of
    // 68 calls.
    void call() {
        // Weighted towards the calls that move an instance along, so that most sequences reach
        // an active instance and process with it.
        static constexpr std::array<Call, 68> calls = {
            &Run::entry_init,      &Run::entry_init,       &Run::entry_init,        &Run::entry_deinit,
            &Run::entry_get_factory, &Run::factory_count,  &Run::factory_descriptor, &Run::create,
            &Run::create,          &Run::create,           &Run::create,            &Run::init,
            &Run::init,            &Run::init,             &Run::init,              &Run::destroy,
            &Run::activate,        &Run::activate,         &Run::activate,          &Run::activate,
            &Run::deactivate,      &Run::start_processing, &Run::stop_processing,   &Run::reset,
            &Run::process,         &Run::process,          &Run::process,           &Run::process,
            &Run::process,         &Run::process,          &Run::process,           &Run::process,
            &Run::get_extension,   &Run::on_main_thread,   &Run::on_main_thread,    &Run::params_count,
            &Run::params_get_info, &Run::params_get_value, &Run::params_value_to_text, &Run::params_text_to_value,
            &Run::params_flush,    &Run::params_flush,     &Run::ports_count,       &Run::audio_ports_get,
            &Run::note_ports_get,  &Run::latency_get,      &Run::state_save,        &Run::state_save,
            &Run::state_load,      &Run::state_load,       &Run::gui_api,           &Run::gui_create,
            &Run::gui_destroy,     &Run::gui_set_scale,    &Run::gui_size,          &Run::gui_resize_hints,
            &Run::gui_set_size,    &Run::gui_set_parent,   &Run::gui_small,         &Run::undo_properties,
            &Run::undo_can_use,    &Run::undo_apply,       &Run::undo_apply,        &Run::on_timer,
            &Run::tail_get,        &Run::remote_controls_get, &Run::state_context_save, &Run::state_context_load,
        };
        (this->*calls[in_.below(calls.size())])();
    }

    // ---- model helpers

    void fail(const std::string& what) {
        // Only the first failure is kept, tagged with the last traced call, which is the one being
        // checked.
        if (failure_.empty()) failure_ = "call " + std::to_string(trace_.size() - 1) + " (" + trace_.back() + "): " + what;
    }
    void expect(bool ok, const std::string& what) {
        if (!ok) fail(what);
    }
    template <class T>
    void expect_eq(const T& actual, const T& expected, const std::string& what) {
        // Formats both sides with std::to_string, so T must be a numeric type.
        if (!(actual == expected)) fail(what + ": got " + std::to_string(actual) + ", expected " + std::to_string(expected));
    }

    // When the slot's host offers a log, a refusal is expected there at the given severity.
    // Otherwise, and for calls with no instance, it is expected as a standard-error line, where
    // the severity plays no part.
    void refuse(Slot* slot, const std::string& text, clap_log_severity severity = host_fault) {
        if (slot != nullptr && slot->host_log) {
            slot->expected.push_back({severity, text});
        } else {
            expected_stderr_.push_back("[CLAP_PLUGIN_ERROR] " + text);
        }
    }
    // Factory errors always go to standard error, with their own prefix.
    void factory_error(const std::string& text) { expected_stderr_.push_back("[CLAP_PLUGIN_FACTORY_ERROR] " + text); }

    // Standard error must match line for line, with a wildcard expectation accepting any instance
    // error line. Without an active tap the check is skipped, but the expectations are still
    // dropped. Each slot's host log is compared from seen onward, and seen then moves to the end.
    void verify() {
        if (lib_.tap.active()) {
            const std::vector<std::string> lines = lib_.tap.end();
            bool same = lines.size() == expected_stderr_.size();
            for (std::size_t i = 0; same && i < lines.size(); ++i) {
                const std::string& wanted = expected_stderr_[i];
                const std::string wildcard = "[CLAP_PLUGIN_ERROR] " + any_text;
                same = wanted == lines[i] || (wanted == wildcard && lines[i].rfind("[CLAP_PLUGIN_ERROR] ", 0) == 0);
            }
            if (!same) {
                std::string text = "standard error had";
                for (const auto& l : lines) text += " \"" + l + "\"";
                text += ", expected";
                for (const auto& l : expected_stderr_) text += " \"" + l + "\"";
                fail(text);
            }
        }
        expected_stderr_.clear();
        for (auto& slot : slots_) {
            const auto& logs = slot->host->logs;
            std::vector<LogRecord> actual(logs.begin() + static_cast<std::ptrdiff_t>(slot->seen), logs.end());
            bool same = actual.size() == slot->expected.size();
            for (std::size_t i = 0; same && i < actual.size(); ++i) same = matches(slot->expected[i], actual[i]);
            if (!same) fail("host log had " + describe(actual) + ", expected " + describe(slot->expected));
            slot->seen = logs.size();
            slot->expected.clear();
        }
        // Destroyed slots are removed only after their logs were checked, so refusals raised
        // during destroy still count.
        std::erase_if(slots_, [](const auto& slot) { return slot->gone; });
    }

    // A byte below 10, or any byte when no instance exists, gives Null if even and Orphan if odd;
    // 10 to 19 give Orphan. Otherwise byte % slots picks an instance, so 25 with two slots picks
    // #1.
    Target target() {
        const std::uint8_t b = in_.byte();
        if (b < 10 || slots_.empty()) return {b % 2 == 0 ? Target::Kind::Null : Target::Kind::Orphan};
        if (b < 20) return {Target::Kind::Orphan};
        return {Target::Kind::Instance, slots_[b % slots_.size()].get()};
    }
    const clap_plugin_t* plugin_of(const Target& t) const {
        switch (t.kind) {
        case Target::Kind::Null: return nullptr;
        case Target::Kind::Orphan: return &lib_.orphan;
        default: return t.slot->plugin;
        }
    }
    // The instance is named by its slot index; "(no host log)" marks one whose refusals go to
    // standard error.
    std::string name(const Target& t) const {
        switch (t.kind) {
        case Target::Kind::Null: return "null plugin";
        case Target::Kind::Orphan: return "destroyed record";
        default: {
            std::size_t i = 0;
            while (i < slots_.size() && slots_[i].get() != t.slot) ++i;
            static const char* const lives[] = {"created", "initialising", "ready"};
            return "#" + std::to_string(i) + " " + lives[static_cast<int>(t.slot->life)] +
                   (t.slot->active ? " active" : "") + (t.slot->host_log ? "" : " (no host log)");
        }
        }
        return {};
    }
    void note(const std::string& text) { trace_.push_back(text); }

    // The instance checks every callback makes first. True when the call goes ahead.
    bool admitted(const Target& t, bool answered_during_init = false) {
        // The model expects refusals in this order: null pointer, then destroyed record, then
        // lifecycle. answered_during_init lets a call go ahead while init runs.
        switch (t.kind) {
        case Target::Kind::Null: refuse(nullptr, "Plugin method was called with null clap_plugin pointer"); return false;
        case Target::Kind::Orphan:
            refuse(nullptr, "Plugin instance was already destroyed (clap_plugin.plugin_data pointer is null)");
            return false;
        default: break;
        }
        switch (t.slot->life) {
        case Life::Created: refuse(t.slot, "Plugin was not properly initialized before use"); return false;
        case Life::Initialising:
            if (answered_during_init) return true;
            refuse(t.slot, "Host tried to call plugin function during initialization");
            return false;
        case Life::Ready: return true;
        }
        return false;
    }

    // ---- entry and factory

    void entry_init() {
        // Init is expected to succeed with or without a path. Every call counts, so repeated inits
        // need as many deinits.
        const char* path = in_.chance(128) ? NIVORA_PLUGIN_PATH : nullptr;
        note(std::string("entry.init(") + (path ? "path" : "null") + ")");
        expect(lib_.entry->init(path), "entry init refused");
        ++entry_count_;
    }
    void entry_deinit() {
        // Instances outlive an entry the host released: they go on working, only new ones
        // cannot be made until the next init.
        note("entry.deinit()");
        // Called even when nothing is initialised; the count then stays at zero.
        lib_.entry->deinit();
        if (entry_count_ > 0) --entry_count_;
    }
    void entry_get_factory() {
        static constexpr std::array<const char*, 7> ids = {
            CLAP_PLUGIN_FACTORY_ID, "clap.plugin-factory-x", "CLAP.PLUGIN-FACTORY", "", "clap.preset-discovery-factory/2",
            "clap.plugin-factor",   nullptr};
        const char* id = in_.pick(ids);
        note(std::string("entry.get_factory(") + (id ? id : "null") + ")");
        // Only the exact plugin-factory id gets the stored factory, and only while the entry is
        // initialised. The preset-discovery id gets some other table then, and null otherwise.
        // Near misses, the empty id and null get null.
        const void* answer = lib_.entry->get_factory(id);
        if (id != nullptr && std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0) {
            const bool right = entry_count_ > 0 ? answer != nullptr && answer != lib_.factory : answer == nullptr;
            expect(right, "get_factory answered wrongly");
            return;
        }
        const void* expected =
            id != nullptr && std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 && entry_count_ > 0 ? lib_.factory : nullptr;
        expect(answer == expected, "get_factory answered wrongly");
    }
    const clap_plugin_factory_t* factory_arg() {
        // About 24 in 256 calls pass a null factory. The call still reaches the plug-in through
        // the stored factory's function pointers and must be refused with a factory error.
        const clap_plugin_factory_t* f = in_.chance(24) ? nullptr : lib_.factory;
        if (f == nullptr) factory_error("Plugin factory method was called with null clap_plugin_factory pointer");
        return f;
    }
    void factory_count() {
        note("factory.get_plugin_count");
        const clap_plugin_factory_t* f = factory_arg();
        // The plugin count depends only on the factory pointer, not on the entry being
        // initialised.
        expect_eq(lib_.factory->get_plugin_count(f), f ? 1u : 0u, "get_plugin_count");
    }
    void factory_descriptor() {
        static constexpr std::array<std::uint32_t, 4> indexes = {0, 0, 1, std::numeric_limits<std::uint32_t>::max()};
        const std::uint32_t index = in_.pick(indexes);
        note("factory.get_plugin_descriptor(" + std::to_string(index) + ")");
        const clap_plugin_factory_t* f = factory_arg();
        const clap_plugin_descriptor_t* d = lib_.factory->get_plugin_descriptor(f, index);
        // A descriptor comes back only for index 0, with a factory, while the entry is
        // initialised. It must keep the expected name and the id seen at load.
        const bool wanted = f != nullptr && index == 0 && entry_count_ > 0;
        expect((d != nullptr) == wanted, "get_plugin_descriptor answered wrongly");
        if (d != nullptr) {
            expect(std::strcmp(d->name, "Nivora") == 0 && d->id == lib_.plugin_id, "the descriptor changed");
        }
    }
    void create() {
        HostOptions options;
        // Bits of one byte shape the host: bit 0 clear offers a log, any of bits 1 to 3 offers
        // get_extension, bit 4 offers undo, bit 5 clear offers params, and both top bits null the
        // name, vendor, url and version. Byte 0x02 gives a host with log, get_extension and
        // params.
        const std::uint8_t b = in_.byte();
        options.log = (b & 1) == 0;
        options.get_extension = (b & 0x0e) != 0;
        options.undo = (b & 0x10) != 0;
        options.params = (b & 0x20) == 0;
        if ((b & 0xc0) == 0xc0) options.name = options.vendor = options.url = options.version = nullptr;
        // 0 to 2 keep the exact id, 3 passes null, 4 upper-cases it, 5 appends a character, 6
        // drops the last one and 7 empties it; only the first three can create.
        const std::uint32_t id_kind = in_.below(8);
        std::string id = lib_.plugin_id;
        if (id_kind == 4) std::transform(id.begin(), id.end(), id.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
        if (id_kind == 5) id += "x";
        if (id_kind == 6) id.pop_back();
        if (id_kind == 7) id.clear();
        const bool null_id = id_kind == 3;
        const bool null_host = in_.chance(12);
        note("factory.create_plugin(id kind " + std::to_string(id_kind) + (null_host ? ", null host" : "") + ")");
        const clap_plugin_factory_t* f = factory_arg();
        if (f != nullptr && null_host) factory_error("Plugin factory method was called with null clap_host pointer");
        const bool wanted = f != nullptr && !null_host && id_kind < 3 && entry_count_ > 0;
        // At the limit, only a create that would succeed is skipped; failing ones still run, since
        // they leave no instance.
        if (wanted && slots_.size() >= max_instances) return; // enough instances to misuse
        auto slot = std::make_unique<Slot>();
        slot->host = std::make_unique<TestHost>(options);
        const clap_plugin_t* plugin =
            lib_.factory->create_plugin(f, null_host ? nullptr : slot->host->clap(), null_id ? nullptr : id.c_str());
        expect((plugin != nullptr) == wanted, "create_plugin answered wrongly");
        if (plugin == nullptr) return;
        slot->plugin = plugin;
        // Refusals reach the host log only when the host offers both the log and get_extension.
        slot->host_log = options.log && options.get_extension;
        slots_.push_back(std::move(slot));
    }

    // ---- instance callbacks

    void init() {
        const Target t = target();
        note("init " + name(t));
        // Without an instance, admitted runs only for the refusal it predicts; init on such a
        // record must answer false.
        if (t.kind != Target::Kind::Instance) {
            (void)admitted(t);
            expect(!lib_.orphan.init(plugin_of(t)), "init accepted");
            return;
        }
        Slot& slot = *t.slot;
        if (slot.life != Life::Created) {
            // A second init on a ready instance is refused as already initialised; an init that
            // re-enters from inside its own init is refused as failed.
            refuse(&slot, slot.life == Life::Ready ? "Plugin is already initialized" : "Plugin initialization has already failed");
            expect(!slot.plugin->init(slot.plugin), "a second init accepted");
            return;
        }
        // A host may call back into the plug-in from inside init: once, from its get_extension.
        const bool nest = nesting_ == 0 && in_.chance(64);
        bool nested = false;
        if (nest) {
            slot.host->on_get_extension = [this, &nested](const std::string& id) {
                if (nested || id == CLAP_EXT_LOG) return;
                nested = true;
                ++nesting_;
                nested_call();
                --nesting_;
            };
        }
        // Nested calls are predicted against Initialising. Afterwards the slot counts as Ready
        // whatever init answered, since a refused init is already recorded as a failure.
        slot.life = Life::Initialising;
        const bool ok = slot.plugin->init(slot.plugin);
        slot.host->on_get_extension = nullptr;
        expect(ok, "init refused");
        slot.life = Life::Ready;
    }

    // What a host may do from inside init: anything but creating or destroying instances.
    void nested_call() {
        // No create or destroy here, and nesting_ keeps these calls from nesting a second level.
        note("  (from inside init:)");
        static constexpr std::array<Call, 14> calls = {
            &Run::init,         &Run::activate,      &Run::process,       &Run::get_extension, &Run::get_extension,
            &Run::on_main_thread, &Run::params_count, &Run::params_flush, &Run::state_save,    &Run::gui_set_scale,
            &Run::start_processing, &Run::deactivate, &Run::undo_apply,  &Run::entry_get_factory,
        };
        (this->*calls[in_.below(calls.size())])();
    }

    void destroy() {
        // Destroy does nothing while init is on the stack.
        if (nesting_ > 0) return;
        const Target t = target();
        note("destroy " + name(t));
        if (t.kind != Target::Kind::Instance) {
            (void)admitted(t);
            lib_.orphan.destroy(plugin_of(t));
            return;
        }
        // Nothing is reported: an active instance is deactivated first.
        t.slot->plugin->destroy(t.slot->plugin);
        // The slot stays until verify, which checks what destroy logged and then drops it.
        t.slot->gone = true;
    }

    void activate() {
        const Target t = target();
        // Rates of 0, -1, NaN and infinity are refused as the plug-in's own configuration error;
        // block sizes, 0 and UINT32_MAX included, are not checked.
        static constexpr std::array<double, 8> rates = {48000, 44100, 96000, 22050, 0, -1,
                                                        std::numeric_limits<double>::quiet_NaN(),
                                                        std::numeric_limits<double>::infinity()};
        static constexpr std::array<std::uint32_t, 5> sizes = {0, 1, 64, 4096, std::numeric_limits<std::uint32_t>::max()};
        const double rate = in_.pick(rates);
        const std::uint32_t min_frames = in_.pick(sizes);
        const std::uint32_t max_frames = in_.pick(sizes);
        note("activate " + name(t) + " at " + std::to_string(rate) + ", " + std::to_string(min_frames) + ".." +
             std::to_string(max_frames));
        bool wanted = false;
        if (admitted(t)) {
            if (t.slot->active) {
                refuse(t.slot, "Plugin was already activated");
            } else if (!std::isfinite(rate) || rate <= 0) {
                refuse(t.slot, "invalid Nivora config: sample_rate must be finite and positive", own_error);
            } else {
                wanted = true;
            }
        }
        // The call is made even when refused; without an instance, it goes through the destroyed
        // record's pointers with a null or orphan record.
        const bool ok = callbacks(t).activate(plugin_of(t), rate, min_frames, max_frames);
        expect(ok == wanted, "activate answered wrongly");
        if (ok && t.slot != nullptr) t.slot->active = true;
    }

    const clap_plugin_t& callbacks(const Target& t) const {
        // Null and orphan targets both call through the destroyed record's callbacks; plugin_of
        // decides which record they receive.
        return t.kind == Target::Kind::Instance ? *t.slot->plugin : lib_.orphan;
    }

    // Whether an audio-thread callback (or deactivate) goes ahead.
    bool admitted_active(const Target& t) {
        // Adds the activation check that audio-thread callbacks and deactivate make on top of
        // admitted.
        if (!admitted(t)) return false;
        if (!t.slot->active) {
            refuse(t.slot, not_active);
            return false;
        }
        return true;
    }

    void deactivate() {
        const Target t = target();
        note("deactivate " + name(t));
        // An inactive instance is refused as not activated; the instance stops being active only
        // when the call was admitted.
        const bool goes = admitted_active(t);
        callbacks(t).deactivate(plugin_of(t));
        if (goes) t.slot->active = false;
    }
    void start_processing() {
        const Target t = target();
        note("start_processing " + name(t));
        const bool wanted = admitted_active(t);
        expect(callbacks(t).start_processing(plugin_of(t)) == wanted, "start_processing answered wrongly");
    }
    void stop_processing() {
        const Target t = target();
        note("stop_processing " + name(t));
        (void)admitted_active(t);
        callbacks(t).stop_processing(plugin_of(t));
    }
    void reset() {
        const Target t = target();
        note("reset " + name(t));
        (void)admitted_active(t);
        callbacks(t).reset(plugin_of(t));
    }

    void process() {
        const Target t = target();
        // 64 appears twice to weight it.
        static constexpr std::array<std::uint32_t, 8> frame_counts = {0, 1, 2, 3, 16, 64, 200, 64};
        const std::uint32_t frames = in_.pick(frame_counts);
        const bool null_process = in_.chance(8);
        Port input(in_, frames, true);
        Port output(in_, frames, false);
        HostileEvents events;
        events.generate(in_, frames);
        HostileOutput out(in_);
        // 0, 4 and 5 pass no transport; 1 passes a valid one, 2 one in space 7, and 3 one typed as
        // a note-on.
        const std::uint32_t transport_kind = in_.below(6);
        clap_event_transport_t transport{};
        transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
        // Tempo runs from 60 to 315.
        transport.tempo = 60.0 + in_.byte();
        if (transport_kind == 2) transport.header.space_id = 7;
        if (transport_kind == 3) transport.header.type = CLAP_EVENT_NOTE_ON;

        clap_process_t process{};
        // -1 is CLAP's value for no steady time.
        process.steady_time = -1;
        process.frames_count = frames;
        process.transport = transport_kind >= 1 && transport_kind <= 3 ? &transport : nullptr;
        process.audio_inputs = input.buffers();
        process.audio_inputs_count = input.count;
        process.audio_outputs = output.buffers();
        process.audio_outputs_count = output.count;
        process.in_events = events.clap();
        process.out_events = out.clap();
        note("process " + name(t) + ", " + std::to_string(frames) + " frames, " + std::to_string(events.visible()) +
             " events" + (null_process ? ", null process" : ""));

        // A refused call must answer CLAP_PROCESS_ERROR.
        clap_process_status wanted = CLAP_PROCESS_ERROR;
        if (admitted_active(t)) {
            if (null_process) {
                refuse(t.slot, "Plugin method was called with null clap_process pointer");
            } else {
                wanted = predict_process(*t.slot, process, output);
            }
        }
        const clap_process_status status = callbacks(t).process(plugin_of(t), null_process ? nullptr : &process);
        expect_eq(status, wanted, "process status");
        // With a three-channel output, the plug-in must zero the third channel, which starts at
        // 0.25; this is checked only for a block with frames that went ahead.
        if (wanted != CLAP_PROCESS_ERROR && frames > 0 && output.problem == Port::Problem::Wide &&
            output.count > 0 && !output.absent) {
            for (float sample : output.data[2]) {
                if (sample != 0.0f) {
                    fail("process left an output channel beyond the second uncleared");
                    return;
                }
            }
        }
        // After any process call, admitted or not, every output sample must be finite, whatever
        // NaNs and infinities the input held.
        for (const auto& channel : output.data) {
            for (float sample : channel) {
                if (!std::isfinite(sample)) {
                    fail("process wrote a sample that is not finite");
                    return;
                }
            }
        }
    }

    // The status of an admitted process call, and the refusal it reports. Only an output port
    // without 32-bit buffers fails, and only in a block with frames: everything else a host gets
    // wrong (transport header, event times, wide or unusable input ports) is worked around.
    clap_process_status predict_process(Slot& slot, const clap_process_t& process, const Port& output) {
        const bool counted = output.count > 0 && !output.absent;
        if (process.frames_count > 0 && counted) {
            switch (output.problem) {
            case Port::Problem::Unsupported:
                refuse(&slot, "Unsupported channel type - only f32 channels are supported", own_error);
                return CLAP_PROCESS_ERROR;
            case Port::Problem::NullBoth:
                refuse(
                    &slot,
                    "Invalid port channels buffers: both the data32 and data64 pointers were null",
                    own_error);
                return CLAP_PROCESS_ERROR;
            default:
                break;
            }
        }
        // A zero-frame block answers CONTINUE, and one with frames answers CONTINUE_IF_NOT_QUIET.
        return process.frames_count > 0 ? CLAP_PROCESS_CONTINUE_IF_NOT_QUIET
                                        : CLAP_PROCESS_CONTINUE;
    }

    void get_extension() {
        const Target t = target();
        static constexpr std::array<const char*, 20> ids = {
            CLAP_EXT_STATE,      CLAP_EXT_PARAMS,     CLAP_EXT_LATENCY,     CLAP_EXT_NOTE_PORTS,
            CLAP_EXT_AUDIO_PORTS, CLAP_EXT_GUI,       CLAP_EXT_UNDO_DELTA,  CLAP_EXT_TIMER_SUPPORT,
            CLAP_EXT_UNDO,       "clap.STATE",        "",                   "clap.state.",
            "clap.posix-fd-support", "clap.audio-ports-config", "clap.params\n", nullptr,
            CLAP_EXT_REMOTE_CONTROLS, CLAP_EXT_REMOTE_CONTROLS_COMPAT, CLAP_EXT_TAIL, CLAP_EXT_STATE_CONTEXT};
        const char* id = in_.pick(ids);
        note("get_extension " + name(t) + " " + (id ? "\"" + std::string(id) + "\"" : "null"));
        // get_extension is answered during init too; a null id expects null even from an admitted
        // instance.
        const void* wanted = admitted(t, true) && id != nullptr ? lib_.table_for(id) : nullptr;
        expect(callbacks(t).get_extension(plugin_of(t), id) == wanted, "get_extension answered wrongly");
    }

    void on_main_thread() {
        const Target t = target();
        note("on_main_thread " + name(t));
        (void)admitted(t);
        callbacks(t).on_main_thread(plugin_of(t));
    }

    // ---- clap.params

    static clap_id param_id(Bytes& in) {
        // Ids that the table may or may not know, plus CLAP_INVALID_ID; the model asks
        // is_known_param which ones exist.
        static constexpr std::array<clap_id, 10> ids = {0, 13294, 7, 8, 1, 5, 10, 13295, 77777, CLAP_INVALID_ID};
        return in.pick(ids);
    }

    void params_count() {
        const Target t = target();
        note("params.count " + name(t));
        // An admitted instance reports 11 parameters; every refused call reports 0.
        const std::uint32_t wanted = admitted(t) ? 11u : 0u;
        expect_eq(lib_.params->count(plugin_of(t)), wanted, "params.count");
    }
    void params_get_info() {
        const Target t = target();
        static constexpr std::array<std::uint32_t, 5> far = {11, 12, 100, std::numeric_limits<std::uint32_t>::max(), 0};
        // About 200 in 256 indexes are valid, from 0 to 10; the rest come from a list of indexes
        // past the end, which also holds 0.
        const std::uint32_t index = in_.chance(200) ? in_.below(11) : in_.pick(far);
        const bool null_info = in_.chance(20);
        note("params.get_info " + name(t) + " " + std::to_string(index) + (null_info ? " null info" : ""));
        bool wanted = false;
        if (admitted(t)) {
            // An index past the end is checked before the info pointer and predicted as a panic,
            // not as a host fault.
            if (index >= 11) {
                refuse(t.slot, panicked, panic_severity);
            } else if (null_info) {
                refuse(t.slot, "Plugin method was called with null clap_param_info pointer");
            } else {
                wanted = true;
            }
        }
        clap_param_info_t info{};
        const bool ok = lib_.params->get_info(plugin_of(t), index, null_info ? nullptr : &info);
        expect(ok == wanted, "params.get_info answered wrongly");
        if (ok) {
            const product::ParamSpec* entry = product::param_spec_at(index);
            // The info must describe the spec at that index, with a fixed flags value.
            expect(info.id == entry->id && info.flags == 0x8420 && std::string(info.name) == entry->name,
                   "params.get_info filled the wrong parameter");
        }
    }
    void params_get_value() {
        const Target t = target();
        const clap_id id = param_id(in_);
        const bool null_out = in_.chance(20);
        note("params.get_value " + name(t) + " " + std::to_string(id) + (null_out ? " null out" : ""));
        bool wanted = false;
        if (admitted(t)) {
            // CLAP_INVALID_ID is refused; an unknown id fails without a report; a known id with a
            // null out pointer is refused.
            if (id == CLAP_INVALID_ID) {
                refuse(t.slot, "Received invalid parameter 'Invalid param_id'");
            } else if (product::is_known_param(id)) {
                if (null_out) refuse(t.slot, "Plugin method was called with null double pointer");
                wanted = !null_out;
            }
        }
        double value = -12345.0;
        const bool ok = lib_.params->get_value(plugin_of(t), id, null_out ? nullptr : &value);
        expect(ok == wanted, "params.get_value answered wrongly");
        if (ok) {
            const product::ParamSpec* entry = product::param_spec_by_id(id);
            // NaN passes; any other value must fall within the spec's range.
            expect(std::isnan(value) || (value >= entry->min_value && value <= entry->max_value),
                   "params.get_value gave a value outside the range: " + std::to_string(value));
        }
    }
    void params_value_to_text() {
        const Target t = target();
        const clap_id id = param_id(in_);
        // About 40 in 256 values are raw bit patterns; the rest run from 0 to 2.55 in steps of
        // 0.01.
        const double value = in_.chance(40) ? in_.raw_double() : in_.byte() / 100.0;
        static constexpr std::array<std::uint32_t, 6> capacities = {0, 1, 4, 64, 256, 256};
        const std::uint32_t capacity = in_.pick(capacities);
        const bool null_buffer = in_.chance(16);
        note("params.value_to_text " + name(t) + " " + std::to_string(id) + " capacity " + std::to_string(capacity) +
             (null_buffer ? " null buffer" : ""));
        std::optional<std::string> text;
        bool wanted = false;
        if (admitted(t)) {
            if (id == CLAP_INVALID_ID) {
                refuse(t.slot, "Received invalid parameter 'Invalid param_id'");
            } else if (!(text = product::format_value(id, value))) {
                refuse(t.slot, panicked, panic_severity);
            } else {
                // A null buffer or a zero capacity fails without a report.
                wanted = !null_buffer && capacity > 0;
            }
        }
        // Exactly the capacity, so that a write past it is caught.
        std::vector<char> buffer(capacity, '#');
        const bool ok =
            lib_.params->value_to_text(plugin_of(t), id, value, null_buffer || capacity == 0 ? nullptr : buffer.data(), capacity);
        expect(ok == wanted, "params.value_to_text answered wrongly");
        if (ok) {
            // The text cut to capacity - 1 characters plus a NUL: a 6-character text in a 4-byte
            // buffer comes back as its first 3 characters.
            const std::string cut = text->substr(0, capacity - 1);
            expect(std::memchr(buffer.data(), '\0', capacity) != nullptr && std::string(buffer.data()) == cut,
                   "params.value_to_text wrote \"" + std::string(buffer.data(), strnlen(buffer.data(), capacity)) +
                       "\", expected \"" + cut + "\"");
        }
    }
    void params_text_to_value() {
        const Target t = target();
        const clap_id id = param_id(in_);
        static constexpr std::array<const char*, 12> texts = {"50",  "50%",  " 1 KHZ ", "hz",  "INF",  "-3.46 dB",
                                                               "",    "\xff\xfe", "1e999", "nan", "60s", nullptr};
        std::string random_text;
        const char* text = nullptr;
        // About 64 in 256 texts are random, up to 16 non-NUL bytes; the others come from the list,
        // which includes invalid UTF-8 and null.
        if (in_.chance(64)) {
            random_text = in_.text(16);
            text = random_text.c_str();
        } else {
            text = in_.pick(texts);
        }
        const bool null_out = in_.chance(20);
        note("params.text_to_value " + name(t) + " " + std::to_string(id) + (text ? " \"" + std::string(text) + "\"" : " null") +
             (null_out ? " null out" : ""));
        std::optional<double> parsed;
        bool wanted = false;
        if (admitted(t)) {
            if (id == CLAP_INVALID_ID) {
                refuse(t.slot, "Received invalid parameter 'Invalid param_id'");
            } else if (product::is_known_param(id) && (parsed = product::parse_value(id, product::decode_utf8_lossy(text)))) {
                if (null_out) refuse(t.slot, "Plugin method was called with null double pointer");
                wanted = !null_out;
            }
        }
        double value = -12345.0;
        const bool ok = lib_.params->text_to_value(plugin_of(t), id, text, null_out ? nullptr : &value);
        expect(ok == wanted, "params.text_to_value answered wrongly");
        // NaN on both sides counts as equal.
        if (ok) expect(value == *parsed || (std::isnan(value) && std::isnan(*parsed)), "params.text_to_value gave another value");
    }
    void params_flush() {
        const Target t = target();
        HostileEvents events;
        // Events for a 64-frame block and an output list of any kind; flush answers nothing, so
        // only admission refusals are checked.
        events.generate(in_, 64);
        HostileOutput out(in_);
        note("params.flush " + name(t) + ", " + std::to_string(events.visible()) + " events");
        (void)admitted(t);
        lib_.params->flush(plugin_of(t), events.clap(), out.clap());
    }

    // ---- ports and latency

    void ports_count() {
        const Target t = target();
        // One coin picks audio or note ports, another the side. Note ports always count 0 without
        // a report; audio ports count 1 when the call is admitted.
        const bool audio = in_.chance(128);
        const bool is_input = in_.chance(128);
        note(std::string(audio ? "audio" : "note") + "_ports.count " + name(t));
        const bool goes = admitted(t);
        if (audio) {
            expect_eq(lib_.audio_ports->count(plugin_of(t), is_input), goes ? 1u : 0u, "audio_ports.count");
        } else {
            expect_eq(lib_.note_ports->count(plugin_of(t), is_input), 0u, "note_ports.count");
        }
    }
    void audio_ports_get() {
        const Target t = target();
        static constexpr std::array<std::uint32_t, 5> indexes = {0, 0, 0, 1, 99};
        const std::uint32_t index = in_.pick(indexes);
        const bool is_input = in_.chance(128);
        const bool null_info = in_.chance(24);
        note("audio_ports.get " + name(t) + " " + std::to_string(index) + (null_info ? " null info" : ""));
        bool wanted = false;
        if (admitted(t)) {
            if (null_info) {
                refuse(t.slot, "Plugin method was called with null clap_audio_port_info pointer");
            } else {
                // Port 0 exists on each side; any other index answers false without a report.
                wanted = index == 0;
            }
        }
        clap_audio_port_info_t info{};
        const bool ok = lib_.audio_ports->get(plugin_of(t), index, is_input, null_info ? nullptr : &info);
        expect(ok == wanted, "audio_ports.get answered wrongly");
        if (ok) {
            expect(info.channel_count == 2 && std::string(info.name) == (is_input ? "Stereo Input" : "Stereo Output"),
                   "audio_ports.get described another port");
        }
    }
    void note_ports_get() {
        const Target t = target();
        const bool null_info = in_.chance(64);
        note("note_ports.get " + name(t) + (null_info ? " null info" : ""));
        if (admitted(t) && null_info) refuse(t.slot, "Plugin method was called with null clap_note_port_info pointer");
        clap_note_port_info_t info{};
        // No note port exists, so get always answers false, whatever the index or side.
        expect(!lib_.note_ports->get(plugin_of(t), in_.byte(), in_.chance(128), null_info ? nullptr : &info),
               "note_ports.get found a port");
    }
    void tail_get() {
        const Target t = target();
        note("tail.get " + name(t));
        // At least the two frames of the engine at any rate; INT32_MAX at Length's Infinite.
        const bool answered = admitted(t);
        const std::uint32_t tail = lib_.tail->get(plugin_of(t));
        expect(answered ? tail > 0 && tail <= 2147483647u : tail == 0, "tail.get answered wrongly");
    }
    void remote_controls_get() {
        const Target t = target();
        const std::uint32_t index = in_.below(4);
        const bool null_page = in_.chance(32);
        note("remote_controls.count and get " + name(t) + " page " + std::to_string(index) +
             (null_page ? " null page" : ""));
        // admitted runs twice on purpose: count and get each report their own refusal for a bad
        // target.
        const std::uint32_t pages = admitted(t) ? 2u : 0u;
        expect_eq(lib_.remote_controls->count(plugin_of(t)), pages, "remote_controls.count");
        bool wanted = false;
        if (admitted(t)) {
            if (null_page) {
                refuse(t.slot, "Plugin method was called with null clap_remote_controls_page pointer");
            } else {
                wanted = index < pages;
            }
        }
        clap_remote_controls_page_t page{};
        const bool ok = lib_.remote_controls->get(plugin_of(t), index, null_page ? nullptr : &page);
        expect(ok == wanted, "remote_controls.get answered wrongly");
        // Page ids are 1001 plus the page index.
        if (ok) expect(page.page_id == 1001u + index, "remote_controls.get gave another page");
    }
    void latency_get() {
        const Target t = target();
        note("latency.get " + name(t));
        (void)admitted(t);
        // Latency is 0 whether or not the call was admitted.
        expect_eq(lib_.latency->get(plugin_of(t)), 0u, "latency.get");
    }

    // ---- clap.state

    // A context for clap.state-context: mostly the three there are, now and then another.
    std::uint32_t context_type() {
        // Preset appears twice to weight it; 0 and 4 fall outside the range known_context accepts.
        static constexpr std::array<std::uint32_t, 6> types = {
            CLAP_STATE_CONTEXT_FOR_PRESET, CLAP_STATE_CONTEXT_FOR_DUPLICATE, CLAP_STATE_CONTEXT_FOR_PROJECT,
            CLAP_STATE_CONTEXT_FOR_PRESET, 0, 4};
        return in_.pick(types);
    }
    static bool known_context(std::uint32_t context_type) { return context_type >= 1 && context_type <= 3; }
    static std::string unknown_context(std::uint32_t context_type) {
        return "Received invalid parameter 'context_type " + std::to_string(context_type) + "'";
    }

    void state_save() { state_save_in(std::nullopt); }
    void state_context_save() { state_save_in(context_type()); }
    // clap.state's save, or clap.state-context's in a context: the same checks and answers, and
    // every kind of saved blob loads later.
    void state_save_in(std::optional<std::uint32_t> context) {
        // Refusals are checked in order: null stream, unknown context, then the stream's kind;
        // only Whole and Trickle streams save. Each saved blob is kept for later loads, at most
        // four, with the oldest dropped first.
        const Target t = target();
        HostStream stream(in_);
        const bool null_stream = in_.chance(16);
        note((context ? "state_context.save(" + std::to_string(*context) + ") " : std::string("state.save ")) +
             name(t) + " stream kind " + std::to_string(static_cast<int>(stream.kind)) +
             (null_stream ? " null stream" : ""));
        bool wanted = false;
        if (admitted(t)) {
            if (null_stream) {
                refuse(t.slot, "Plugin method was called with null clap_ostream pointer");
            } else if (context && !known_context(*context)) {
                refuse(t.slot, unknown_context(*context));
            } else {
                switch (stream.kind) {
                case HostStream::Kind::NoFunction: refuse(t.slot, "Host stream cannot be written", own_error); break;
                case HostStream::Kind::Fails: refuse(t.slot, "Host stream write failed", own_error); break;
                case HostStream::Kind::Nothing: refuse(t.slot, "Host stream accepted no bytes", own_error); break;
                case HostStream::Kind::TooMuch: refuse(t.slot, "Host stream wrote more bytes than given", own_error); break;
                default: wanted = true; break;
                }
            }
        }
        const bool ok = context ? lib_.state_context->save(plugin_of(t), null_stream ? nullptr : &stream.out, *context)
                                : lib_.state->save(plugin_of(t), null_stream ? nullptr : &stream.out);
        expect(ok == wanted, "state.save answered wrongly");
        if (ok) {
            if (saved_.size() >= 4) saved_.erase(saved_.begin());
            saved_.push_back(std::move(stream.bytes));
        }
    }
    void state_load() { state_load_in(std::nullopt); }
    void state_context_load() { state_load_in(context_type()); }
    void state_load_in(std::optional<std::uint32_t> context) {
        const Target t = target();
        HostStream stream(in_);
        const bool null_stream = in_.chance(16);
        // A project the plug-in saved, one cut short, or any bytes at all.
        const std::uint32_t content = in_.below(4);
        bool whole_project = false;
        // 0 loads a saved blob whole, 1 a prefix strictly shorter than it, and 2 and 3 up to 79
        // random bytes; with nothing saved yet, 0 and 1 also give random bytes.
        if (content <= 1 && !saved_.empty()) {
            stream.bytes = saved_[in_.below(static_cast<std::uint32_t>(saved_.size()))];
            whole_project = content == 0;
            if (!whole_project && !stream.bytes.empty()) stream.bytes.resize(in_.below(static_cast<std::uint32_t>(stream.bytes.size())));
        } else {
            stream.bytes.resize(in_.below(80));
            for (auto& b : stream.bytes) b = in_.byte();
        }
        note((context ? "state_context.load(" + std::to_string(*context) + ") " : std::string("state.load ")) +
             name(t) + " stream kind " + std::to_string(static_cast<int>(stream.kind)) + ", " +
             std::to_string(stream.bytes.size()) + " bytes" + (whole_project ? " (a saved project)" : "") +
             (null_stream ? " null stream" : ""));
        bool predicted = true; // otherwise any answer, but a refusal says why
        bool wanted = false;
        if (admitted(t)) {
            if (null_stream) {
                refuse(t.slot, "Plugin method was called with null clap_istream pointer");
            } else if (context && !known_context(*context)) {
                refuse(t.slot, unknown_context(*context));
            } else {
                switch (stream.kind) {
                case HostStream::Kind::NoFunction: refuse(t.slot, "Host stream cannot be read", own_error); break;
                case HostStream::Kind::Fails: refuse(t.slot, "Host stream read failed", own_error); break;
                case HostStream::Kind::TooMuch: refuse(t.slot, "Host stream read more bytes than asked", own_error); break;
                default:
                    // Only a whole saved blob, read through a stream that reports its bytes, must
                    // load. Anything else may load or be refused, and a refusal must then give its
                    // reason.
                    wanted = whole_project && stream.kind != HostStream::Kind::Nothing;
                    predicted = wanted;
                    break;
                }
            }
        }
        const bool ok = context ? lib_.state_context->load(plugin_of(t), null_stream ? nullptr : &stream.in, *context)
                                : lib_.state->load(plugin_of(t), null_stream ? nullptr : &stream.in);
        if (predicted) {
            expect(ok == wanted, "state.load answered wrongly");
        } else if (!ok) {
            // The reason is the plug-in's own, so any text at error severity is accepted.
            refuse(t.slot, any_text, own_error); // the blob's own reason
        }
    }

    // ---- clap.gui (never with this platform's window api and a real window: no editor opens)

    void gui_api() {
        const Target t = target();
        static constexpr std::array<const char*, 6> apis = {CLAP_WINDOW_API_X11, CLAP_WINDOW_API_WIN32, CLAP_WINDOW_API_COCOA,
                                                            CLAP_WINDOW_API_WAYLAND, "X11", nullptr};
        const char* api = in_.pick(apis);
        const bool floating = in_.chance(64);
        const bool preferred = in_.chance(64);
        // About 64 in 256 calls ask for the preferred api instead, with either out pointer
        // possibly null.
        if (preferred) {
            const bool null_api = in_.chance(64);
            const bool null_floating = in_.chance(64);
            note("gui.get_preferred_api " + name(t));
            const char* answer = nullptr;
            bool is_floating = true;
            const bool wanted = admitted(t);
            const bool ok = lib_.gui->get_preferred_api(plugin_of(t), null_api ? nullptr : &answer,
                                                        null_floating ? nullptr : &is_floating);
            expect(ok == wanted, "gui.get_preferred_api answered wrongly");
            // The preferred window is embedded X11.
            if (ok && !null_api) expect(answer != nullptr && std::string(answer) == CLAP_WINDOW_API_X11, "another preferred api");
            if (ok && !null_floating) expect(!is_floating, "a floating preferred window");
            return;
        }
        note("gui.is_api_supported " + name(t) + " " + (api ? api : "null") + (floating ? " floating" : ""));
        const bool goes = admitted(t);
        const bool ok = lib_.gui->is_api_supported(plugin_of(t), api, floating);
        // This platform's own api depends on the machine having a web view engine.
        const bool may = goes && api != nullptr && std::string(api) == CLAP_WINDOW_API_X11 && !floating;
        // So an accepted api must be embedded X11, and a refusal is always allowed.
        expect(!ok || may, "gui.is_api_supported accepted an api it cannot show");
    }
    void gui_create() {
        const Target t = target();
        static constexpr std::array<const char*, 5> apis = {CLAP_WINDOW_API_WIN32, CLAP_WINDOW_API_COCOA, "", "X11", nullptr};
        const bool floating = in_.chance(128);
        // A floating request always asks for X11, and the other requests ask for apis the plug-in
        // does not offer, so create must fail every time.
        const char* api = floating ? CLAP_WINDOW_API_X11 : in_.pick(apis);
        note("gui.create " + name(t) + " " + (api ? api : "null") + (floating ? " floating" : ""));
        (void)admitted(t);
        expect(!lib_.gui->create(plugin_of(t), api, floating), "gui.create accepted an api it does not offer");
    }
    void gui_destroy() {
        const Target t = target();
        note("gui.destroy " + name(t));
        (void)admitted(t);
        lib_.gui->destroy(plugin_of(t));
    }
    void gui_set_scale() {
        const Target t = target();
        static constexpr std::array<double, 8> scales = {1.0, 2.0, 1.5, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                                                         std::numeric_limits<double>::infinity(), 1e-300};
        // Zero, negative, NaN and infinite scales are refused; 1e-300 is positive and accepted.
        const double scale = in_.pick(scales);
        note("gui.set_scale " + name(t) + " " + std::to_string(scale));
        bool wanted = false;
        if (admitted(t)) {
            wanted = std::isfinite(scale) && scale > 0;
            if (!wanted) refuse(t.slot, "GUI scale factor must be finite and positive");
        }
        expect(lib_.gui->set_scale(plugin_of(t), scale) == wanted, "gui.set_scale answered wrongly");
    }
    void gui_size() {
        const Target t = target();
        const bool adjust = in_.chance(128);
        // About one call in four draws a second byte, whose low two bits null the width (bit 0) or
        // the height (bit 1); a value of 0 in that byte still passes both.
        const std::uint8_t nulls = in_.byte() % 4 == 0 ? in_.byte() % 4 : 0;
        note(std::string(adjust ? "gui.adjust_size " : "gui.get_size ") + name(t) + " nulls " + std::to_string(nulls));
        bool wanted = false;
        if (admitted(t)) {
            if (nulls != 0) refuse(t.slot, "Plugin method was called with null uint32_t pointer");
            wanted = nulls == 0;
        }
        std::uint32_t width = in_.u32(), height = in_.u32();
        std::uint32_t* w = (nulls & 1) != 0 ? nullptr : &width;
        std::uint32_t* h = (nulls & 2) != 0 ? nullptr : &height;
        const bool ok = adjust ? lib_.gui->adjust_size(plugin_of(t), w, h) : lib_.gui->get_size(plugin_of(t), w, h);
        expect(ok == wanted, "gui size answered wrongly");
    }
    void gui_resize_hints() {
        const Target t = target();
        const bool null_hints = in_.chance(64);
        note("gui.get_resize_hints/can_resize " + name(t) + (null_hints ? " null hints" : ""));
        bool wanted = false;
        if (admitted(t)) {
            if (null_hints) refuse(t.slot, "Plugin method was called with null clap_gui_resize_hints pointer");
            wanted = !null_hints;
        }
        clap_gui_resize_hints_t hints{};
        expect(lib_.gui->get_resize_hints(plugin_of(t), null_hints ? nullptr : &hints) == wanted,
               "gui.get_resize_hints answered wrongly");
        (void)admitted(t);
        expect(!lib_.gui->can_resize(plugin_of(t)), "gui.can_resize said yes");
    }
    void gui_set_size() {
        const Target t = target();
        const std::uint32_t width = in_.chance(128) ? in_.u32() : in_.below(2000);
        const std::uint32_t height = in_.chance(128) ? in_.u32() : in_.below(2000);
        note("gui.set_size " + name(t) + " " + std::to_string(width) + "x" + std::to_string(height));
        // An admitted instance accepts any size, 0 and UINT32_MAX included.
        const bool wanted = admitted(t);
        expect(lib_.gui->set_size(plugin_of(t), width, height) == wanted, "gui.set_size answered wrongly");
    }
    void gui_set_parent() {
        const Target t = target();
        const std::uint32_t kind = in_.below(4);
        clap_window_t window{};
        // Kind 0 passes no window, 1 a win32 one, 2 one with a null api and 3 X11 with window 0;
        // an admitted instance refuses all of them.
        window.api = kind == 1 ? CLAP_WINDOW_API_WIN32 : kind == 2 ? nullptr : CLAP_WINDOW_API_X11;
        window.x11 = 0;
        note("gui.set_parent " + name(t) + " window kind " + std::to_string(kind));
        if (admitted(t)) {
            refuse(t.slot, kind == 3 ? "Host provided a null X11 parent window" : "Host did not provide an X11 parent window");
        }
        expect(!lib_.gui->set_parent(plugin_of(t), kind == 0 ? nullptr : &window), "gui.set_parent accepted no window");
    }
    void gui_small() {
        const Target t = target();
        const std::uint32_t which = in_.below(4);
        const bool null_argument = in_.chance(128);
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = in_.u32();
        static constexpr std::array<const char*, 4> names = {"set_transient", "suggest_title", "show", "hide"};
        note(std::string("gui.") + names[which] + " " + name(t) + (null_argument ? " null argument" : ""));
        const bool wanted = admitted(t);
        const clap_plugin_t* p = plugin_of(t);
        // set_transient, show and hide answer whether the call was admitted; suggest_title answers
        // nothing.
        switch (which) {
        case 0: expect(lib_.gui->set_transient(p, null_argument ? nullptr : &window) == wanted, "gui.set_transient"); break;
        case 1: lib_.gui->suggest_title(p, null_argument ? nullptr : "A \xff title"); break;
        case 2: expect(lib_.gui->show(p) == wanted, "gui.show answered wrongly"); break;
        default: expect(lib_.gui->hide(p) == wanted, "gui.hide answered wrongly"); break;
        }
    }

    // ---- clap.undo_delta/4 and clap.timer-support

    void undo_properties() {
        const Target t = target();
        const bool null_properties = in_.chance(40);
        note("undo_delta.get_delta_properties " + name(t) + (null_properties ? " null" : ""));
        const bool goes = admitted(t);
        if (goes && null_properties) refuse(t.slot, "Plugin method was called with null clap_undo_delta_properties pointer");
        clap_undo_delta_properties_t properties{};
        // Cleared first, so the check sees what the plug-in wrote.
        properties.has_delta = false;
        lib_.undo_delta->get_delta_properties(plugin_of(t), null_properties ? nullptr : &properties);
        if (goes && !null_properties) {
            // Every instance has its undo history, whether the host offers undo or not.
            expect(properties.has_delta && properties.are_deltas_persistent &&
                       properties.format_version == shell::undo_delta_format_version,
                   "undo_delta.get_delta_properties described another delta");
        }
    }
    void undo_can_use() {
        const Target t = target();
        // Versions 0 to 2; only the shell's current format version is accepted.
        const clap_id version = in_.below(3);
        note("undo_delta.can_use_delta_format_version " + name(t) + " " + std::to_string(version));
        const bool wanted = admitted(t) && version == shell::undo_delta_format_version;
        expect(lib_.undo_delta->can_use_delta_format_version(plugin_of(t), version) == wanted,
               "undo_delta.can_use_delta_format_version answered wrongly");
    }
    void undo_apply() {
        const Target t = target();
        const bool redo = in_.chance(128);
        std::vector<std::uint8_t> delta;
        const std::uint32_t kind = in_.below(4);
        // 0: the valid delta; 1: up to 63 random bytes; 2: the valid delta with one byte xored by
        // 1 to 255, so that byte always changes; 3: a null pointer with a size of 0 to 2. Kind 2
        // with an empty valid delta leaves the delta empty.
        if (kind == 0) {
            delta = lib_.valid_delta;
        } else if (kind == 1) {
            delta.resize(in_.below(64));
            for (auto& b : delta) b = in_.byte();
        } else if (kind == 2 && !lib_.valid_delta.empty()) {
            delta = lib_.valid_delta;
            delta[in_.below(static_cast<std::uint32_t>(delta.size()))] ^= static_cast<std::uint8_t>(1 + in_.byte() % 255);
        }
        const bool null_delta = kind == 3;
        const std::size_t size = null_delta ? in_.below(3) : delta.size();
        // An empty vector's data may be null, which is allowed with size 0.
        const void* bytes = null_delta ? nullptr : delta.data();
        note(std::string("undo_delta.") + (redo ? "redo " : "undo ") + name(t) + " " + std::to_string(size) + " bytes" +
             (null_delta ? " null" : ""));
        bool wanted = false;
        if (admitted(t)) {
            if (bytes == nullptr && size != 0) {
                refuse(t.slot, "Plugin method was called with null delta pointer");
            } else {
                // The prediction runs the shell's own decoder on the same bytes; a null pointer
                // with size 0 counts as an empty delta.
                wanted = shell::decode_undo_delta(std::span<const std::uint8_t>(delta.data(), size)).ok();
            }
        }
        const bool ok = redo ? lib_.undo_delta->redo(plugin_of(t), 1, bytes, size) : lib_.undo_delta->undo(plugin_of(t), 1, bytes, size);
        expect(ok == wanted, "undo_delta undo/redo answered wrongly");
    }
    void on_timer() {
        const Target t = target();
        // Timer ids 0 to 2; on_timer answers nothing, so only admission refusals are checked.
        const clap_id id = in_.below(3);
        note("timer_support.on_timer " + name(t) + " " + std::to_string(id));
        (void)admitted(t);
        lib_.timer->on_timer(plugin_of(t), id);
    }

    Bytes& in_;
    Library& lib_;
    // Inits minus deinits, never below zero; get_factory, get_plugin_descriptor and create base
    // their predictions on it.
    std::uint64_t entry_count_ = 0;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<std::string> expected_stderr_;
    // Blobs from successful saves, oldest first, for later loads.
    std::vector<std::vector<std::uint8_t>> saved_;
    std::vector<std::string> trace_;
    std::string failure_;
    // Depth of calls made from inside init; init nests only at 0, and destroy does nothing above
    // it.
    int nesting_ = 0;
};

} // namespace

// Empty when the sequence met every prediction; otherwise the first failure followed by the recent
// calls.
std::string run_sequence(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    Run run(in);
    return run.go();
}

} // namespace nivora::misuse
