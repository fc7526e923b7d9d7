/*
 * Declares state save and load with a context, so a plug-in can store other things for a preset or
 * a duplicated instance than for a project; context_type is one of clap_plugin_state_context_type.
 */
#pragma once
#include "../core.h"
#ifdef __cplusplus
extern "C" {
#endif

static CLAP_CONSTEXPR const char CLAP_EXT_STATE_CONTEXT[] = "clap.state-context/2";

enum clap_plugin_state_context_type {
    CLAP_STATE_CONTEXT_FOR_PRESET = 1,
    CLAP_STATE_CONTEXT_FOR_DUPLICATE = 2,
    CLAP_STATE_CONTEXT_FOR_PROJECT = 3,
};

typedef struct clap_plugin_state_context {
    /* [main-thread] */
    bool(CLAP_ABI* save)(const clap_plugin_t* plugin, const clap_ostream_t* stream,
                         uint32_t context_type);
    /* [main-thread] */
    bool(CLAP_ABI* load)(const clap_plugin_t* plugin, const clap_istream_t* stream,
                         uint32_t context_type);
} clap_plugin_state_context_t;

#ifdef __cplusplus
}
#endif
