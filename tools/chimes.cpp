#include "tools/chimes.h"

#include <algorithm>
#include <cmath>

namespace tools {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Note {
    double start;   // seconds
    double freq;    // Hz
    double gain;    // relative loudness
    double attack;  // seconds of raised-cosine rise
    double decay;   // time constant of the exponential fall, seconds
};

// Sine partials decaying at their own rates give a mellow bell; the tail is
// faded to exactly zero so that the sound ends without a click.
std::vector<int16_t> render(const std::vector<Note>& notes, double seconds, double peak) {
    auto n = size_t(std::lround(seconds * kSampleRate));
    std::vector<double> mix(n, 0.0);
    for (const Note& note : notes) {
        for (size_t i = 0; i < n; ++i) {
            double t = double(i) / kSampleRate - note.start;
            if (t < 0) continue;
            double rise = t < note.attack ? 0.5 - 0.5 * std::cos(kPi * t / note.attack) : 1.0;
            double body = std::sin(2 * kPi * note.freq * t) * std::exp(-t / note.decay) +
                          0.22 * std::sin(4 * kPi * note.freq * t) * std::exp(-t / (note.decay * 0.5)) +
                          0.06 * std::sin(6 * kPi * note.freq * t) * std::exp(-t / (note.decay * 0.3));
            mix[i] += note.gain * rise * body;
        }
    }
    const double fade = std::min(0.02, seconds / 3);
    double top = 0;
    for (size_t i = 0; i < n; ++i) {
        double left = double(n - 1 - i) / kSampleRate;
        if (left < fade) mix[i] *= 0.5 - 0.5 * std::cos(kPi * left / fade);
        top = std::max(top, std::fabs(mix[i]));
    }
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = int16_t(std::lround(mix[i] / top * peak * 32767.0));
    return out;
}

}  // namespace

std::vector<int16_t> open_chime() {
    // E5 then B5: a rising fifth that reads as "opened".
    return render({{0.0, 659.26, 1.0, 0.004, 0.07}, {0.045, 987.77, 0.85, 0.004, 0.06}}, 0.18, 0.42);
}

std::vector<int16_t> move_tick() { return render({{0.0, 1318.51, 1.0, 0.0025, 0.018}}, 0.06, 0.30); }

}  // namespace tools
