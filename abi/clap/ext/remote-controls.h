#pragma once
#include "../core.h"
#ifdef __cplusplus
extern "C" {
#endif

static CLAP_CONSTEXPR const char CLAP_EXT_REMOTE_CONTROLS[] = "clap.remote-controls/2";
/* The draft id of the same interface, still asked for by older hosts. */
static CLAP_CONSTEXPR const char CLAP_EXT_REMOTE_CONTROLS_COMPAT[] = "clap.remote-controls.draft/2";

enum { CLAP_REMOTE_CONTROLS_COUNT = 8 };

typedef struct clap_remote_controls_page {
    char section_name[CLAP_NAME_SIZE];
    clap_id page_id;
    char page_name[CLAP_NAME_SIZE];
    clap_id param_ids[CLAP_REMOTE_CONTROLS_COUNT];
    /* true: the page belongs to the current preset, not to the device */
    bool is_for_preset;
} clap_remote_controls_page_t;

typedef struct clap_plugin_remote_controls {
    /* [main-thread] */
    uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
    /* [main-thread] true when the page at page_index was written into page */
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t page_index,
                        clap_remote_controls_page_t* page);
} clap_plugin_remote_controls_t;

typedef struct clap_host_remote_controls {
    /* [main-thread] */
    void(CLAP_ABI* changed)(const clap_host_t* host);
    /* [main-thread] */
    void(CLAP_ABI* suggest_page)(const clap_host_t* host, clap_id page_id);
} clap_host_remote_controls_t;

#ifdef __cplusplus
}
#endif
