/*
 * Declares the preset-load extension: the host asks the plug-in to load a preset by location kind,
 * location and load key, the same triple the discovery factory reports. The plug-in answers
 * through loaded or on_error, and the compat id names the same struct under its draft name.
 */
#pragma once
#include "../core.h"
#ifdef __cplusplus
extern "C" {
#endif

static CLAP_CONSTEXPR const char CLAP_EXT_PRESET_LOAD[] = "clap.preset-load/2";
static CLAP_CONSTEXPR const char CLAP_EXT_PRESET_LOAD_COMPAT[] = "clap.preset-load.draft/2";

typedef struct clap_plugin_preset_load {
    bool(CLAP_ABI* from_location)(const clap_plugin_t* plugin, uint32_t location_kind,
                                  const char* location, const char* load_key);
} clap_plugin_preset_load_t;

typedef struct clap_host_preset_load {
    void(CLAP_ABI* on_error)(const clap_host_t* host, uint32_t location_kind, const char* location,
                             const char* load_key, int32_t os_error, const char* msg);
    /* load_key is null unless the preset came from a container file */
    void(CLAP_ABI* loaded)(const clap_host_t* host, uint32_t location_kind, const char* location,
                           const char* load_key);
} clap_host_preset_load_t;

#ifdef __cplusplus
}
#endif
