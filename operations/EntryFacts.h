// What an extracted entry takes from the archive besides its data: the name it is written
// under, whether it is a file, a folder or a symbolic link, its permission bits and its
// modification time.
#pragma once

#include "Torva.h"

#include <ctime>
#include <optional>
#include <string>
#include <sys/types.h>

namespace ops {

// The name an entry is extracted under: its shown name (ShownEntryName), in UTF-8.
std::string ExtractName(const TTorvaEntriesEntry& Entry);
// What separates folders in the entry's name: "/" alone for a name made on Unix, where "\"
// is a character of the name as for every Unix program; "/" and "\" for the others.
const char* NameSeparators(const TTorvaEntriesEntry& Entry);

enum class TEntryKind { File, Folder, Link };
// Folder: a folder record or a name ending in a separator. Link: a Unix-made entry of type
// symbolic link, whose data is the link's target.
TEntryKind KindOf(const TTorvaEntriesEntry& Entry);

// The permission bits a Unix-made entry's file or folder gets: its rwx bits less the process
// umask, never setuid, setgid or sticky. A file made on a system of DOS attributes with its
// read-only attribute set gets 0444 less the umask. None for the others, which keep the
// defaults of creation.
std::optional<mode_t> EntryPermissions(const TTorvaEntriesEntry& Entry);

// The entry's modification time: the UTC time of its extended timestamp when it has one,
// else its DOS date-time taken as local time; none when neither is a valid time.
std::optional<std::time_t> EntryTime(const TTorvaEntriesEntry& Entry);

// The process's umask, read once without changing it for other threads where the system
// allows (Linux tells it in /proc/self/status).
mode_t ProcessUmask();

}  // namespace ops
