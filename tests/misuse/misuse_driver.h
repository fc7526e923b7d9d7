// The host-misuse driver: decodes bytes into a sequence of CLAP calls (entry, factory, instance
// callbacks, every extension function, null pointers, wrong states, hostile process blocks) made
// on the built plug-in through the test host, and checks each answer against a small model of
// the instance lifecycle: the return value, and every refusal the plug-in reports, with its text
// and severity (through the host's log, or on standard error when there is no host log).
//
// Standard error is diverted into a file around every call so that the prefixed error lines can
// be compared. A crash report written meanwhile lands there too: the file is
// $TMPDIR/nivora-misuse-<pid>.stderr, and NIVORA_MISUSE_STDERR=pass leaves standard error alone
// (the prefixed lines are then not checked).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace nivora::misuse {

// Runs one sequence. Empty when every answer matched the model, otherwise what differed (and
// the calls that led there). The plug-in library stays loaded between runs; each run starts
// and ends with the entry uninitialised and no instance alive.
std::string run_sequence(const std::uint8_t* data, std::size_t size);

} // namespace nivora::misuse
