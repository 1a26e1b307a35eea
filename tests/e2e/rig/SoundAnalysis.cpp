/*
 * Turns a recording into stretches of sound and names the guitar string each one belongs to.
 * SoundSegments finds the stretches by level, and JoinPieces mends tones that a short silence has
 * split, comparing pitch on both sides. Pitch comes from FramePitch on single frames, SegmentPitch
 * takes the median over a stretch, and StringOfPitch maps it to a string. A result of 0 means
 * "unknown" at each of these pitch steps, and JoinPieces relies on that.
 */
#include "tests/e2e/rig/SoundAnalysis.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>

std::vector<Segment> SoundSegments(const std::vector<float>& samples, int rate, std::int64_t from,
                                   float threshold, double joinMs) {
    std::vector<Segment> segments;
    const auto total = static_cast<std::int64_t>(samples.size());
    // At 48000 Hz a block is 48 frames and the default join of 4 ms is 192. The rate must be at
    // least 1000, or the block would be 0 and the loop could not advance.
    const std::int64_t block = rate / 1000;
    const auto join = static_cast<std::int64_t>(joinMs * rate / 1000.0);
    for (std::int64_t b = std::max<std::int64_t>(from, 0); b < total; b += block) {
        const std::int64_t end = std::min(b + block, total);
        std::int64_t first = -1, last = -1;
        for (std::int64_t i = b; i < end; ++i) {
            if (std::fabs(samples[static_cast<size_t>(i)]) > threshold) {
                if (first < 0) {
                    first = i;
                }
                last = i;
            }
        }
        if (first < 0) {
            continue;
        }
        // End is one past the last loud frame, so the difference is the number of quiet frames
        // between. With a join of 192, a gap of 191 extends the stretch and one of 192 starts a
        // new one.
        if (!segments.empty() && first - segments.back().End < join) {
            segments.back().End = last + 1;
        } else {
            segments.push_back({first, last + 1});
        }
    }
    return segments;
}

std::vector<Segment> JoinPieces(const std::vector<float>& samples, int rate,
                                const std::vector<Segment>& segments, std::int64_t toneFrames,
                                int* holes, double maxHoleMs) {
    const auto maxHole = static_cast<std::int64_t>(maxHoleMs * rate / 1000.0);
    std::vector<Segment> joined;
    int string = 0;  // of joined.back(), when known
    int count = 0;
    for (const auto& piece : segments) {
        // At 48000 Hz the default hole is 2400 frames, so a tone of 72000 may span up to 76800
        // once joined. The length limit keeps two separate plays of one string from merging.
        if (!joined.empty() && piece.Start - joined.back().End < maxHole &&
            piece.End - joined.back().Start <= toneFrames + 2 * maxHole) {
            // Pitch is measured only here, where a hole may split a tone: it is costly.
            if (string == 0) {
                string = StringOfPitch(SegmentPitch(samples, rate, joined.back()));
            }
            const int next = StringOfPitch(SegmentPitch(samples, rate, piece));
            // An unknown pitch on either side doesn't prevent joining. The first known string is
            // then kept, so a short first piece takes its string from the next.
            if (string == 0 || next == 0 || next == string) {
                joined.back().End = piece.End;
                string = string != 0 ? string : next;
                ++count;
                continue;
            }
        }
        joined.push_back(piece);
        // The cached string belongs to the last joined stretch, which has just changed.
        string = 0;
    }
    if (holes) {
        *holes = count;
    }
    return joined;
}

