// Where filled spectrum frames go: implemented by the audio processor (a frame pool and a ring
// to the main thread). All calls come from the audio thread and must not block or allocate.
#pragma once

#include "product/engine/spectrum_frame.h"

namespace nivora::product {

class SpectrumFrameSink {
  public:
    virtual ~SpectrumFrameSink() = default;
    // [audio thread] A free frame sized to the band count, or null when none is free: the
    // spectrum is then dropped.
    virtual SpectrumFrame* take_free_frame() = 0;
    // [audio thread] A filled frame, for the main thread.
    virtual void send_frame(SpectrumFrame* frame) = 0;
    // [audio thread] A frame taken but not filled, back to the pool.
    virtual void return_frame(SpectrumFrame* frame) = 0;
};

} // namespace nivora::product
