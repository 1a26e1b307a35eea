#pragma once

#include <chrono>

// The sound library's calls to pread and strerror pass through here: the audio tests link it
// with -Wl,--wrap for each, which redirects only the calls made from the statically linked
// objects (libsndfile, Qt and the C library keep their own). A test can so make the file
// under a reader stall or fail at the moment it chooses, and see which thread formats
// system errors.
namespace FileSeams {

// From now on every read waits until ReleaseReads.
void StallReads();
// Whether a read is waiting, within limit.
bool WaitUntilAReadStalls(std::chrono::milliseconds limit);
// Reads that start from now on go on; those waiting wait on until ReleaseReads.
void LetNewReadsPass();
// Lets the waiting reads (and all later ones) go on.
void ReleaseReads();

// From now on every read fails with error; 0 lets them succeed again.
void FailReadsWith(int error);

// strerror calls made on a thread other than the one that started the test program.
int StrerrorCallsOffTheMainThread();

}  // namespace FileSeams