double FramePitch(const std::vector<float>& samples, int rate, std::int64_t start,
                  std::int64_t length) {
    // Lags are periods in frames: at 48000 Hz, 96 for 500 Hz up to 800 for 60 Hz.
    const int minLag = rate / 500;
    const int maxLag = rate / 60;
    if (start < 0 || start + length + maxLag > static_cast<std::int64_t>(samples.size())) {
        return 0;
    }
    const float* x = samples.data() + start;
    // Holds one lag beyond maxLag, because the interpolation at the end reads the neighbour on
    // each side of the best lag.
    std::vector<double> d(static_cast<size_t>(maxLag + 2), 0.0);
    for (int lag = 1; lag <= maxLag + 1; ++lag) {
        double sum = 0;
        for (std::int64_t i = 0; i < length; ++i) {
            const double diff = x[i] - x[i + lag];
            sum += diff * diff;
        }
        d[static_cast<size_t>(lag)] = sum;
    }
    // Cumulative mean normalised difference; the first dip below the threshold is the
    // period, which keeps the octave below (a lag twice as long) from winning.
    std::vector<double> nd(d.size(), 1.0);
    double running = 0;
    for (size_t lag = 1; lag < d.size(); ++lag) {
        running += d[lag];
        // Each difference is divided by the mean of those up to its lag, so the threshold doesn't
        // depend on loudness. Digital silence keeps the value 1 and thus yields no pitch.
        nd[lag] = running > 0 ? d[lag] * static_cast<double>(lag) / running : 1.0;
    }
    size_t best = 0;
    for (auto lag = static_cast<size_t>(minLag); lag <= static_cast<size_t>(maxLag); ++lag) {
        if (nd[lag] < 0.2) {
            // The first value under the threshold lies on the slope, so follow it down to the
            // bottom of the dip.
            while (lag + 1 <= static_cast<size_t>(maxLag) && nd[lag + 1] < nd[lag]) {
                ++lag;
            }
            best = lag;
            break;
        }
    }
    if (best == 0) {
        return 0;
    }
    // Fits a parabola through the three points to place the minimum between whole lags. For a =
    // 0.10, b = 0.04, c = 0.08 the shift is 0.1, so lag 145 at 48000 Hz gives about 330.8 Hz
    // instead of 331.0.
    const double a = nd[best - 1], b = nd[best], c = nd[best + 1];
    const double denominator = a - 2 * b + c;
    const double shift = denominator > 0 ? 0.5 * (a - c) / denominator : 0.0;
    return rate / (static_cast<double>(best) + shift);
}

double SegmentPitch(const std::vector<float>& samples, int rate, const Segment& segment) {
    const std::int64_t frame = rate * 40 / 1000;
    const std::int64_t from = segment.Start + rate * 60 / 1000;
    // Leaves room for a whole frame plus the longest lag. A stretch under about 117 ms has no such
    // place, so the loop doesn't run and the result is 0.
    const std::int64_t to = std::min(segment.End - frame - rate / 60, segment.Start + rate / 2);
    // 20 ms steps, or wider ones so that no more than eight frames are measured.
    const std::int64_t step = std::max<std::int64_t>(rate * 20 / 1000, (to - from) / 8 + 1);
    std::vector<double> pitches;
    for (std::int64_t at = from; at <= to; at += step) {
        const double hz = FramePitch(samples, rate, at, frame);
        if (hz > 0) {
            pitches.push_back(hz);
        }
    }
    if (pitches.empty()) {
        return 0;
    }
    // Only the middle element needs to be in place; with an even count it is the upper of the two
    // middle ones.
    std::nth_element(pitches.begin(), pitches.begin() + static_cast<long>(pitches.size() / 2),
                     pitches.end());
    return pitches[pitches.size() / 2];
}

double StringHz(int string) {
    static constexpr std::array<double, 6> hz = {329.63, 246.94, 196.00, 146.83, 110.00, 82.41};
    return string >= 1 && string <= 6 ? hz[static_cast<size_t>(string - 1)] : 0.0;
}

int StringOfPitch(double hz) {
    for (int string = 1; string <= 6; ++string) {
        // The distance is in cents: 112 Hz lies 31 from string 5 and matches, 114 Hz lies 62 away
        // and gives 0. Neighbouring strings are at least 400 cents apart, so no pitch fits two.
        // The test for hz > 0 keeps an unknown pitch out of the logarithm.
        if (hz > 0 && std::fabs(1200.0 * std::log2(hz / StringHz(string))) < 50.0) {
            return string;
        }
    }
    return 0;
}

WaveInfo ReadWaveInfo(const std::string& path) {
    // libsndfile expects a zeroed structure when opening for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        return {};
    }
    sf_close(file);
    return {info.frames, info.samplerate};
}
