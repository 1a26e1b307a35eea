#pragma once

#include "audio/PulseObjects.h"

#include <pulse/channelmap.h>
#include <pulse/sample.h>

class PulseConnection;

// A stream set up ahead for the next tone, corked and empty, once the current one plays:
// setting one up costs a round trip, and on PipeWire the session manager's linking, tens
// of milliseconds on a busy machine, which a run would hear between its tones.
// Every call with the connection's lock held.
class PulseSpareStream {
public:
    // The spare if it is ready and plays spec and map, else nothing (and it is dropped).
    PulseStreamPtr Take(const pa_sample_spec& spec, const pa_channel_map& map) noexcept;
    // Sets one up like playing, unless there is one or the connection is no longer usable.
    void Make(PulseConnection& connection, pa_stream* playing) noexcept;
    void Drop() noexcept;

private:
    PulseStreamPtr FSpare;
};
