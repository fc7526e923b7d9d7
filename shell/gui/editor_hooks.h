// The editor host as the tick sees it. Forwards to the instance's GuiState; an instance without
// one (never set up) behaves as an editor that is never open.
#pragma once

#include "shell/main_thread/tick_hooks.h"

namespace nivora::shell::gui {

// [main thread] Everything here.
class EditorHooks final : public EditorHostHooks {
  public:
    explicit EditorHooks(MainThread& main) : main_(main) {}

    void gui_tick(MainThread& main) override;
    bool web_view_exists() const override;
    void handle_builtin(MainThread& main, const BuiltinMessage& message) override;
    void dispatch_event(const EditorEvent& event) override;
    std::optional<EditorEvent> display_scale_event() const override;

  private:
    MainThread& main_;
};

} // namespace nivora::shell::gui
