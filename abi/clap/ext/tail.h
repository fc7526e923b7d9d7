#pragma once
#include "../core.h"
#ifdef __cplusplus
extern "C" {
#endif

static CLAP_CONSTEXPR const char CLAP_EXT_TAIL[] = "clap.tail";

typedef struct clap_plugin_tail {
    /* [main-thread,audio-thread] The tail in samples; INT32_MAX or more means infinite. */
    uint32_t(CLAP_ABI* get)(const clap_plugin_t* plugin);
} clap_plugin_tail_t;

typedef struct clap_host_tail {
    /* [audio-thread] */
    void(CLAP_ABI* changed)(const clap_host_t* host);
} clap_host_tail_t;

#ifdef __cplusplus
}
#endif
