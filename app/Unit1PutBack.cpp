// Putting edited entries back: the temporary copy of an entry opened with another program
// (Open, View with Notepad) is watched (TPutBackWatch); when that program saves it, the
// window asks whether to update the entry in the archive, and replaces it in one change,
// the way Add does. Saves answered "No" stay pending: closing the archive, opening another
// one or quitting asks about them first.
#include "Unit1.h"

#include "NameCodec.h"
#include "PutBackWatch.h"
#include "TorvaJoined.h"
#include "Unit2.h"
#include "WorkRunner.h"

#include <QApplication>
#include <QFile>
#include <QProgressBar>
#include <QTimer>

#include <map>

namespace {

const char* const QuestionCaption = QT_TRANSLATE_NOOP("TForm1", "Question");

// The entry stored under exactly Name, else the one whose name matches it ignoring case
// (as the replacing add takes it); -1 when none.
int EntryNamed(TTorva& Archive, const std::string& Name) {
    TTorvaEntries& Entries = Archive.Entries();
    for (int i = 0; i < Entries.Count(); ++i)
        if (Entries.Items(i).FileName() == Name) return i;
    return Entries.IndexOf(Name);
}

}  // namespace

void TForm1::SetUpPutBack() {
    if (FPutBack) return;
    FPutBack = new TPutBackWatch(this);
    // No question while work runs, a command (and its dialogs) is under way or the test
    // window tests: the save is asked about once that is over.
    FPutBack->Busy = [this] {
        return Working() || !FCommands.isEmpty() || (Form2 && Form2->Testing()) || QApplication::activeModalWidget();
    };
    connect(FPutBack, &TPutBackWatch::Saved, this,
            [this](const QString& Copy) { RunCommand([this, Copy] { CopySaved(Copy); }); });
}

void TForm1::WatchForPutBack(const QString& Copy, int EntryIndex) {
    // A split archive is never changed: there is nothing to put back into.
    if (!FPutBack || !Torva1.IsZipFile() || torva::SplitArchiveOf(Torva1)) return;
    TTorvaEntriesEntry& Entry = Torva1.Entries().Items(EntryIndex);
    FPutBack->Watch(Copy, Entry.FileName(), ShownEntryText(Entry));
}

void TForm1::CopySaved(const QString& Copy) {
    const TPutBackWatch::TCopy* Found = FPutBack->Find(Copy);
    if (!Found || !Torva1.IsZipFile()) return;
    const TPutBackWatch::TCopy Saved = *Found;
    if (Interaction().MessageBox(this, tr("Update %1 in the archive?").arg(Saved.ShownName), tr(QuestionCaption),
                                 QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;  // kept out for now: closing asks again
    PutBackCopies({Saved});
}

bool TForm1::PutBackCopies(const QList<TPutBackWatch::TCopy>& Copies) {
    if (Copies.isEmpty() || !Torva1.IsZipFile()) return true;
    if (RefusedOnSplitArchive()) return false;
    const bool Filtered = TorvaListView1->Filtered();
    const QString Shown = TorvaListView1->FilterFolder();
    // An encrypted entry goes back encrypted, with the archive's password; the others as
    // Add adds files (encrypted when "Protect with a password" is checked). Each kind is one
    // change; method and level are the archive's, as for every add.
    std::map<bool, std::vector<std::pair<TTorvaEntries::TFileToAdd, TPutBackWatch::TCopy>>> Kinds;
    for (const TPutBackWatch::TCopy& Copy : Copies) {
        const int Index = EntryNamed(Torva1, Copy.EntryName);
        const bool Encrypted = Index >= 0 && Torva1.Entries().Items(Index).Encrypted();
        if (Encrypted && !EnsurePassword(Torva1.Entries().Items(Index))) return false;
        Kinds[Encrypted].push_back({{QFile::encodeName(Copy.Path).toStdString(), Copy.EntryName}, Copy});
    }
    for (const auto& [Encrypted, Files] : Kinds) {
        std::vector<TTorvaEntries::TFileToAdd> Batch;
        std::vector<QByteArray> Hashes;
        for (const auto& [File, Copy] : Files) {
            Batch.push_back(File);
            Hashes.push_back(TPutBackWatch::HashOf(Copy.Path));
        }
        const auto Put = [&] {
            RunLong(tr("Updating the archive"), true, [&] {
                const TTorvaEntries::TBatchResult Result = Torva1.Entries().AddFileBatch(Batch);
                WorkCancelPoint();
                if (!Result.Error.empty()) throw EZipError(Result.Error);
            });
        };
        struct TResetAfter {
            TForm1& Form;
            bool Encrypting;
            ~TResetAfter() {
                if (Encrypting) Form.Torva1.SetEncryptAdded(false);
                if (Form.ProgressBar) Form.ProgressBar->setValue(0);
            }
        } Reset{*this, Encrypted && !ProtectwithaPassword1->isChecked()};
        if (Reset.Encrypting) {
            Torva1.SetEncryptAdded(true);
            Put();
        } else if (!AddProtected(Put)) {
            return false;
        }
        for (size_t i = 0; i < Files.size(); ++i) FPutBack->PutBack(Files[i].second.Path, Hashes[i]);
    }
    // The refresh took the list to the top folder: back to the one it showed.
    if (Filtered && TorvaListView1->Filtered() && Torva1.IsZipFile()) TorvaTreeView1->SelectFolder(Shown);
    return true;
}

bool TForm1::PutBackBeforeClosing() {
    if (!FPutBack) return true;
    const QList<TPutBackWatch::TCopy> Pending = FPutBack->Unsaved();
    if (Pending.isEmpty() || !Torva1.IsZipFile()) {
        FPutBack->Clear();
        return true;
    }
    QStringList Names;
    for (const TPutBackWatch::TCopy& Copy : Pending) Names << Copy.ShownName;
    const QMessageBox::StandardButton Answer = Interaction().MessageBox(
        this,
        tr("These files opened from the archive were saved, and the archive does not hold their changes:\n\n%1\n\n"
           "Update them in the archive before it closes?")
            .arg(Names.join(u'\n')),
        tr(QuestionCaption), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (Answer == QMessageBox::Cancel) return false;
    if (Answer == QMessageBox::Yes && !PutBackCopies(Pending)) return false;
    FPutBack->Clear();
    return true;
}

bool TForm1::PutBackBeforeReplacing(const QString& Copy) {
    if (!FPutBack) return true;
    for (const TPutBackWatch::TCopy& Saved : FPutBack->Unsaved()) {
        if (Saved.Path != Copy) continue;
        // Opening an entry of the same name again writes over the copy and its changes.
        if (Interaction().MessageBox(this, tr("Update %1 in the archive?").arg(Saved.ShownName), tr(QuestionCaption),
                                     QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
            return PutBackCopies({Saved});
        FPutBack->Forget(Copy);
    }
    return true;
}
