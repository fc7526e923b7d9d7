/*
 * Holds the fixed table of remote-control pages and hands it out as a read-only span; each page
 * maps its eight knobs to parameter ids.
 */
#include "product/params/remote_controls.h"

namespace nivora::product {
namespace {

// Sparkle fills three knobs; std::nullopt marks the five left empty.
constexpr std::array<RemoteControlsPage, 2> pages{{
    {remote_page_id::reverb,
     "Reverb",
     {param_id::length, param_id::tone, param_id::shimmer, param_id::mix, param_id::width,
      param_id::wet_gain, param_id::low_cut, param_id::high_cut}},
    {remote_page_id::sparkle,
     "Sparkle",
     {param_id::rate, param_id::decay, param_id::density, std::nullopt, std::nullopt, std::nullopt,
      std::nullopt, std::nullopt}},
}};

} // namespace

std::span<const RemoteControlsPage> remote_controls_pages() {
    return pages;
}

} // namespace nivora::product
