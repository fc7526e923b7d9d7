// The two shared flags the frame step consults, implemented by the audio processor.
#pragma once

namespace nivora::product {

class FrameFlags {
  public:
    virtual ~FrameFlags() = default;
    // [audio thread] Atomically swaps the engine-reset request to false; true = reset now.
    virtual bool take_reset_request() = 0;
    // [audio thread] Whether the editor is open (and so wants spectra).
    virtual bool editor_open() const = 0;
};

} // namespace nivora::product
