// Writing a whole file so that its name never shows a part of it.
#pragma once

#include "TorvaClasses.h"

#include <functional>
#include <string>

namespace cli {

// Writes a file at Path through Write. The data goes into an unnamed file in Path's folder
// (O_TMPFILE; where the file system has none, a temporary name removed on failure), is
// flushed to disk, and then gets Path at once: linked to it when Replace is false (false is
// returned when Path exists by then), renamed over it when Replace is true, and the folder
// is flushed too. Path must be a new name or a regular file: a symbolic link, a device, a
// FIFO or a socket there is refused (CliError), as is a folder. A failure leaves Path as it
// was. A replaced file's permission bits go over to the new one; a new file gets 0666 less
// the umask.
bool WriteFileAtomically(const std::string& Path, bool Replace, const std::function<void(TStream& Out)>& Write);

}  // namespace cli
