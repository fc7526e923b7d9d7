// The whole nivora-render command: input, plug-in, settings, preset, render, files, summary.
#pragma once

#include "framework/result.h"
#include "tools/nivora_render/cli_options.h"

#include <string>

namespace nivora::render {

// The summary line on success. On failure no output file is left behind, except when the
// plug-in produced samples that are not numbers: the finished file stays for inspection.
Result<std::string> run_render_command(const RenderOptions& options);

} // namespace nivora::render
