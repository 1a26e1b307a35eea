#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What was heard: stretches of sound and their pitch, measured on the recording alone.

struct Segment {
    std::int64_t Start = 0;  // first frame above the threshold
    std::int64_t End = 0;    // one past the last frame above it
};

// Stretches of sound: 1 ms blocks whose peak exceeds threshold, joined across gaps
// shorter than joinMs (a low tone's zero crossings, its quiet tail).
std::vector<Segment> SoundSegments(const std::vector<float>& samples, int rate,
                                   std::int64_t from = 0, float threshold = 0.002f,
                                   double joinMs = 4.0);

// Joins stretches that are pieces of one tone: a playback stream that runs dry for a moment
// leaves a hole of silence inside a tone, and the tone goes on after it. Two stretches
// separated by less than maxHoleMs are one tone when both have the same string's pitch, or
// one of them is too short to tell, and together they last no longer than toneFrames plus
// the hole allowance. Counts the holes so joined in holes.
std::vector<Segment> JoinPieces(const std::vector<float>& samples, int rate,
                                const std::vector<Segment>& segments, std::int64_t toneFrames,
                                int* holes = nullptr, double maxHoleMs = 50.0);

// The fundamental of the frames [start, start + length) by the YIN difference function,
// searched between 60 and 500 Hz; 0 when the frames hold no clear period.
double FramePitch(const std::vector<float>& samples, int rate, std::int64_t start,
                  std::int64_t length);

// The median pitch of up to eight 40 ms frames, 20 ms apart or more, over a stretch,
// leaving out its attack and looking at no more than its first half second.
double SegmentPitch(const std::vector<float>& samples, int rate, const Segment& segment);

// The string (1 to 6) whose open pitch in standard tuning lies within 50 cents of hz;
// 0 for none.
int StringOfPitch(double hz);
double StringHz(int string);

// Frames and rate of a wave file; 0 frames when it cannot be read.
struct WaveInfo {
    std::int64_t Frames = 0;
    int Rate = 0;
};
WaveInfo ReadWaveInfo(const std::string& path);
