/* Our declarations of the CLAP 1.2.2 C ABI: base types, entry, factory, plug-in, host,
 * events, audio buffers, process and streams. Names, values and layout follow the public API. */
#pragma once

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(_WIN32) || defined(__CYGWIN__)
/* On Windows every function pointer of the ABI uses the cdecl calling convention, so host and
   plug-in agree on how arguments are passed whatever each compiler's default is. */
#define CLAP_ABI __cdecl
/* Exports the entry symbol from the plug-in's DLL so the host can look it up by name. */
#define CLAP_EXPORT __declspec(dllexport)
#else
#define CLAP_ABI
/* Elsewhere the entry symbol gets default visibility, which keeps it exported even when the
   library is built with hidden visibility. */
#define CLAP_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
/* Lets the id strings and the version constant be constexpr in C++ while staying plain const in C. */
#define CLAP_CONSTEXPR constexpr
#else
#define CLAP_CONSTEXPR
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* version */
typedef struct clap_version {
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} clap_version_t;

#define CLAP_VERSION_MAJOR 1
#define CLAP_VERSION_MINOR 2
#define CLAP_VERSION_REVISION 2
/* Brace initializer usable for CLAP_VERSION and for the clap_version field of descriptors and
   entries. */
#define CLAP_VERSION_INIT {(uint32_t)CLAP_VERSION_MAJOR, (uint32_t)CLAP_VERSION_MINOR, (uint32_t)CLAP_VERSION_REVISION}
static const CLAP_CONSTEXPR clap_version_t CLAP_VERSION = CLAP_VERSION_INIT;

/* Only the major number is checked: any version with major 1 or more passes, so 1.0.0 and 1.2.2
   are both accepted and only 0.x is refused; minor and revision play no part. */
static inline bool clap_version_is_compatible(const clap_version_t v) { return v.major >= 1; }

/* ids, time and string sizes */
typedef uint32_t clap_id;
/* Sentinel for "no id", so UINT32_MAX is never a valid parameter or port id. */
static const clap_id CLAP_INVALID_ID = UINT32_MAX;

typedef int64_t clap_beattime;
typedef int64_t clap_sectime;
/* Beat and second times are fixed point with 31 fractional bits: 1 << 31 is one beat or one
   second, so 1.5 beats is stored as 3221225472. */
static const int64_t CLAP_BEATTIME_FACTOR = 1LL << 31;
static const int64_t CLAP_SECTIME_FACTOR = 1LL << 31;

/* Capacities of the fixed char arrays in the info structs, counting the terminating zero. */
enum { CLAP_NAME_SIZE = 256, CLAP_PATH_SIZE = 1024 };

/* forward declarations */
struct clap_plugin;
struct clap_host;

