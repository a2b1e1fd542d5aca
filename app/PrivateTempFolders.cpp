#include "PrivateTempFolders.h"

#include "Torva.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Prefix = QStringLiteral("torva-");

// A descriptor on Folder holding its exclusive lock, or -1 when another process holds it
// (or it cannot be opened as a folder without following a link).
int LockFolder(const QString& Folder) {
    const int Handle = ::open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Handle < 0) return -1;
    if (::flock(Handle, LOCK_EX | LOCK_NB) != 0) {
        ::close(Handle);
        return -1;
    }
    return Handle;
}

}  // namespace

QString SystemTempFolder() {
    // Where NewTempFileName makes its files: a probe, removed at once.
    const QFileInfo Probe(QFile::decodeName(TTorva::NewTempFileName().c_str()));
    if (Probe.isDir()) return Probe.absoluteFilePath();
    QFile::remove(Probe.absoluteFilePath());
    return Probe.absolutePath();
}

QString MakePrivateTempFolder(const QString& Base, int& LockHandle) {
    QByteArray Template = QFile::encodeName(Base + u'/' + Prefix + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(Template.data())) {
        const int Error = errno;
        throw EInOutError("Cannot create a temporary folder in \"" + std::string(QFile::encodeName(Base).constData()) +
                              "\". " + std::strerror(Error),
                          Error);
    }
    const QString Folder = QFile::decodeName(Template);
    LockHandle = LockFolder(Folder);
    return Folder;
}

void RemoveStalePrivateTempFolders(const QString& Base) {
    const QDateTime Settled = QDateTime::currentDateTime().addSecs(-60);
    const QStringList Names = QDir(Base).entryList({Prefix + QStringLiteral("??????")}, QDir::Dirs | QDir::Hidden);
    for (const QString& Name : Names) {
        const QString Folder = Base + u'/' + Name;
        struct stat St {};
        if (::lstat(QFile::encodeName(Folder).constData(), &St) != 0 || !S_ISDIR(St.st_mode) ||
            St.st_uid != ::getuid() || (St.st_mode & 07777) != 0700)
            continue;
        if (QFileInfo(Folder).lastModified() > Settled) continue;
        const int Handle = LockFolder(Folder);
        if (Handle < 0) continue;          // a running window's
        QDir(Folder).removeRecursively();  // removes links, never what they point to
        ::close(Handle);
    }
}
