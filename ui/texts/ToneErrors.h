#pragma once

#include "core/ToneWriteError.h"

#include <QString>

// The tone writer's refusals and failures in words: the path first, then what stands there
// or what went wrong. A refusal that force would overcome says how to give it.
namespace ToneErrors {

QString Text(const ToneWriteError& error);

}  // namespace ToneErrors
