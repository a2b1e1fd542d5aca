// Changes against other programs: the archive file's lock around a change, and the check
// that the file still holds what the engine read from it.
#include "base_files.h"
#include "internal/change_guard.h"
#include "internal/engine_internal.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {

TFileStream* ArchiveFile(TStream* Stream) { return dynamic_cast<TFileStream*>(Stream); }

// Where the tail of the archive lies: from the central directory (or the end record, when
// the directory's offset points behind it) to the end of the comment.
void TailSpan(const TTorva& Archive, int64_t Size, int64_t& Offset, int64_t& Length) {
    const int64_t EndRecord = Archive.EndOfCentralDirOffset();
    Offset = std::clamp<int64_t>(Archive.CentralDirOffset(), 0, EndRecord);
    const int64_t End =
        EndRecord + static_cast<int64_t>(TEndOfCentralDir::FixedSize) + Archive.EndOfCentralDir().CommentLength;
    Length = std::max<int64_t>(0, std::min(End, Size) - Offset);
}

}  // namespace

void TTorva::RememberFileState() {
    TFileState Taken;
    if (FKnownFile.Taken) Taken = std::move(FKnownFile);
    FKnownFile = TFileState();
    TFileStream* File = ArchiveFile(FZipStream.get());
    if (!File || !FIsZipFile) return;
    struct stat St {};
    if (::fstat(File->Handle(), &St) != 0) return;
    int64_t Length = 0;
    TailSpan(*this, St.st_size, FKnownFile.TailOffset, Length);
    if (Taken.Taken && Taken.TailOffset == FKnownFile.TailOffset && static_cast<int64_t>(Taken.Tail.size()) == Length) {
        FKnownFile.Tail = std::move(Taken.Tail);
    } else {
        FKnownFile.Tail.resize(static_cast<size_t>(Length));
        FKnownFile.Tail.resize(
            static_cast<size_t>(torva::ReadAtMost(*File, FKnownFile.TailOffset, FKnownFile.Tail.data(), Length)));
    }
    FKnownFile.Size = St.st_size;
    FKnownFile.Device = St.st_dev;
    FKnownFile.Inode = St.st_ino;
    FKnownFile.ModifiedSec = St.st_mtim.tv_sec;
    FKnownFile.ModifiedNsec = St.st_mtim.tv_nsec;
    FKnownFile.ChangedSec = St.st_ctim.tv_sec;
    FKnownFile.ChangedNsec = St.st_ctim.tv_nsec;
}

void TTorva::TakeKnownTail(int64_t Offset, std::string Bytes) {
    FKnownFile = TFileState();
    FKnownFile.TailOffset = Offset;
    FKnownFile.Tail = std::move(Bytes);
    FKnownFile.Taken = true;
}

bool TTorva::ChangedOnDisk() {
    TFileStream* File = ArchiveFile(FZipStream.get());
    if (!File || !FIsZipFile || FKnownFile.Size < 0) return false;
    struct stat Open {
    }, Named{};
    if (::fstat(File->Handle(), &Open) != 0) return true;
    // Replaced (a new file renamed over the name) or deleted: a change would go to a file
    // nobody reads any more.
    if (::stat(File->FileName().c_str(), &Named) != 0 || !torva::base::SameFile(Named, Open)) return true;
    if (Open.st_dev != FKnownFile.Device || Open.st_ino != FKnownFile.Inode || Open.st_size != FKnownFile.Size)
        return true;
    if (Open.st_mtim.tv_sec != FKnownFile.ModifiedSec || Open.st_mtim.tv_nsec != FKnownFile.ModifiedNsec ||
        Open.st_ctim.tv_sec != FKnownFile.ChangedSec || Open.st_ctim.tv_nsec != FKnownFile.ChangedNsec)
        return true;
    // Compared piece by piece: a copy of a large tail would cost its memory once more.
    char Now[16 << 10];
    const std::string& Known = FKnownFile.Tail;
    for (size_t Done = 0; Done < Known.size();) {
        const auto Piece = static_cast<int64_t>(std::min(sizeof Now, Known.size() - Done));
        try {
            if (torva::ReadAtMost(*File, FKnownFile.TailOffset + static_cast<int64_t>(Done), Now, Piece) != Piece)
                return true;
        } catch (const EReadError&) {
            return true;
        }
        if (std::memcmp(Now, Known.data() + Done, static_cast<size_t>(Piece)) != 0) return true;
        Done += static_cast<size_t>(Piece);
    }
    return false;
}

namespace torva {

namespace {

// Rewriting an overlap bomb would write out every overlapping copy of its data.
void RefuseOverlappingChange(const TTorva& Archive) {
    if (const_cast<TTorva&>(Archive).Entries().Overlapping())
        throw EZipError(
            "The entries of this archive overlap each other or its central directory (a possible zip "
            "bomb): it is not changed");
}

}  // namespace

TChangeGuard::TChangeGuard(TTorva& Archive) : FArchive(Archive) {
    TFileStream* File = ArchiveFile(Archive.FZipStream.get());
    if (!Archive.FIsZipFile) return;
    if (!File) {
        RefuseOverlappingChange(Archive);
        return;
    }
    FPrevious = File->LockHeld();
    if (FPrevious != TFileLock::Exclusive) {
        try {
            if (!File->Lock(TFileLock::Exclusive, false)) {
                if (!Archive.FWaitForLock)
                    throw EArchiveBusy("The archive \"" + File->FileName() + "\" is in use by another program");
                if (Archive.OnLockWait) Archive.OnLockWait(Archive);
                File->Lock(TFileLock::Exclusive, true);
            }
            FFile = File;
        } catch (const EArchiveBusy&) {
            throw;
        } catch (const EStreamError&) {
            // No locks on this file (read-only, or a file system without them): the check
            // below still guards against a change made since the archive was read.
        }
    }
    if (!Archive.ChangedOnDisk()) {
        try {
            RefuseOverlappingChange(Archive);
        } catch (...) {
            GiveBack();
            throw;
        }
        return;
    }

    const std::string Name = File->FileName();
    try {
        if (!torva::base::NameHoldsFile(Name, File->Handle())) {
            // The name now holds another file: read that one (or none, when it is gone).
            GiveBack();
            FFile = nullptr;
            try {
                Archive.OpenStream(std::make_unique<TFileStream>(Name, fmOpenReadWrite));
            } catch (const Exception&) {
                Archive.Close();
            }
        } else {
            Archive.OpenStream(std::move(Archive.FZipStream));
        }
        Archive.RememberFileState();
    } catch (...) {
        GiveBack();
        throw;
    }
    GiveBack();
    throw EArchiveChanged("The archive \"" + Name +
                          "\" was changed by another program; it has been read again and the change was not made");
}

TChangeGuard::~TChangeGuard() {
    FArchive.FEntries.FOverlapping = -1;  // the change may have moved any record
    try {
        FArchive.RememberFileState();
    } catch (...) {
        FArchive.FKnownFile = TTorva::TFileState();  // unknown: the next check passes, as before locks
    }
    GiveBack();
}

void TChangeGuard::GiveBack() noexcept {
    if (!FFile || FFile != FArchive.FZipStream.get()) return;
    try {
        FFile->Lock(FPrevious, false);
    } catch (...) {
        // The lock goes with the descriptor at the latest.
    }
    FFile = nullptr;
}

}  // namespace torva
