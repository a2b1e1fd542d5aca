// The main window watches the file of the open archive. Another program that changes it
// (torva-cli, a second window) makes the window read the archive again, so its views never
// show entries the file no longer holds, and its next change starts from the file as it is.
// The window's own changes leave the engine's record of the file up to date, so they cause
// no reading again. A split archive is watched part by part: a change of any part reads
// the joined archive again.
#include "TorvaJoined.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

void TForm1::SetUpArchiveWatch() {
    if (FArchiveWatcher) return;
    FArchiveWatcher = new QFileSystemWatcher(this);
    // Renaming a new file over the archive ends the watch of the old one; the folder's
    // signal catches that. Changes come in bursts of writes: one look after the last.
    auto* Settle = FSettleTimer = new QTimer(this);
    Settle->setSingleShot(true);
    Settle->setInterval(150);
    connect(Settle, &QTimer::timeout, this, [this] { RunCommand([this] { ArchiveFileChanged(); }); });
    connect(FArchiveWatcher, &QFileSystemWatcher::fileChanged, Settle, qOverload<>(&QTimer::start));
    connect(FArchiveWatcher, &QFileSystemWatcher::directoryChanged, Settle, qOverload<>(&QTimer::start));
    // A change waits for no other program's lock: the window would freeze meanwhile. The
    // error box tells that the archive is in use.
    Torva1.SetWaitForLock(false);
}

TForm1::TPartStamp TForm1::PartStampOf(const QString& Path) {
    return {Path, torva::base::StampOf(QFile::encodeName(Path).toStdString())};
}

void TForm1::WatchArchiveFile() {
    if (!FArchiveWatcher) return;
    const QStringList Watched = FArchiveWatcher->files() + FArchiveWatcher->directories();
    if (!Watched.isEmpty()) FArchiveWatcher->removePaths(Watched);
    FSplitParts.clear();
    if (const TJoinedStream* Joined = torva::SplitArchiveOf(Torva1); Joined && Torva1.IsZipFile()) {
        QStringList Paths;
        for (const std::string& Part : Joined->PartNames) {
            const QFileInfo File(QFile::decodeName(Part.c_str()));
            FSplitParts.push_back(PartStampOf(File.absoluteFilePath()));
            Paths << File.absoluteFilePath();
            if (!Paths.contains(File.absolutePath())) Paths << File.absolutePath();
        }
        FArchiveWatcher->addPaths(Paths);
        return;
    }
    // The stream's name: the change event of an open comes before FileName is set.
    const auto* Stream = dynamic_cast<const TFileStream*>(Torva1.ZipStream());
    if (!Torva1.IsZipFile() || !Stream) return;
    const QFileInfo File(QFile::decodeName(Stream->FileName().c_str()));
    FArchiveWatcher->addPath(File.absoluteFilePath());
    FArchiveWatcher->addPath(File.absolutePath());
}

void TForm1::ArchiveFileChanged() {
    if (!Torva1.IsZipFile()) return;
    // Work on a worker thread (a change, the integrity test) is using the archive: look
    // again once it is over.
    if (Working() || (Form2 && Form2->Testing())) {
        FSettleTimer->start();
        return;
    }
    if (!FSplitParts.empty()) {
        bool Changed = false;
        for (const TPartStamp& Part : FSplitParts) {
            Changed = Changed || !(PartStampOf(Part.Path) == Part);
            // A part replaced by a rename ends its watch; its name is watched again.
            if (!FArchiveWatcher->files().contains(Part.Path) && QFileInfo::exists(Part.Path))
                FArchiveWatcher->addPath(Part.Path);
        }
        if (Changed) Torva1.Open(Torva1.FileName());  // the views refill; the parts are watched anew
        return;
    }
    if (Torva1.ChangedOnDisk()) {
        // Another program still changing it: look again once it is done.
        try {
            TFileStream Probe(Torva1.FileName(), fmOpenRead);
            if (!Probe.Lock(TFileLock::Shared, false)) {
                FSettleTimer->start();
                return;
            }
        } catch (const EStreamError&) {
            // Gone, or no locks there: read what the name holds now.
        }
        Torva1.Open(Torva1.FileName());  // the views refill from the change event
        return;
    }
    // The watch of a replaced file is gone although its name still holds one.
    const QString Path = QFileInfo(QFile::decodeName(Torva1.FileName().c_str())).absoluteFilePath();
    if (!FArchiveWatcher->files().contains(Path)) FArchiveWatcher->addPath(Path);
}
