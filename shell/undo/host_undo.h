// The host's "clap.undo/4" extension as the recorder calls it. A null table or a null
// function counts as not offered. [main thread]
#pragma once

#include "shell/undo/undo_delta.h"

#include <clap/all.h>

namespace nivora::shell {

struct HostUndo {
    const clap_host_t* host = nullptr;
    const clap_host_undo_t* undo = nullptr;

    bool offered() const { return host != nullptr && undo != nullptr; }
    void begin_change() const {
        if (offered() && undo->begin_change != nullptr) undo->begin_change(host);
    }
    void cancel_change() const {
        if (offered() && undo->cancel_change != nullptr) undo->cancel_change(host);
    }
    void change_made(const state::Bytes& delta) const {
        if (offered() && undo->change_made != nullptr) {
            undo->change_made(host, "Change", delta.data(), delta.size(), true);
        }
    }
};

} // namespace nivora::shell