/* streams */
typedef struct clap_istream {
    /* Belongs to whoever provides the stream; the read callback gets the stream itself and finds
       its own state through ctx. */
    void* ctx;
    /* returns the number of bytes read; 0 means end of file, -1 an error */
    int64_t(CLAP_ABI* read)(const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;

/* A write that returns less than size is a partial write, so a caller keeps calling with the rest
   of the buffer until everything is written or -1 comes back. */
typedef struct clap_ostream {
    void* ctx;
    /* returns the number of bytes written; -1 means an error */
    int64_t(CLAP_ABI* write)(const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

/* events */
typedef struct clap_event_header {
    /* Byte size of the whole event including this header, so a reader can step over event types it
       does not know. */
    uint32_t size;
    /* Offset in frames of the event from the first frame of the current process block. */
    uint32_t time;
    /* Together with type it selects the struct that follows; the type values below only mean what
       they say in CLAP_CORE_EVENT_SPACE_ID. */
    uint16_t space_id;
    uint16_t type;
    /* Bits of clap_event_flags. */
    uint32_t flags;
} clap_event_header_t;

static const uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

enum clap_event_flags {
    /* The event comes from a live user action, not from playback of recorded automation. */
    CLAP_EVENT_IS_LIVE = 1 << 0,
    /* Asks the host not to record this event into automation. */
    CLAP_EVENT_DONT_RECORD = 1 << 1,
};

/* Values of header.type in the core space; the four note types share clap_event_note_t and the two
   gesture types share clap_event_param_gesture_t. */
enum {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

typedef struct clap_event_note {
    clap_event_header_t header;
    /* Here and in the parameter events, -1 in note_id, port_index, channel or key is a wildcard
       matching every note, port, channel or key. */
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    /* Velocity as a fraction from 0 to 1. */
    double velocity;
} clap_event_note_t;

typedef struct clap_event_param_value {
    clap_event_header_t header;
    clap_id param_id;
    /* Opaque value the plug-in tied to this parameter, handed back with each event so it can reach
       the parameter without looking up param_id. */
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    /* The parameter's new value in its own units. */
    double value;
} clap_event_param_value_t;

typedef struct clap_event_param_mod {
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    /* Offset added on top of the parameter's value, in the same units; it does not replace the
       value, and 0 removes the modulation. */
    double amount;
} clap_event_param_mod_t;

/* Begin and end events bracket one user adjustment of a parameter, such as a knob drag. */
typedef struct clap_event_param_gesture {
    clap_event_header_t header;
    clap_id param_id;
} clap_event_param_gesture_t;

enum clap_transport_flags {
    /* Each flag says whether the matching fields of clap_event_transport_t are valid; fields whose
       flag is clear carry no meaning. */
    CLAP_TRANSPORT_HAS_TEMPO = 1 << 0,
    CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1 << 1,
    CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1 << 2,
    CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1 << 3,
    CLAP_TRANSPORT_IS_PLAYING = 1 << 4,
    CLAP_TRANSPORT_IS_RECORDING = 1 << 5,
    CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1 << 6,
    CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1 << 7,
};

typedef struct clap_event_transport {
    clap_event_header_t header;
    /* Bits of clap_transport_flags. */
    uint32_t flags;
    /* Beat positions are in CLAP_BEATTIME_FACTOR units and second positions in CLAP_SECTIME_FACTOR
       units. */
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    /* Tempo in beats per minute; tempo_inc is its change per frame over this block. */
    double tempo;
    double tempo_inc;
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    /* Where the current bar starts, in beat time. */
    clap_beattime bar_start;
    int32_t bar_number;
    /* A 6/8 signature is stored as tsig_num 6 and tsig_denom 8. */
    uint16_t tsig_num;
    uint16_t tsig_denom;
} clap_event_transport_t;

typedef struct clap_event_midi {
    clap_event_header_t header;
    /* Index of the note port the message came in on or goes out through. */
    uint16_t port_index;
    /* Exactly the three bytes of one MIDI 1.0 message; SysEx travels as its own event type. */
    uint8_t data[3];
} clap_event_midi_t;

/* A read-only list owned by the host; get takes an index in [0, size) and events come ordered by
   header.time. */
typedef struct clap_input_events {
    void* ctx;
    uint32_t(CLAP_ABI* size)(const struct clap_input_events* list);
    const clap_event_header_t*(CLAP_ABI* get)(const struct clap_input_events* list, uint32_t index);
} clap_input_events_t;

typedef struct clap_output_events {
    void* ctx;
    /* Returns false when the host did not accept the event. */
    bool(CLAP_ABI* try_push)(const struct clap_output_events* list, const clap_event_header_t* event);
} clap_output_events_t;

/* audio buffers and process */
typedef struct clap_audio_buffer {
    /* Per-channel sample pointer arrays; the one matching the port's sample size is set and the
       other is null. */
    float** data32;
    double** data64;
    uint32_t channel_count;
    /* Delay in frames that this buffer carries relative to the host's timeline. */
    uint32_t latency;
    /* Bit i set means every sample of channel i has the same value in this block, so silence is
       known without scanning; only the first 64 channels can be flagged. */
    uint64_t constant_mask;
} clap_audio_buffer_t;

enum {
    /* The plug-in failed and the host treats the block's output as invalid. */
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    /* Processing may stop once input and output are both quiet. */
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    /* The plug-in is still producing its tail after the input went quiet. */
    CLAP_PROCESS_TAIL = 3,
    /* The host may stop calling process until new input or events arrive. */
    CLAP_PROCESS_SLEEP = 4,
};
typedef int32_t clap_process_status;

typedef struct clap_process {
    /* A frame counter that keeps running across blocks, or -1 when the host has none. */
    int64_t steady_time;
    uint32_t frames_count;
    /* May be null when the host gives no transport information. */
    const clap_event_transport_t* transport;
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    /* Both lists are valid only for the duration of this process call. */
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
} clap_process_t;

/* host */
typedef struct clap_host {
    clap_version_t clap_version;
    /* Reserved for the host; the plug-in leaves it alone. */
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    /* Returns the host's struct for extension_id, or null when the host does not offer it; the
       plug-in casts it to the matching clap_host_* type. */
    const void*(CLAP_ABI* get_extension)(const struct clap_host* host, const char* extension_id);
    /* Asks the host to deactivate the plug-in and activate it again. */
    void(CLAP_ABI* request_restart)(const struct clap_host* host);
    /* Asks the host to resume calling process after the plug-in asked it to sleep. */
    void(CLAP_ABI* request_process)(const struct clap_host* host);
    /* Asks the host to call the plug-in's on_main_thread soon, from the main thread. */
    void(CLAP_ABI* request_callback)(const struct clap_host* host);
} clap_host_t;

/* plug-in */
typedef struct clap_plugin_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    /* Null-terminated array of feature strings such as the CLAP_PLUGIN_FEATURE_ values below. */
    const char* const* features;
} clap_plugin_descriptor_t;

/* Calls come in order: init once, then any number of activate and deactivate pairs, inside each
   active span start_processing and stop_processing pairs around process calls, and destroy last. */
typedef struct clap_plugin {
    const clap_plugin_descriptor_t* desc;
    /* Reserved for the plug-in's own instance state. */
    void* plugin_data;
    bool(CLAP_ABI* init)(const struct clap_plugin* plugin);
    void(CLAP_ABI* destroy)(const struct clap_plugin* plugin);
    /* The bounds are the smallest and largest frames_count of process calls until deactivate. */
    bool(CLAP_ABI* activate)(const struct clap_plugin* plugin, double sample_rate,
                             uint32_t min_frames_count, uint32_t max_frames_count);
    void(CLAP_ABI* deactivate)(const struct clap_plugin* plugin);
    bool(CLAP_ABI* start_processing)(const struct clap_plugin* plugin);
    void(CLAP_ABI* stop_processing)(const struct clap_plugin* plugin);
    /* Clears running state such as voices and delay lines without a deactivation. */
    void(CLAP_ABI* reset)(const struct clap_plugin* plugin);
    clap_process_status(CLAP_ABI* process)(const struct clap_plugin* plugin, const clap_process_t* process);
    /* Returns the plug-in's struct for id, or null when the extension is not implemented. */
    const void*(CLAP_ABI* get_extension)(const struct clap_plugin* plugin, const char* id);
    /* Runs on the main thread in answer to the host's request_callback. */
    void(CLAP_ABI* on_main_thread)(const struct clap_plugin* plugin);
} clap_plugin_t;

/* standard plug-in features */
#define CLAP_PLUGIN_FEATURE_INSTRUMENT "instrument"
#define CLAP_PLUGIN_FEATURE_AUDIO_EFFECT "audio-effect"
#define CLAP_PLUGIN_FEATURE_NOTE_EFFECT "note-effect"
#define CLAP_PLUGIN_FEATURE_NOTE_DETECTOR "note-detector"
#define CLAP_PLUGIN_FEATURE_ANALYZER "analyzer"
/* Subcategories that refine a main category such as instrument or audio-effect. */
#define CLAP_PLUGIN_FEATURE_SYNTHESIZER "synthesizer"
#define CLAP_PLUGIN_FEATURE_SAMPLER "sampler"
#define CLAP_PLUGIN_FEATURE_DRUM "drum"
#define CLAP_PLUGIN_FEATURE_DRUM_MACHINE "drum-machine"
#define CLAP_PLUGIN_FEATURE_FILTER "filter"
#define CLAP_PLUGIN_FEATURE_PHASER "phaser"
#define CLAP_PLUGIN_FEATURE_EQUALIZER "equalizer"
#define CLAP_PLUGIN_FEATURE_DEESSER "de-esser"
#define CLAP_PLUGIN_FEATURE_PHASE_VOCODER "phase-vocoder"
#define CLAP_PLUGIN_FEATURE_GRANULAR "granular"
#define CLAP_PLUGIN_FEATURE_FREQUENCY_SHIFTER "frequency-shifter"
#define CLAP_PLUGIN_FEATURE_PITCH_SHIFTER "pitch-shifter"
#define CLAP_PLUGIN_FEATURE_DISTORTION "distortion"
#define CLAP_PLUGIN_FEATURE_TRANSIENT_SHAPER "transient-shaper"
#define CLAP_PLUGIN_FEATURE_COMPRESSOR "compressor"
#define CLAP_PLUGIN_FEATURE_EXPANDER "expander"
#define CLAP_PLUGIN_FEATURE_GATE "gate"
#define CLAP_PLUGIN_FEATURE_LIMITER "limiter"
#define CLAP_PLUGIN_FEATURE_FLANGER "flanger"
#define CLAP_PLUGIN_FEATURE_CHORUS "chorus"
#define CLAP_PLUGIN_FEATURE_DELAY "delay"
#define CLAP_PLUGIN_FEATURE_REVERB "reverb"
#define CLAP_PLUGIN_FEATURE_TREMOLO "tremolo"
#define CLAP_PLUGIN_FEATURE_GLITCH "glitch"
#define CLAP_PLUGIN_FEATURE_UTILITY "utility"
#define CLAP_PLUGIN_FEATURE_PITCH_CORRECTION "pitch-correction"
#define CLAP_PLUGIN_FEATURE_RESTORATION "restoration"
#define CLAP_PLUGIN_FEATURE_MULTI_EFFECTS "multi-effects"
#define CLAP_PLUGIN_FEATURE_MIXING "mixing"
#define CLAP_PLUGIN_FEATURE_MASTERING "mastering"
#define CLAP_PLUGIN_FEATURE_MONO "mono"
#define CLAP_PLUGIN_FEATURE_STEREO "stereo"
#define CLAP_PLUGIN_FEATURE_SURROUND "surround"
#define CLAP_PLUGIN_FEATURE_AMBISONIC "ambisonic"

/* factory */
static CLAP_CONSTEXPR const char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

/* get_plugin_descriptor takes an index in [0, get_plugin_count); create_plugin returns null for an
   unknown plugin_id, and its result still needs init before use. */
typedef struct clap_plugin_factory {
    uint32_t(CLAP_ABI* get_plugin_count)(const struct clap_plugin_factory* factory);
    const clap_plugin_descriptor_t*(CLAP_ABI* get_plugin_descriptor)(
        const struct clap_plugin_factory* factory, uint32_t index);
    const clap_plugin_t*(CLAP_ABI* create_plugin)(const struct clap_plugin_factory* factory,
                                                  const clap_host_t* host, const char* plugin_id);
} clap_plugin_factory_t;

/* entry */
typedef struct clap_plugin_entry {
    /* The entry is exported as clap_entry; the host calls init once before any get_factory and
       deinit once at the end. */
    clap_version_t clap_version;
    /* Path of the plug-in file the host loaded, so the plug-in can find files next to it. */
    bool(CLAP_ABI* init)(const char* plugin_path);
    void(CLAP_ABI* deinit)(void);
    /* Returns null for a factory id the plug-in does not provide. */
    const void*(CLAP_ABI* get_factory)(const char* factory_id);
} clap_plugin_entry_t;

#ifdef __cplusplus
}
#endif
