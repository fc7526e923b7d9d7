#pragma once
#include "core.h"
#ifdef __cplusplus
extern "C" {
#endif

/* A plug-in named across formats: abi is the format in lower case ("clap"), id the plug-in's id
 * as that format spells it. */
typedef struct clap_universal_plugin_id {
    const char* abi;
    const char* id;
} clap_universal_plugin_id_t;

#ifdef __cplusplus
}
#endif
