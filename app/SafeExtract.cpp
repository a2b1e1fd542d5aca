/*
 * Writes archive entries below one root folder by stepping through open folder descriptors instead
 * of handing full paths to the system. ResolveInside turns an entry's name into a list of
 * components; MakeFolders and ExtractEntry pass such a list to OpenFolder, which walks down from
 * the root's descriptor and returns one that its caller must close. A symbolic link met on the way
 * comes back as -1 or false, while other system failures are thrown with their errno. ExtractEntry
 * then creates the file relative to the last folder and lets the entry write itself through a
 * stream over the new descriptor.
 */
#include "SafeExtract.h"

#include "Torva.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Native(const QString& Name) { return QFile::encodeName(Name).toStdString(); }

std::string Reason(int Error) { return std::strerror(Error); }

// A write-only stream over an open file descriptor, which it closes.
class TDescriptorStream : public TStream {
public:
    TDescriptorStream(int Fd, std::string Name) : FFd(Fd), FName(std::move(Name)) {}
    ~TDescriptorStream() override { ::close(FFd); }

    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* Buffer, int64_t Count) override {
        const char* p = static_cast<const char*>(Buffer);
        int64_t Done = 0;
        // write may take fewer bytes than it is given, so the loop goes on from Done until Count
        // is reached; a call interrupted by a signal is repeated.
        while (Done < Count) {
            ssize_t n = ::write(FFd, p + Done, static_cast<size_t>(Count - Done));
            if (n < 0) {
                if (errno == EINTR) continue;
                throw EWriteError("Stream write error", errno);
            }
            Done += n;
        }
        return Done;
    }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
        int Whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET : Origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
        off_t r = ::lseek(FFd, Offset, Whence);
        if (r < 0) throw EStreamError("Stream seek error", errno);
        return r;
    }
    void SetSize(int64_t NewSize) override {
        if (::ftruncate(FFd, NewSize) != 0) throw EStreamError("Cannot set the size of \"" + FName + "\". " + Reason(errno), errno);
    }

private:
    int FFd;
    std::string FName;
};

bool IsLink(int DirFd, const std::string& Name) {
    struct stat st;
    return ::fstatat(DirFd, Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

TFolderWriter::TFolderWriter(const QString& Root) : FRoot(Root) {
    FRootFd = ::open(Native(Root).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FRootFd < 0) {
        int e = errno;
        throw EInOutError("Cannot open folder \"" + Root.toStdString() + "\". " + Reason(e), e);
    }
}

TFolderWriter::~TFolderWriter() {
    if (FRootFd >= 0) ::close(FRootFd);
}

std::optional<QStringList> TFolderWriter::ResolveInside(const QString& RelativeName) {
    if (RelativeName.startsWith(u'\\') || RelativeName.startsWith(u'/')) return std::nullopt;
    QStringList Parts;
    qsizetype Start = 0;
    // Runs one step past the last character, so that the end of the name closes the last component
    // as a separator would. "a/./b\..\c" gives a, then b, then loses b again and ends as a, c.
    for (qsizetype i = 0; i <= RelativeName.size(); ++i) {
        if (i < RelativeName.size() && RelativeName[i] != u'\\' && RelativeName[i] != u'/') continue;
        QString Part = RelativeName.mid(Start, i - Start);
        Start = i + 1;
        if (Part.isEmpty() || Part == u".") continue;
        if (Part == u"..") {
            // "a/../b" resolves to b, but "a/../../b" stops here at its second "..", because no
            // component is left to remove.
            if (Parts.isEmpty()) return std::nullopt;
            Parts.removeLast();
            continue;
        }
        Parts.append(Part);
    }
    return Parts;
}

int TFolderWriter::OpenFolder(const QStringList& Folders, bool Create) {
    // The walk closes each folder after opening the next, so it starts from a duplicate and
    // FRootFd stays open for later calls.
    int Fd = ::dup(FRootFd);
    if (Fd < 0) throw EInOutError("Cannot open folder \"" + FRoot.toStdString() + "\". " + Reason(errno), errno);
    for (qsizetype i = 0; i < Folders.size(); ++i) {
        const std::string Name = Native(Folders[i]);
        // EEXIST is accepted because the folder may be there already; if a plain file has that
        // name, the O_DIRECTORY open below fails instead.
        if (Create && ::mkdirat(Fd, Name.c_str(), 0777) != 0 && errno != EEXIST) {
            int e = errno;
            ::close(Fd);
            throw EInOutError("Cannot create folder \"" + PathOf(Folders.mid(0, i + 1)).toStdString() + "\". " + Reason(e), e);
        }
        if (IsLink(Fd, Name)) {
            ::close(Fd);
            return -1;
        }
        int Next = ::openat(Fd, Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Kept before close, which may change errno.
        int e = errno;
        ::close(Fd);
        if (Next < 0) {
            if (e == ELOOP) return -1;
            throw EInOutError("Cannot create folder \"" + PathOf(Folders.mid(0, i + 1)).toStdString() + "\". " + Reason(e), e);
        }
        Fd = Next;
    }
    return Fd;
}

bool TFolderWriter::MakeFolders(const QStringList& Folders) {
    int Fd = OpenFolder(Folders, true);
    if (Fd < 0) return false;
    ::close(Fd);
    return true;
}

bool TFolderWriter::ExtractEntry(TTorvaEntriesEntry& Entry, const QStringList& Path) {
    // An empty path means the root itself, as "a/.." resolves to, and has no file name for last()
    // to return.
    if (Path.isEmpty() || Entry.IsDirectory()) return MakeFolders(Path);
    int DirFd = OpenFolder(Path.mid(0, Path.size() - 1), true);
    if (DirFd < 0) return false;
    const std::string Name = Native(Path.last());
    const std::string Full = PathOf(Path).toStdString();
    if (IsLink(DirFd, Name)) {
        ::close(DirFd);
        return false;
    }
    int Fd = ::openat(DirFd, Name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    int e = errno;
    ::close(DirFd);
    if (Fd < 0) {
        if (e == ELOOP) return false;
        throw EFCreateError("Cannot create file \"" + Full + "\". " + Reason(e), e);
    }
    // The stream owns Fd from here and closes it also when the extraction throws.
    TDescriptorStream Stream(Fd, Full);
    Entry.ExtractToStream(Stream);
    return true;
}

QString TFolderWriter::PathOf(const QStringList& Path) const {
    QString Result = FRoot;
    for (const QString& Part : Path) {
        if (!Result.endsWith(u'/')) Result += u'/';
        Result += Part;
    }
    return Result;
}
