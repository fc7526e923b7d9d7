// Things a host can get slightly wrong in process or flush. The audio thread works around each
// one and says so once per activation: a quirk repeats in every block, and a warning per block
// would bury everything else in the log.
#pragma once

#include <cstdint>
#include <string_view>

namespace nivora::shell {

enum class HostQuirk : std::uint8_t {
    TransportSpace,     // process.transport outside the core event space: ignored
    TransportType,      // process.transport that is not a transport event: ignored
    EventBeyondBlock,   // an event time past frames_count: applied at the block's end
    EventOutOfOrder,    // an event time before the previous one: applied where that one was
    EventTooSmall,      // a value, modulation or transport event shorter than its struct: skipped
    EventMissing,       // the list returned null for an index below its size: skipped
    InputTooWide,       // more than two input channels: the first two are used
    OutputTooWide,      // more than two output channels: the first two are used, the rest cleared
    InputOnly64,        // an input port with 64-bit buffers only: silent input
    InputWithoutBuffers // an input port with channels but no buffers: silent input
};

// The log line for a quirk: a static text.
std::string_view host_quirk_text(HostQuirk quirk);

// The quirks already logged since activation.
class HostQuirkLog {
  public:
    // [audio thread] Queues the quirk's warning on the realtime log ring the first time it is
    // seen; true then, so that the caller asks the host for a main-thread callback that prints it.
    bool note(HostQuirk quirk);

  private:
    std::uint32_t logged_ = 0;
};

} // namespace nivora::shell
