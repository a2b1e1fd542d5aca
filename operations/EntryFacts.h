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

// The name an entry is extracted under: the UTF-8 name of its Unicode Path extra field when
// that field matches the stored name, else the stored name.
std::string ExtractName(const TTorvaEntriesEntry& Entry);

enum class TEntryKind { File, Folder, Link };
// Folder: a folder record or a name ending in a separator. Link: a Unix-made entry of type
// symbolic link, whose data is the link's target.
TEntryKind KindOf(const TTorvaEntriesEntry& Entry);

// The permission bits a Unix-made entry's file or folder gets: its rwx bits less the process
// umask, never setuid, setgid or sticky. None for entries from other hosts or without a
// mode, which keep the defaults of creation.
std::optional<mode_t> EntryPermissions(const TTorvaEntriesEntry& Entry);

// The entry's modification time: the UTC time of its extended timestamp when it has one,
// else its DOS date-time taken as local time; none when neither is a valid time.
std::optional<std::time_t> EntryTime(const TTorvaEntriesEntry& Entry);

// The process's umask, read once without changing it for other threads where the system
// allows (Linux tells it in /proc/self/status).
mode_t ProcessUmask();

}  // namespace ops
