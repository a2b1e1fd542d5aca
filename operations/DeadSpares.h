// The spares a run of this program writes beside a target under a name of its own,
// "....torva-PID-SUFFIX" (an archive's NAME.torva-PID-N between link and rename, an extracted
// file's .NAME.torva-PID-N until it is complete), and their removal once that run is dead.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ops {

// ".torva-PID-" of this process: a spare's name is what it belongs to, this, and a suffix.
std::string SpareMarker();

// Removes from the folder Dir (an open descriptor, kept open) the spares of runs that have
// ended: names ending in ".torva-PID-SUFFIX" whose part before the marker Belongs accepts,
// whose process PID no longer exists, and that are regular files owned by this user. A run
// still alive keeps its own; links, folders and other users' files are never touched.
void RemoveDeadSpares(int Dir, const std::function<bool(std::string_view Owner)>& Belongs);

}  // namespace ops
