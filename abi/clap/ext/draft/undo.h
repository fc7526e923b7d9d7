/*
 * Declares the undo extension in three parts: the host's clap_host_undo, through which the plug-in
 * reports each change and can request undo or redo; the plug-in's clap_plugin_undo_delta, which
 * applies deltas the host stored; and clap_plugin_undo_context, through which the host tells the
 * plug-in what can be undone or redone. The plug-in calls begin_change before a lasting edit and
 * then either change_made or cancel_change, and context updates arrive only after
 * set_wants_context_updates(true).
 */
#pragma once
#include "../../core.h"
#ifdef __cplusplus
extern "C" {
#endif

static CLAP_CONSTEXPR const char CLAP_EXT_UNDO[] = "clap.undo/4";
static CLAP_CONSTEXPR const char CLAP_EXT_UNDO_CONTEXT[] = "clap.undo_context/4";
static CLAP_CONSTEXPR const char CLAP_EXT_UNDO_DELTA[] = "clap.undo_delta/4";

typedef struct clap_undo_delta_properties {
    bool has_delta;
    bool are_deltas_persistent;
    /* Version of the delta encoding; before handing back a stored delta the host checks it with
       can_use_delta_format_version. */
    clap_id format_version;
} clap_undo_delta_properties_t;

typedef struct clap_plugin_undo_delta {
    void(CLAP_ABI* get_delta_properties)(const clap_plugin_t* plugin,
                                         clap_undo_delta_properties_t* properties);
    bool(CLAP_ABI* can_use_delta_format_version)(const clap_plugin_t* plugin, clap_id format_version);
    bool(CLAP_ABI* undo)(const clap_plugin_t* plugin, clap_id format_version, const void* delta,
                         size_t delta_size);
    bool(CLAP_ABI* redo)(const clap_plugin_t* plugin, clap_id format_version, const void* delta,
                         size_t delta_size);
} clap_plugin_undo_delta_t;

typedef struct clap_plugin_undo_context {
    void(CLAP_ABI* set_can_undo)(const clap_plugin_t* plugin, bool can_undo);
    void(CLAP_ABI* set_can_redo)(const clap_plugin_t* plugin, bool can_redo);
    void(CLAP_ABI* set_undo_name)(const clap_plugin_t* plugin, const char* name);
    void(CLAP_ABI* set_redo_name)(const clap_plugin_t* plugin, const char* name);
} clap_plugin_undo_context_t;

typedef struct clap_host_undo {
    void(CLAP_ABI* begin_change)(const clap_host_t* host);
    void(CLAP_ABI* cancel_change)(const clap_host_t* host);
    void(CLAP_ABI* change_made)(const clap_host_t* host, const char* name, const void* delta,
                                size_t delta_size, bool delta_can_undo);
    void(CLAP_ABI* request_undo)(const clap_host_t* host);
    void(CLAP_ABI* request_redo)(const clap_host_t* host);
    void(CLAP_ABI* set_wants_context_updates)(const clap_host_t* host, bool is_subscribed);
} clap_host_undo_t;

#ifdef __cplusplus
}
#endif
