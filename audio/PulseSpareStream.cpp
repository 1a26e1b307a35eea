/*
 * Holds at most one stream in reserve: Make fills the slot in the playing stream's format, Take
 * hands it over or discards it, and Drop disconnects it.
 */
#include "audio/PulseSpareStream.h"

#include "audio/PulseConnection.h"
#include "audio/PulseStream.h"

#include <utility>

PulseStreamPtr PulseSpareStream::Take(const pa_sample_spec& spec,
                                      const pa_channel_map& map) noexcept {
    PulseStreamPtr spare = std::move(FSpare);
    if (!spare) {
        return nullptr;
    }
    // A spare still being created counts as unfit too: it is dropped, not waited for.
    if (pa_stream_get_state(spare.get()) == PA_STREAM_READY &&
        pa_sample_spec_equal(pa_stream_get_sample_spec(spare.get()), &spec) &&
        pa_channel_map_equal(pa_stream_get_channel_map(spare.get()), &map)) {
        return spare;
    }
    // Put back because Drop works on the member.
    FSpare = std::move(spare);
    Drop();
    return nullptr;
}

void PulseSpareStream::Make(PulseConnection& connection, pa_stream* playing) noexcept {
    if (FSpare || !playing || !connection.Usable()) {
        return;
    }
    // A failed Create leaves the slot empty, so a later Make tries again.
    FSpare = PulseStream::Create(connection, *pa_stream_get_sample_spec(playing),
                                 *pa_stream_get_channel_map(playing));
}

void PulseSpareStream::Drop() noexcept {
    if (!FSpare) {
        return;
    }
    // The context holds its own reference until the disconnect completes, so the stream may
    // outlive this handle.
    pa_stream_set_state_callback(FSpare.get(), nullptr, nullptr);
    if (pa_stream_get_state(FSpare.get()) == PA_STREAM_READY ||
        pa_stream_get_state(FSpare.get()) == PA_STREAM_CREATING) {
        pa_stream_disconnect(FSpare.get());
    }
    FSpare.reset();
}
