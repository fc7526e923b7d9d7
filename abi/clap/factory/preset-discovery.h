/* The preset discovery factory: a host indexes a plug-in's presets without an instance. */
#pragma once
#include "../core.h"
#include "../timestamp.h"
#include "../universal-plugin-id.h"
#ifdef __cplusplus
extern "C" {
#endif

/* The final id and the draft id name the same factory, so a plug-in can answer get_factory for
   either one. */
static CLAP_CONSTEXPR const char CLAP_PRESET_DISCOVERY_FACTORY_ID[] = "clap.preset-discovery-factory/2";
static CLAP_CONSTEXPR const char CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT[] =
    "clap.preset-discovery-factory/draft-2";

/* With PLUGIN the presets live inside the plug-in itself, so no path is involved. */
enum clap_preset_discovery_location_kind {
    CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0,
    CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1,
};

/* The flags combine as bits: 5 is factory content (1) together with demo content (4). */
enum clap_preset_discovery_flags {
    CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1 << 0,
    CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 1 << 1,
    CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT = 1 << 2,
    CLAP_PRESET_DISCOVERY_IS_FAVORITE = 1 << 3,
};

/* Owned by the host and filled by get_metadata: for each preset, begin_preset and then the add_
   and set_ calls that describe it, up to the next begin_preset or the return. */
typedef struct clap_preset_discovery_metadata_receiver {
    /* Reserved for the host. */
    void* receiver_data;
    /* Reports a failure to read the location, with the operating system's error code and a
       message. */
    void(CLAP_ABI* on_error)(const struct clap_preset_discovery_metadata_receiver* receiver,
                             int32_t os_error, const char* error_message);
    /* false: the provider calls nothing more on this receiver */
    bool(CLAP_ABI* begin_preset)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                 const char* name, const char* load_key);
    /* Names a plug-in that can load this preset; it may be called more than once for one preset. */
    void(CLAP_ABI* add_plugin_id)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                  const clap_universal_plugin_id_t* plugin_id);
    /* Refers by id to a soundpack declared through the indexer's declare_soundpack. */
    void(CLAP_ABI* set_soundpack_id)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                     const char* soundpack_id);
    /* Bits of clap_preset_discovery_flags. */
    void(CLAP_ABI* set_flags)(const struct clap_preset_discovery_metadata_receiver* receiver,
                              uint32_t flags);
    void(CLAP_ABI* add_creator)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                const char* creator);
    void(CLAP_ABI* set_description)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                    const char* description);
    /* Either timestamp may be CLAP_TIMESTAMP_UNKNOWN. */
    void(CLAP_ABI* set_timestamps)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                   clap_timestamp_t creation_time,
                                   clap_timestamp_t modification_time);
    void(CLAP_ABI* add_feature)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                const char* feature);
    /* A key and value outside the fixed fields above. */
    void(CLAP_ABI* add_extra_info)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                   const char* key, const char* value);
} clap_preset_discovery_metadata_receiver_t;

/* Declared so the host knows which files to pass to get_metadata. */
typedef struct clap_preset_discovery_filetype {
    const char* name;
    const char* description;    /* may be null */
    const char* file_extension; /* without the dot; null or empty matches every file */
} clap_preset_discovery_filetype_t;

/* The flags apply to every preset found at this location. */
typedef struct clap_preset_discovery_location {
    uint32_t flags;
    const char* name;
    uint32_t kind;
    const char* location; /* a folder or file for FILE, null for PLUGIN */
} clap_preset_discovery_location_t;

/* A collection of presets that each preset refers to through set_soundpack_id. */
typedef struct clap_preset_discovery_soundpack {
    uint32_t flags;
    const char* id;
    const char* name;
    const char* description;
    const char* homepage_url;
    const char* vendor;
    const char* image_path;
    clap_timestamp_t release_timestamp;
} clap_preset_discovery_soundpack_t;

typedef struct clap_preset_discovery_provider_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
} clap_preset_discovery_provider_descriptor_t;

/* A provider is created by the factory, then init declares its filetypes, locations and soundpacks
   to the indexer, get_metadata runs once per location, and destroy comes last. */
typedef struct clap_preset_discovery_provider {
    const clap_preset_discovery_provider_descriptor_t* desc;
    void* provider_data;
    bool(CLAP_ABI* init)(const struct clap_preset_discovery_provider* provider);
    void(CLAP_ABI* destroy)(const struct clap_preset_discovery_provider* provider);
    /* Returns false when the location could not be read; location_kind and location are one of the
       pairs declared earlier. */
    bool(CLAP_ABI* get_metadata)(const struct clap_preset_discovery_provider* provider,
                                 uint32_t location_kind, const char* location,
                                 const clap_preset_discovery_metadata_receiver_t* metadata_receiver);
    const void*(CLAP_ABI* get_extension)(const struct clap_preset_discovery_provider* provider,
                                         const char* extension_id);
} clap_preset_discovery_provider_t;

/* The host's side, passed to create; the provider calls declare_filetype, declare_location and
   declare_soundpack on it during init. */
typedef struct clap_preset_discovery_indexer {
    clap_version_t clap_version;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    void* indexer_data;
    bool(CLAP_ABI* declare_filetype)(const struct clap_preset_discovery_indexer* indexer,
                                     const clap_preset_discovery_filetype_t* filetype);
    bool(CLAP_ABI* declare_location)(const struct clap_preset_discovery_indexer* indexer,
                                     const clap_preset_discovery_location_t* location);
    bool(CLAP_ABI* declare_soundpack)(const struct clap_preset_discovery_indexer* indexer,
                                      const clap_preset_discovery_soundpack_t* soundpack);
    const void*(CLAP_ABI* get_extension)(const struct clap_preset_discovery_indexer* indexer,
                                         const char* extension_id);
} clap_preset_discovery_indexer_t;

/* Every function of the factory may be called from any thread. */
typedef struct clap_preset_discovery_factory {
    /* get_descriptor takes an index in [0, count). */
    uint32_t(CLAP_ABI* count)(const struct clap_preset_discovery_factory* factory);
    const clap_preset_discovery_provider_descriptor_t*(CLAP_ABI* get_descriptor)(
        const struct clap_preset_discovery_factory* factory, uint32_t index);
    /* Returns null when provider_id matches no descriptor; the result still needs init. */
    const clap_preset_discovery_provider_t*(CLAP_ABI* create)(
        const struct clap_preset_discovery_factory* factory,
        const clap_preset_discovery_indexer_t* indexer, const char* provider_id);
} clap_preset_discovery_factory_t;

#ifdef __cplusplus
}
#endif
