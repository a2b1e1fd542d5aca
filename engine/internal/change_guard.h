// The lock and the freshness check around every change of an archive file. Not part of the
// public API.
#pragma once

#include "Torva.h"

namespace torva {

// Constructed before a change touches the archive: takes the exclusive lock on the archive
// file unless it is held already (waiting, or EArchiveBusy, as TTorva::WaitForLock says),
// then checks TTorva::ChangedOnDisk; a changed file is read again and EArchiveChanged
// raised, with the lock as it was before. Destroyed after the change, whatever its outcome:
// remembers the file as the change left it and gives back a lock it took. Guards nest
// (a batch and each of its changes); the inner ones then only check.
class TChangeGuard {
public:
    explicit TChangeGuard(TTorva& Archive);
    ~TChangeGuard();
    TChangeGuard(const TChangeGuard&) = delete;
    TChangeGuard& operator=(const TChangeGuard&) = delete;

private:
    void GiveBack() noexcept;

    TTorva& FArchive;
    TFileStream* FFile = nullptr;  // the locked file; none when the archive is no file
    TFileLock FPrevious = TFileLock::None;
};

}  // namespace torva
