// clap.remote-controls/2 (and its draft id): the fixed pages of product/params/remote_controls.h.
#include "product/params/remote_controls.h"

#include "plugin/extension_table.h"
#include "plugin/instance_access.h"
#include "product/params/clap_text.h"

#include <cstring>

namespace nivora::plugin {
namespace {

// The count comes from the product's fixed page list; the instance is checked for readiness but
// not read.
uint32_t CLAP_ABI remote_controls_count(const clap_plugin_t* plugin) {
    return instance_call(plugin, Access::Ready, 0u, [&](PluginInstance&) -> Checked<uint32_t> {
        return static_cast<uint32_t>(product::remote_controls_pages().size());
    });
}

bool CLAP_ABI remote_controls_get(const clap_plugin_t* plugin, uint32_t page_index,
                                  clap_remote_controls_page_t* page) {
    return instance_call(plugin, Access::Ready, false, [&](PluginInstance&) -> Checked<bool> {
        if (page == nullptr)
            return Checked<bool>::failure(PluginError::null_argument("clap_remote_controls_page"));
        const auto pages = product::remote_controls_pages();
        // An index past the end is a plain false with no error report, unlike a null page.
        if (page_index >= pages.size()) return false;
        const product::RemoteControlsPage& source = pages[page_index];
        // Zeroing first leaves every byte the copies below do not write at zero.
        std::memset(page, 0, sizeof *page);
        (void)product::copy_to_buffer(product::remote_controls_section, page->section_name,
                                      sizeof page->section_name);
        page->page_id = source.id;
        (void)product::copy_to_buffer(source.name, page->page_name, sizeof page->page_name);
        // An empty slot becomes CLAP_INVALID_ID, marking it as mapped to no parameter.
        for (std::size_t i = 0; i < CLAP_REMOTE_CONTROLS_COUNT; ++i)
            page->param_ids[i] = source.params[i].value_or(CLAP_INVALID_ID);
        // The fixed pages are the same whatever preset is loaded.
        page->is_for_preset = false;
        return true;
    });
}

// The loop above indexes source.params up to CLAP_REMOTE_CONTROLS_COUNT, so the product's page
// size must equal it or the build stops here.
static_assert(product::remote_controls_per_page == CLAP_REMOTE_CONTROLS_COUNT);

const clap_plugin_remote_controls_t remote_controls_table = {remote_controls_count,
                                                             remote_controls_get};

} // namespace

const clap_plugin_remote_controls_t& remote_controls_extension() {
    return remote_controls_table;
}

} // namespace nivora::plugin
