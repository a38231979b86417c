#pragma once

// Telling several tones apart in one recording, millisecond by millisecond.
//
// Each tone sits on a "bin": a frequency that is a whole multiple of kRate / kWindow
// (about 250.6 Hz). Over a window of kWindow frames (4 ms) a steady tone on one bin adds
// exactly nothing to any other bin, so the level of one source can be read while a dozen
// others play into the same sink; only the few milliseconds in which another tone starts,
// stops or changes frequency leak into its neighbours (at most a third of that tone's
// amplitude one bin away, a sixth two bins away).
//
//   const std::vector<ToneMeter::Level> levels = ToneMeter::levels(frames, {7});
//   // levels[i].left: the amplitude of bin 7's tone on the left around levels[i].timeUs
//
// A level is stamped with the time of its window's middle frame, so a tone that starts
// abruptly reads half its amplitude at the moment it starts.

#include "SinkMonitor.h"

#include <cmath>
#include <complex>
#include <vector>

namespace ToneMeter {

constexpr int kRate = SinkMonitor::kRate;
constexpr int kWindow = 176;
constexpr int kHop = kRate / 1000; // one level per millisecond

inline double binFrequency(int bin)
{
    return double(bin) * kRate / kWindow;
}

struct Level
{
    gint64 timeUs;
    double left;  // amplitude (a sine of amplitude a reads a), summed over the bins asked for
    double right;
};

// The summed amplitude of the tones on `bins`, per millisecond of `frames`.
inline std::vector<Level> levels(const SinkMonitor::Frames &frames, const std::vector<int> &bins)
{
    std::vector<Level> out;
    if (frames.size() < size_t(kWindow))
        return out;
    std::vector<std::vector<std::complex<double>>> kernels;
    for (int bin : bins) {
        std::vector<std::complex<double>> kernel(kWindow);
        for (int n = 0; n < kWindow; ++n)
            kernel[n] = std::polar(2.0 / kWindow, -2.0 * M_PI * bin * n / kWindow);
        kernels.push_back(std::move(kernel));
    }
    out.reserve((frames.size() - kWindow) / kHop + 1);
    for (size_t first = 0; first + kWindow <= frames.size(); first += kHop) {
        Level level{frames.timeOf(first + kWindow / 2), 0.0, 0.0};
        for (const auto &kernel : kernels) {
            std::complex<double> left, right;
            for (int n = 0; n < kWindow; ++n) {
                left += kernel[n] * double(frames.left[first + n]);
                right += kernel[n] * double(frames.right[first + n]);
            }
            level.left += std::abs(left);
            level.right += std::abs(right);
        }
        out.push_back(level);
    }
    return out;
}

// The bin, among `bins`, with the most energy over the whole of `frames` (both channels).
inline int loudestBin(const SinkMonitor::Frames &frames, const std::vector<int> &bins)
{
    int best = -1;
    double bestLevel = -1.0;
    for (int bin : bins) {
        double sum = 0.0;
        for (const Level &l : levels(frames, {bin}))
            sum += l.left + l.right;
        if (sum > bestLevel) {
            bestLevel = sum;
            best = bin;
        }
    }
    return best;
}

} // namespace ToneMeter
