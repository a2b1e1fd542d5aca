#include "PutBackWatch.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>

namespace {

// A busy owner is asked again this often, besides Resume.
constexpr int BusyRetryMs = 400;

}  // namespace

TPutBackWatch::TPutBackWatch(QObject* Parent)
    : QObject(Parent), FWatcher(new QFileSystemWatcher(this)), FSettle(new QTimer(this)) {
    FSettle->setSingleShot(true);
    FSettle->setInterval(SettleMs);
    connect(FSettle, &QTimer::timeout, this, &TPutBackWatch::Look);
    // A save restarts the wait: one look after its last write. A rename over the copy
    // shows in the folder (and ends the watch of the file renamed over).
    connect(FWatcher, &QFileSystemWatcher::fileChanged, FSettle, qOverload<>(&QTimer::start));
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, FSettle, qOverload<>(&QTimer::start));
}

QByteArray TPutBackWatch::HashOf(const QString& Path) {
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly)) return QByteArray();
    QCryptographicHash Hash(QCryptographicHash::Sha256);
    if (!Hash.addData(&File)) return QByteArray();
    return Hash.result();
}

TPutBackWatch::TStamp TPutBackWatch::StampOf(const QString& Path) {
    return torva::base::StampOf(QFile::encodeName(Path).toStdString());
}

TPutBackWatch::TWatched* TPutBackWatch::FindWatched(const QString& Copy) {
    const auto It =
        std::find_if(FCopies.begin(), FCopies.end(), [&](const TWatched& W) { return W.Copy.Path == Copy; });
    return It == FCopies.end() ? nullptr : &*It;
}

const TPutBackWatch::TCopy* TPutBackWatch::Find(const QString& Copy) const {
    const auto It =
        std::find_if(FCopies.begin(), FCopies.end(), [&](const TWatched& W) { return W.Copy.Path == Copy; });
    return It == FCopies.end() ? nullptr : &It->Copy;
}

void TPutBackWatch::Rewatch(const TWatched& W) {
    if (W.Seen.Regular && !FWatcher->files().contains(W.Copy.Path)) FWatcher->addPath(W.Copy.Path);
    const QString Folder = QFileInfo(W.Copy.Path).absolutePath();
    if (!FWatcher->directories().contains(Folder)) FWatcher->addPath(Folder);
}

void TPutBackWatch::Watch(const QString& Copy, const std::string& EntryName, const QString& ShownName) {
    TWatched* W = FindWatched(Copy);
    if (!W) W = &FCopies.emplace_back();
    W->Copy = {Copy, EntryName, ShownName};
    W->Seen = W->Hashed = StampOf(Copy);
    W->InArchive = W->Told = W->LastHash = HashOf(Copy);
    W->Given.clear();
    Rewatch(*W);
}

void TPutBackWatch::Unwatch(const QString& Copy) {
    FCopies.erase(
        std::remove_if(FCopies.begin(), FCopies.end(), [&](const TWatched& W) { return W.Copy.Path == Copy; }),
        FCopies.end());
    if (FWatcher->files().contains(Copy)) FWatcher->removePath(Copy);
}

void TPutBackWatch::Clear() {
    FCopies.clear();
    const QStringList Watched = FWatcher->files() + FWatcher->directories();
    if (!Watched.isEmpty()) FWatcher->removePaths(Watched);
    FSettle->stop();
    FDeferred = false;
}

void TPutBackWatch::Resume() {
    if (!FDeferred) return;
    FDeferred = false;
    FSettle->start(0);
}

QByteArray TPutBackWatch::CurrentHash(TWatched& W, const TStamp& Now) {
    if (!(Now == W.Hashed) || W.LastHash.isEmpty()) {
        W.Hashed = Now;
        W.LastHash = Now.Regular ? HashOf(W.Copy.Path) : QByteArray();
    }
    return W.LastHash;
}

QList<TPutBackWatch::TCopy> TPutBackWatch::Unsaved() {
    QList<TCopy> Result;
    for (TWatched& W : FCopies) {
        const QByteArray Hash = CurrentHash(W, StampOf(W.Copy.Path));
        if (!Hash.isEmpty() && Hash != W.InArchive && Hash != W.Given) Result.append(W.Copy);
    }
    return Result;
}

void TPutBackWatch::PutBack(const QString& Copy, const QByteArray& Hash) {
    if (TWatched* W = FindWatched(Copy)) W->InArchive = W->Told = Hash;
}

void TPutBackWatch::Forget(const QString& Copy) {
    TWatched* W = FindWatched(Copy);
    if (!W) return;
    W->Given = W->Told = CurrentHash(*W, StampOf(Copy));
}

void TPutBackWatch::Look() {
    if (Busy && Busy()) {
        FDeferred = true;
        FSettle->start(BusyRetryMs);
        return;
    }
    FDeferred = false;
    for (TWatched& W : FCopies) {
        const TStamp Now = StampOf(W.Copy.Path);
        if (Now == W.Seen) continue;
        W.Seen = Now;
        // Gone for the moment (an editor between removing and renaming): its new file
        // shows in the folder.
        if (!Now.Regular) continue;
        Rewatch(W);
        const QByteArray Hash = CurrentHash(W, Now);
        // Saved back to what the archive holds, or to what was told last: no new save.
        if (Hash.isEmpty() || Hash == W.Told || Hash == W.InArchive) continue;
        W.Told = Hash;
        const QString Copy = W.Copy.Path;
        // One save at a time: whoever answers may change the copies; the others are looked
        // at again right after.
        FSettle->start(0);
        emit Saved(Copy);
        return;
    }
}
