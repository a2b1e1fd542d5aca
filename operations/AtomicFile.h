// Writing a whole file so that its name never shows a part of it: new archives, copies and
// archives saved under another name, for torva-cli and the window alike.
#pragma once

#include "TorvaClasses.h"

#include <functional>
#include <string>

namespace ops {

// A target that is never written: a folder, a symbolic link, a device, a FIFO or a socket,
// or a folder where no file can be made. Nothing was written; what() is "PATH: REASON".
class ETargetRefused : public EInOutError {
    using EInOutError::EInOutError;
};

// Called once when another program holds the lock of the file to be replaced, before
// waiting for it. An empty one means: do not wait, raise EArchiveBusy at once.
using TLockWait = std::function<void()>;

// Writes a file at Path through Write. The data goes into an unnamed file in Path's folder
// (O_TMPFILE; where the file system has none, a temporary name removed on failure), is
// flushed to disk, and then gets Path at once: linked to it when Replace is false (false is
// returned when Path exists by then), renamed over it when Replace is true, and the folder
// is flushed too. Path must be a new name or a regular file: anything else raises
// ETargetRefused. A regular file that is replaced is locked exclusively first, as every
// change of an archive locks it, so that a program changing it is never replaced under its
// feet; another program's lock is waited for (OnLockWait) or refused with EArchiveBusy. A
// failure (EInOutError, or what Write raises) leaves Path as it was. A replaced file's
// permission bits go over to the new one; a new file gets 0666 less the umask. Without
// Flush (asked for by the user, as torva-cli's --no-sync asks) the file and the folder are
// not flushed: the name still never shows a part of the file, but a crash of the system may
// lose it.
bool WriteFileAtomically(const std::string& Path, bool Replace, const std::function<void(TStream& Out)>& Write,
                         const TLockWait& OnLockWait = {}, bool Flush = true);

}  // namespace ops
