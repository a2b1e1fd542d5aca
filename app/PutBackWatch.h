// TPutBackWatch (main window): the temporary copies of entries handed to other programs
// (Open, View with Notepad), watched for saves, so the window can offer to put a saved copy
// back into the archive.
//
// A save is told once (Saved), after its writes have settled, and only while the owner is
// not busy: a save seen while Busy() holds waits until Resume (or a later look). Editors
// that save by writing a new file and renaming it over the copy are followed: the watch of
// the copy is taken up again. A copy whose size and time stayed, or whose bytes are those
// the archive holds (a touch, a save of nothing changed, an undo back to the start), is no
// save.
#pragma once

#include "base_files.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QFileSystemWatcher;
class QTimer;

class TPutBackWatch : public QObject {
    Q_OBJECT

public:
    // How long the writes of one save may go on: one look after the last of them.
    static constexpr int SettleMs = 250;

    explicit TPutBackWatch(QObject* Parent = nullptr);

    // While it returns true, saves are not told; they are told once it is over (Resume).
    std::function<bool()> Busy;

    // Watches Copy, which holds now what the entry EntryName (its stored name) holds in the
    // archive; ShownName names it to a person. A copy watched before is watched afresh.
    void Watch(const QString& Copy, const std::string& EntryName, const QString& ShownName);
    // Stops watching Copy (it was never handed over).
    void Unwatch(const QString& Copy);
    // Stops watching every copy (the archive they came from closed).
    void Clear();
    // Looks at the copies again soon when a save waited for the owner's busy spell.
    void Resume();

    struct TCopy {
        QString Path;
        std::string EntryName;
        QString ShownName;
    };
    // The copy watched at Copy, or nullptr.
    const TCopy* Find(const QString& Copy) const;
    // The copies whose bytes the archive does not hold: saved and not put back, whether the
    // save was told and answered "later" or not told yet.
    QList<TCopy> Unsaved();

    // The archive holds now the bytes whose hash is Hash (they were put back).
    void PutBack(const QString& Copy, const QByteArray& Hash);
    // The user gave up the copy's changes of this moment: no longer unsaved.
    void Forget(const QString& Copy);

    // The SHA-256 of the file at Path; empty when it cannot be read.
    static QByteArray HashOf(const QString& Path);

signals:
    // Copy was saved with bytes the archive does not hold.
    void Saved(const QString& Copy);

private:
    using TStamp = torva::base::TFileStamp;
    struct TWatched {
        TCopy Copy;
        TStamp Seen;           // the file as last looked at
        QByteArray InArchive;  // the hash of the bytes the archive holds
        QByteArray Told;       // the hash of the save told last
        QByteArray Given;      // the hash of the changes given up (Forget)
        TStamp Hashed;         // the file when LastHash was made
        QByteArray LastHash;
    };
    static TStamp StampOf(const QString& Path);
    // The hash of W's file as it is now (made again only when its stamp moved).
    static QByteArray CurrentHash(TWatched& W, const TStamp& Now);
    void Look();
    void Rewatch(const TWatched& W);
    TWatched* FindWatched(const QString& Copy);

    QFileSystemWatcher* FWatcher;
    QTimer* FSettle;
    bool FDeferred = false;
    std::vector<TWatched> FCopies;
};
