/* Everything of the CLAP 1.2.2 ABI that Nivora uses. Code includes this header only. */
#pragma once
#include "core.h"
#include "ext/audio-ports.h"
#include "ext/draft/undo.h"
#include "ext/gui.h"
#include "ext/latency.h"
#include "ext/log.h"
#include "ext/note-ports.h"
#include "ext/params.h"
#include "ext/preset-load.h"
#include "ext/state.h"
#include "ext/timer-support.h"
#include "factory/preset-discovery.h"
