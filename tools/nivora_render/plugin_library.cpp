/*
 * Opens a CLAP library in a host's order: load it, find clap_entry, check its version, init the
 * entry, then get the plug-in factory. Each failure undoes exactly the steps already done, calling
 * deinit only after a successful init and dlclose last. On success PluginLibrary owns the handle,
 * and its destructor repeats that teardown.
 */
#include "tools/nivora_render/plugin_library.h"

#include <dlfcn.h>

namespace nivora::render {
namespace {

using Opened = Result<std::unique_ptr<PluginLibrary>>;

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

} // namespace

Opened PluginLibrary::open(const std::string& path) {
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than
    // mid-render; RTLD_LOCAL keeps the library's symbols out of the global lookup.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        return Opened::failure("cannot load the plug-in " + quoted(path) + ": " + (reason != nullptr ? reason : "unknown error"));
    }
    const auto* entry = static_cast<const clap_plugin_entry_t*>(::dlsym(handle, "clap_entry"));
    if (entry == nullptr || !clap_version_is_compatible(entry->clap_version)) {
        ::dlclose(handle);
        return Opened::failure(quoted(path) + " is not a CLAP plug-in this tool can load");
    }
    if (!entry->init(path.c_str())) {
        ::dlclose(handle);
        return Opened::failure("the plug-in " + quoted(path) + " failed to initialise");
    }
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr || factory->get_plugin_count(factory) == 0) {
        entry->deinit();
        ::dlclose(handle);
        return Opened::failure("the plug-in " + quoted(path) + " offers no plug-in to create");
    }
    return std::unique_ptr<PluginLibrary>(new PluginLibrary(path, handle, entry, factory));
}

PluginLibrary::PluginLibrary(std::string path, void* handle, const clap_plugin_entry_t* entry,
                             const clap_plugin_factory_t* factory)
    : path_(std::move(path)), handle_(handle), entry_(entry), factory_(factory) {}

PluginLibrary::~PluginLibrary() {
    entry_->deinit();
    ::dlclose(handle_);
}

} // namespace nivora::render
