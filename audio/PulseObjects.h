#pragma once

#include <pulse/operation.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>

#include <memory>

// Owning handles for libpulse's reference-counted objects: each gives up its reference
// when it goes, on every path.
struct PulseStreamUnref {
    void operator()(pa_stream* stream) const noexcept { pa_stream_unref(stream); }
};
struct PulseOperationUnref {
    void operator()(pa_operation* operation) const noexcept { pa_operation_unref(operation); }
};
struct PulsePropertiesFree {
    void operator()(pa_proplist* properties) const noexcept { pa_proplist_free(properties); }
};
using PulseStreamPtr = std::unique_ptr<pa_stream, PulseStreamUnref>;
using PulseOperationPtr = std::unique_ptr<pa_operation, PulseOperationUnref>;
using PulsePropertiesPtr = std::unique_ptr<pa_proplist, PulsePropertiesFree>;

// The program's name, icon and id, and the role its sound plays, as the desktop's sound
// settings and policy read them from a client and its streams.
PulsePropertiesPtr ProgramProperties();
