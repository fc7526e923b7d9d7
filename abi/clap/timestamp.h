#pragma once
#include "core.h"
#ifdef __cplusplus
extern "C" {
#endif

/* Seconds since the Unix epoch; 0 when unknown. */
typedef uint64_t clap_timestamp_t;
static const CLAP_CONSTEXPR clap_timestamp_t CLAP_TIMESTAMP_UNKNOWN = 0;

#ifdef __cplusplus
}
#endif
