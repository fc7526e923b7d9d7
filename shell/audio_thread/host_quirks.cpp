/*
 * Turns each host quirk into its warning text and logs every quirk at most once per HostQuirkLog
 * object: note keeps one bit per quirk in a 32-bit mask and writes to the realtime log only while
 * that quirk's bit is still clear.
 */
#include "shell/audio_thread/host_quirks.h"

#include "framework/log/logger.h"

namespace nivora::shell {

std::string_view host_quirk_text(HostQuirk quirk) {
    switch (quirk) {
    case HostQuirk::TransportSpace:
        return "CLAP Event mismatch: expected core event space (ID 0), got a non-core event space "
               "instead.";
    case HostQuirk::TransportType:
        return "CLAP Event mismatch: got a different event ID from expected";
    case HostQuirk::EventBeyondBlock:
        return "event time beyond the end of the block";
    case HostQuirk::EventOutOfOrder:
        return "event time before the previous event's; applied at the previous one";
    case HostQuirk::EventTooSmall:
        return "event smaller than its type; skipped";
    case HostQuirk::EventMissing:
        return "input event list returned no event; skipped";
    case HostQuirk::InputTooWide:
        return "input port has more than two channels; the first two are used";
    case HostQuirk::OutputTooWide:
        return "output port has more than two channels; the others are cleared";
    case HostQuirk::InputOnly64:
        return "Unsupported channel type - only f32 channels are supported; the input is taken as "
               "silence";
    case HostQuirk::InputWithoutBuffers:
        return "Invalid port channels buffers: both the data32 and data64 pointers were null; the "
               "input is "
               "taken as silence";
    }
    // Reached only for a value outside the enumerators, such as one made by a cast, because the
    // switch returns for every named quirk.
    return "unknown host quirk";
}

bool HostQuirkLog::note(HostQuirk quirk) {
    // The ten quirks are 0 to 9, so every bit fits in the mask; EventOutOfOrder, value 3, gives
    // 0b1000.
    const std::uint32_t bit = 1u << static_cast<unsigned>(quirk);
    // Once a bit is set it stays set for this object, so repeats return false and the caller asks
    // for no further callback.
    if ((logged_ & bit) != 0) return false;
    logged_ |= bit;
    log::write_realtime(log::Level::Warn, "vesk_plugin::shell::audio_thread",
                        host_quirk_text(quirk));
    return true;
}

} // namespace nivora::shell
