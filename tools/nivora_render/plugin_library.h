// The plug-in's shared library, opened with dlopen and initialised through clap_entry, as a
// host does it. Destruction calls the entry's deinit and closes the library.
#pragma once

#include "framework/result.h"

#include <clap/all.h>

#include <memory>
#include <string>

namespace nivora::render {

class PluginLibrary {
public:
    // Fails when the file cannot be loaded, is no CLAP plug-in, or its entry or factory fails.
    static Result<std::unique_ptr<PluginLibrary>> open(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const std::string& path() const { return path_; }
    const clap_plugin_factory_t& factory() const { return *factory_; }

private:
    PluginLibrary(std::string path, void* handle, const clap_plugin_entry_t* entry,
                  const clap_plugin_factory_t* factory);
    std::string path_;
    void* handle_;
    const clap_plugin_entry_t* entry_;
    const clap_plugin_factory_t* factory_;
};

} // namespace nivora::render
