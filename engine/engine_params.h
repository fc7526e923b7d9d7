#pragma once

namespace nivora::engine {

// The engine's parameter block: nine values the engine stores as 64-bit targets.
// Ranges are not checked here; only finiteness is (NivoraEngine::set_params).
struct EngineParams {
    float mix = 0.5f;     // engine-internal dry/wet balance, 0..1 (dry = min(1, 2 - 2x), wet = x^2)
    float decay = 1.0f;   // envelope falls by exp(-2.3 * decay) per second; 0 never decays
    float damping = 0.0f; // band k decays at decay * (1 + damping * BandBank::tilt[k])
    float speed = 5.0f;   // sparkle re-triggers per second per band, on average
    float sparkle_decay = 12.0f;  // sparkle fade between triggers, dB per trigger period
    float sparkle_density = 1.0f; // share of candidate sparkles that sound, 0..1, loudest first
    float shimmer = 0.0f;         // probability of an octave-up shift on a new sparkle
    float low_cut_hz = 20.0f;     // lowest sparkle frequency allowed to sound
    float high_cut_hz = 20000.0f; // highest sparkle frequency allowed to sound
};

} // namespace nivora::engine
