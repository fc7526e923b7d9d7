/*
 * Owns one plug-in instance made from the library's first descriptor and walks it through CLAP's
 * lifecycle. create makes and inits it, start activates it and begins processing, and the
 * destructor undoes whichever steps were reached, in reverse. Between steps serve_main_thread
 * calls on_main_thread when the host reports a pending callback request.
 */
#include "tools/nivora_render/plugin_session.h"

#include "tools/nivora_render/fixed_text.h"

namespace nivora::render {
namespace {

using Created = Result<std::unique_ptr<PluginSession>>;

} // namespace

Created PluginSession::create(const PluginLibrary& library, RenderHost& host) {
    const clap_plugin_factory_t& factory = library.factory();
    const clap_plugin_descriptor_t* descriptor = factory.get_plugin_descriptor(&factory, 0);
    const clap_plugin_t* plugin =
        descriptor != nullptr ? factory.create_plugin(&factory, host.clap(), descriptor->id) : nullptr;
    if (plugin == nullptr) return Created::failure("the plug-in \"" + library.path() + "\" could not be created");
    // A plug-in that failed init is destroyed here directly, because no session exists yet to run
    // the destructor's teardown.
    if (!plugin->init(plugin)) {
        plugin->destroy(plugin);
        return Created::failure("the plug-in \"" + library.path() + "\" failed to initialise");
    }
    std::unique_ptr<PluginSession> session(new PluginSession(host, plugin));
    session->serve_main_thread();
    return session;
}

PluginSession::PluginSession(RenderHost& host, const clap_plugin_t* plugin) : host_(host), plugin_(plugin) {}

PluginSession::~PluginSession() {
    if (processing_) plugin_->stop_processing(plugin_);
    if (active_) plugin_->deactivate(plugin_);
    serve_main_thread();
    plugin_->destroy(plugin_);
}

Result<Unit> PluginSession::start(double sample_rate, std::uint32_t max_frames) {
    // A minimum of 1 frame lets any block from 1 to max_frames frames be processed.
    if (!plugin_->activate(plugin_, sample_rate, 1, max_frames)) {
        return Result<Unit>::failure("the plug-in could not be activated at " + fixed_text(sample_rate, 0) +
                                     " Hz with blocks of " + std::to_string(max_frames) + " frames");
    }
    // Set before start_processing, so a failed start still gets deactivated by the destructor.
    active_ = true;
    serve_main_thread();
    if (!plugin_->start_processing(plugin_)) return Result<Unit>::failure("the plug-in could not start processing");
    processing_ = true;
    return Unit{};
}

void PluginSession::serve_main_thread() {
    if (host_.take_callback_request()) plugin_->on_main_thread(plugin_);
}

} // namespace nivora::render
