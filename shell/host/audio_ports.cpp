/*
 * Builds the port lists: one stereo input and one stereo output, both main ports with id 0 and no
 * in-place partner.
 */
#include "shell/host/audio_ports.h"

#include <clap/all.h>

namespace nivora::shell {

PortLists build_port_lists() {
    PortLists lists;
    lists.audio_inputs.push_back(
        {0, "Stereo Input", 2, CLAP_AUDIO_PORT_IS_MAIN, CLAP_PORT_STEREO, CLAP_INVALID_ID});
    lists.audio_outputs.push_back(
        {0, "Stereo Output", 2, CLAP_AUDIO_PORT_IS_MAIN, CLAP_PORT_STEREO, CLAP_INVALID_ID});
    return lists;
}

} // namespace nivora::shell
