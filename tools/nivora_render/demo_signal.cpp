#include "tools/nivora_render/demo_signal.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>

namespace nivora::render {
namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

struct Note {
    double start_seconds;
    double midi_key;
    double pan; // -1 left .. +1 right
};

// A small rising and falling figure in A minor; the last note rings longer.
constexpr Note melody[] = {
    {0.00, 57, -0.5}, {0.25, 60, 0.5}, {0.50, 64, -0.3}, {0.75, 69, 0.3},
    {1.00, 67, -0.4}, {1.25, 64, 0.4}, {1.50, 62, -0.2}, {1.75, 64, 0.2},
};
constexpr double drum_start_seconds = 2.0;
constexpr double fade_out_seconds = 0.05;

double key_to_hz(double key) { return 440.0 * std::pow(2.0, (key - 69.0) / 12.0); }

// Equal-power pan gains.
void pan_gains(double pan, double& left, double& right) {
    const double angle = (pan + 1.0) * std::numbers::pi / 4.0;
    left = std::cos(angle);
    right = std::sin(angle);
}

// A pluck as a sum of harmonics whose amplitude falls as 1/k and whose decay quickens with k,
// as on a string: bright at the attack, mellow as it rings. Each harmonic is a damped phasor
// turned by a fixed complex factor per sample.
void add_pluck(std::vector<double>& left, std::vector<double>& right, const Note& note) {
    const double hz = key_to_hz(note.midi_key);
    double gain_left = 0.0;
    double gain_right = 0.0;
    pan_gains(note.pan, gain_left, gain_right);
    std::vector<std::complex<double>> phasors;
    std::vector<std::complex<double>> steps;
    for (int k = 1; k <= 8 && k * hz < demo_sample_rate / 2.0; ++k) {
        const double decay_per_second = 3.0 + 2.5 * k;
        phasors.emplace_back(1.0 / k, 0.0);
        steps.push_back(std::exp(std::complex<double>(-decay_per_second, two_pi * k * hz) / demo_sample_rate));
    }
    const auto first = static_cast<std::size_t>(note.start_seconds * demo_sample_rate);
    const double attack_frames = 0.002 * demo_sample_rate;
    for (std::size_t i = first; i < left.size(); ++i) {
        double sample = 0.0;
        for (std::size_t k = 0; k < phasors.size(); ++k) {
            sample += phasors[k].imag();
            phasors[k] *= steps[k];
        }
        sample *= std::min(1.0, static_cast<double>(i - first) / attack_frames);
        left[i] += gain_left * sample;
        right[i] += gain_right * sample;
    }
}

// A drum-like hit: a pitched thump gliding down from 150 Hz to 50 Hz under a short noise burst.
void add_drum(std::vector<double>& left, std::vector<double>& right) {
    // The raw generator output is fixed by the standard; distributions are not, so map it by hand.
    std::mt19937 random(20240607u);
    const auto first = static_cast<std::size_t>(drum_start_seconds * demo_sample_rate);
    double phase = 0.0;
    for (std::size_t i = first; i < left.size(); ++i) {
        const double t = static_cast<double>(i - first) / demo_sample_rate;
        const double hz = 50.0 + 100.0 * std::exp(-t / 0.04);
        phase += two_pi * hz / demo_sample_rate;
        const double thump = 1.6 * std::exp(-t / 0.15) * std::sin(phase);
        const double white = static_cast<double>(random()) / 2147483648.0 - 1.0;
        const double noise = 0.5 * std::exp(-t / 0.03) * white;
        left[i] += thump + noise;
        right[i] += thump + noise;
    }
}

} // namespace

std::vector<float> make_demo_signal() {
    const auto frames = static_cast<std::size_t>(demo_seconds * demo_sample_rate);
    std::vector<double> left(frames, 0.0);
    std::vector<double> right(frames, 0.0);
    for (const Note& note : melody) add_pluck(left, right, note);
    add_drum(left, right);

    double peak = 0.0;
    for (std::size_t i = 0; i < frames; ++i) peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
    const double scale = 0.5 / peak; // -6 dBFS
    const auto fade_frames = static_cast<std::size_t>(fade_out_seconds * demo_sample_rate);

    std::vector<float> interleaved(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t left_to_end = frames - 1 - i;
        const double fade = left_to_end < fade_frames ? static_cast<double>(left_to_end) / fade_frames : 1.0;
        interleaved[2 * i] = static_cast<float>(left[i] * scale * fade);
        interleaved[2 * i + 1] = static_cast<float>(right[i] * scale * fade);
    }
    return interleaved;
}

} // namespace nivora::render
