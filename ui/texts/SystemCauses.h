#pragma once

#include <QString>

// What an errno value means, in a few words for the user, from one table for the whole
// program. A cause reads the same wherever it is met, except where the words would be wrong
// for what was being done: a file being read, or a file or folder being written.
namespace SystemCauses {

enum class Context { Reading, Writing };

QString Of(int error, Context context);

}  // namespace SystemCauses
