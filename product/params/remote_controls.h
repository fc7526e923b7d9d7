// The remote-control pages (clap.remote-controls): the parameters a hardware controller's eight
// knobs reach, page by page. Immutable; safe to read from any thread.
#pragma once

#include "product/params/param_table.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace nivora::product {

inline constexpr std::size_t remote_controls_per_page = 8;

// Page ids are stored by hosts in their projects and controller mappings: they never change,
// whatever the order or number of pages becomes.
namespace remote_page_id {
inline constexpr std::uint32_t reverb = 1001;
inline constexpr std::uint32_t sparkle = 1002;
} // namespace remote_page_id

// Every page belongs to this one section.
inline constexpr std::string_view remote_controls_section = "Nivora";

struct RemoteControlsPage {
    std::uint32_t id;
    std::string_view name; // NUL-terminated literal
    // Parameter ids from the table, in knob order; an empty knob has none.
    std::array<std::optional<std::uint32_t>, remote_controls_per_page> params;
};

// The pages in the order hosts list them: "Reverb", then "Sparkle".
std::span<const RemoteControlsPage> remote_controls_pages();

} // namespace nivora::product
