#pragma once

#include <QString>

namespace PathText {

// A path as a message shows it, with the system's separators: whole when short, else its start and
// its end (where the file's own name is) around an ellipsis, so that the message box fits on the
// screen.
QString Shown(const QString& path);

}  // namespace PathText
