// Edited entries put back: the watch of the copies handed to other programs (one report per
// save, saves by rename, touches that change nothing, no report while the owner is busy),
// and the main window's question, its Yes and No, the encrypted entry that goes back
// encrypted, and the question before the archive closes.
#include "AppTestSupport.h"
#include "PutBackWatch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QThread>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

namespace {

// Lets events through until Done holds or the deadline passes.
bool WaitUntil(const std::function<bool()>& Done, int Milliseconds = 10000) {
    QDeadlineTimer Deadline(Milliseconds);
    while (!Done()) {
        if (Deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void Write(const QString& Path, const QByteArray& Bytes) {
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Bytes);
}

// A save as many editors make it: a new file beside the copy, renamed over it.
void SaveByRename(const QString& Path, const QByteArray& Bytes) {
    Write(Path + QStringLiteral(".swp"), Bytes);
    ASSERT_TRUE(::rename(QFile::encodeName(Path + QStringLiteral(".swp")).constData(),
                         QFile::encodeName(Path).constData()) == 0);
}

class PutBackWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(Dir.isValid());
        A = Dir.filePath(QStringLiteral("a.txt"));
        B = Dir.filePath(QStringLiteral("b.txt"));
        Write(A, "as in the archive");
        Write(B, "b as in the archive");
        // Made once the application is there: the watch needs its event loop.
        Watch = std::make_unique<TPutBackWatch>();
        Spy = std::make_unique<QSignalSpy>(Watch.get(), &TPutBackWatch::Saved);
        Watch->Watch(A, "docs/a.txt", QStringLiteral("docs/a.txt"));
        Watch->Watch(B, "b.txt", QStringLiteral("b.txt"));
    }
    int Told(const QString& Copy) const {
        int N = 0;
        for (const QList<QVariant>& Call : *Spy)
            if (Call.at(0).toString() == Copy) ++N;
        return N;
    }
    // Saves B and waits until that save is told: whatever was done to A before has been
    // looked at by then.
    void Sentinel(const QByteArray& Bytes) {
        const int Before = Told(B);
        Write(B, Bytes);
        ASSERT_TRUE(WaitUntil([&] { return Told(B) > Before; })) << "the save of b.txt was not told";
    }

    QTemporaryDir Dir;
    QString A, B;
    std::unique_ptr<TPutBackWatch> Watch;
    std::unique_ptr<QSignalSpy> Spy;
};

TEST_F(PutBackWatchTest, ASaveOfSeveralWritesIsToldOnce) {
    QFile File(A);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (int I = 0; I < 5; ++I) {
        File.write("part of one save\n");
        File.flush();
        QCoreApplication::processEvents();
    }
    File.close();
    ASSERT_TRUE(WaitUntil([&] { return Told(A) == 1; }));
    Sentinel("b changed");
    EXPECT_EQ(Told(A), 1);
    ASSERT_EQ(Watch->Unsaved().size(), 2) << "told, not yet put back";
}

TEST_F(PutBackWatchTest, SavesByRenameAreFollowed) {
    SaveByRename(A, "first save");
    ASSERT_TRUE(WaitUntil([&] { return Told(A) == 1; }));
    // The watch of the file renamed over ended; the next save is seen all the same.
    SaveByRename(A, "second save");
    ASSERT_TRUE(WaitUntil([&] { return Told(A) == 2; }));
    EXPECT_EQ(Watch->Find(A)->EntryName, "docs/a.txt");
}

TEST_F(PutBackWatchTest, TouchesAndSavesOfTheArchivesBytesAreNoSave) {
    // A new time, the same bytes.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(A).constData(), nullptr, 0), 0);
    SaveByRename(A, "as in the archive");
    Sentinel("b changed");
    EXPECT_EQ(Told(A), 0);
    // Changed, told, then saved back as the archive holds it: nothing is pending.
    Write(A, "changed");
    ASSERT_TRUE(WaitUntil([&] { return Told(A) == 1; }));
    ASSERT_EQ(Watch->Unsaved().size(), 2);
    Write(A, "as in the archive");
    Sentinel("b changed again");
    EXPECT_EQ(Told(A), 1);
    for (const TPutBackWatch::TCopy& Copy : Watch->Unsaved()) EXPECT_NE(Copy.Path, A);
}

TEST_F(PutBackWatchTest, NoSaveIsToldWhileTheOwnerIsBusy) {
    bool Busy = true;
    int Asked = 0;
    Watch->Busy = [&] {
        ++Asked;
        return Busy;
    };
    Write(A, "saved while work runs");
    ASSERT_TRUE(WaitUntil([&] { return Asked > 0; }));
    EXPECT_EQ(Told(A), 0);
    EXPECT_EQ(Watch->Unsaved().size(), 1) << "closing now would ask about it";
    Busy = false;
    Watch->Resume();
    ASSERT_TRUE(WaitUntil([&] { return Told(A) == 1; }));
    // Put back: neither pending nor told again.
    Watch->PutBack(A, TPutBackWatch::HashOf(A));
    EXPECT_TRUE(Watch->Unsaved().isEmpty());
}

// ---- the main window ----------------------------------------------------------------------

class PutBack : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        WriteFile(QStringLiteral("src/docs/guide.txt"), "the guide as it was\n");
        WriteFile(QStringLiteral("src/top.txt"), "top\n");
        Archive = ZipTree(QStringLiteral("src"), QStringLiteral("a.zip"));
        Open(Archive);
        ASSERT_TRUE(Form->Torva1.IsZipFile());
        Tree().SelectFolder(QStringLiteral("docs\\"));
        SelectOnly({QStringLiteral("guide.txt")});
    }
    // The copy the window handed out last, to the desktop or to the text editor.
    QString HandedOut() const {
        if (!Script->Programs.empty()) return Script->Programs.back().Arguments.value(0);
        return Script->ShellCalls.empty() ? QString() : Script->ShellCalls.back().Path;
    }
    int Questions(const QString& Text) const {
        int N = 0;
        for (const auto& M : Script->Messages) N += M.Text == Text && M.Caption == QStringLiteral("Question");
        return N;
    }
    QByteArray EntryBytes(const std::string& Name, const std::optional<std::string>& Password = {}) const {
        TTorva Check;
        Check.Open(Archive.toStdString());
        const int Index = Check.Entries().IndexOf(Name);
        if (Index < 0) return QByteArray("(missing)");
        Check.SetPassword(Password);
        TMemoryStream Out;
        Check.Entries().Items(Index).ExtractToStream(Out);
        return QByteArray::fromStdString(Out.Bytes());
    }
    QString Archive;
    const QString Question = QStringLiteral("Update docs/guide.txt in the archive?");
};

TEST_F(PutBack, ASavedCopyIsPutBackOnYesAndLeftOutOnNo) {
    for (QAction* Command : {Form->Open1, Form->ViewwithNotepad1}) {
        SCOPED_TRACE(Command->objectName().toStdString());
        SelectOnly({QStringLiteral("guide.txt")});
        Command->trigger();
        const QString Copy = HandedOut();
        ASSERT_FALSE(Copy.isEmpty());
        const int Before = Questions(Question);

        // Yes: the entry holds the saved bytes, in one entry of that name.
        const QByteArray Edited = "edited with " + Command->objectName().toUtf8() + "\n";
        Script->MessageAnswers.push_back(QMessageBox::Yes);
        SaveByRename(Copy, Edited);
        ASSERT_TRUE(WaitUntil([&] { return EntryBytes("docs/guide.txt") == Edited; }))
            << EntryBytes("docs/guide.txt").toStdString();
        EXPECT_EQ(Questions(Question), Before + 1);
        EXPECT_EQ(Form->Torva1.Entries().Count(), 3);
        EXPECT_EQ(Tree().GetSelectedFolder(), QStringLiteral("docs\\")) << "the list stays on its folder";

        // No: the archive stays byte for byte.
        const QByteArray Kept = ReadFile(Archive);
        Script->MessageAnswers.push_back(QMessageBox::No);
        Write(Copy, "not wanted in the archive\n");
        ASSERT_TRUE(WaitUntil([&] { return Questions(Question) == Before + 2; }));
        EXPECT_EQ(ReadFile(Archive), Kept);
        ASSERT_EQ(Form->PutBackWatch()->Unsaved().size(), 1);

        // Opening it again asks before its copy is written over; No gives the changes up.
        Script->MessageAnswers.push_back(QMessageBox::No);
        SelectOnly({QStringLiteral("guide.txt")});
        Command->trigger();
        EXPECT_EQ(Questions(Question), Before + 3);
        EXPECT_EQ(ReadFile(HandedOut()), Edited);
        EXPECT_TRUE(Form->PutBackWatch()->Unsaved().isEmpty());
        EXPECT_EQ(ReadFile(Archive), Kept);
    }
    EXPECT_TRUE(Script->MessagesWithCaption(QStringLiteral("Error")).empty());
}

TEST_F(PutBack, ClosingWithASaveNotPutBackAsksFirst) {
    Form->Open1->trigger();
    const QString Copy = HandedOut();
    Script->MessageAnswers.push_back(QMessageBox::No);
    Write(Copy, "changed, later\n");
    ASSERT_TRUE(WaitUntil([&] { return Questions(Question) == 1; }));
    const QByteArray Kept = ReadFile(Archive);

    // Cancel: the archive stays open, as it was.
    Script->MessageAnswers.push_back(QMessageBox::Cancel);
    Form->CloseZipArchive1->trigger();
    ASSERT_EQ(Script->Messages.size(), 2u);
    EXPECT_TRUE(Script->Messages.back().Text.contains(QStringLiteral("\n\ndocs/guide.txt\n\n")))
        << Script->Messages.back().Text.toStdString();
    EXPECT_EQ(Script->Messages.back().Buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_TRUE(Form->Torva1.IsZipFile());
    EXPECT_EQ(ReadFile(Archive), Kept);

    // Opening another archive asks too; Yes puts the copy back first.
    Script->MessageAnswers.push_back(QMessageBox::Yes);
    WriteFile(QStringLiteral("other/x.txt"), "x");
    Open(ZipTree(QStringLiteral("other"), QStringLiteral("other.zip")));
    EXPECT_EQ(Script->Messages.size(), 3u);
    EXPECT_EQ(QFile::decodeName(Form->Torva1.FileName().c_str()), Path(QStringLiteral("other.zip")));
    EXPECT_EQ(EntryBytes("docs/guide.txt"), QByteArray("changed, later\n"));

    // Nothing pending: closing asks nothing.
    Form->CloseZipArchive1->trigger();
    EXPECT_EQ(Script->Messages.size(), 3u);
    EXPECT_FALSE(Form->Torva1.IsZipFile());
}

TEST_F(PutBack, AnEncryptedEntryGoesBackEncrypted) {
    WriteFile(QStringLiteral("enc/secret.txt"), "classified\n");
    ASSERT_TRUE(
        RunPeer(QStringLiteral("enc"), QStringLiteral("7z"),
                {"a", "-tzip", "-bd", "-bso0", "-ppw", "-mem=AES256", Path(QStringLiteral("enc.zip")), "secret.txt"}));
    Archive = Path(QStringLiteral("enc.zip"));
    Open(Archive);
    SelectOnly({QStringLiteral("secret.txt")});
    Script->PasswordAnswers = {QStringLiteral("pw")};
    Form->Open1->trigger();
    ASSERT_EQ(ReadFile(HandedOut()), QByteArray("classified\n"));
    Script->MessageAnswers.push_back(QMessageBox::Yes);
    SaveByRename(HandedOut(), "still classified\n");
    ASSERT_TRUE(WaitUntil([&] { return EntryBytes("secret.txt", "pw") == "still classified\n"; }));
    TTorva Check;
    Check.Open(Archive.toStdString());
    ASSERT_EQ(Check.Entries().Count(), 1);
    EXPECT_TRUE(Check.Entries().Items(0).Encrypted());
    EXPECT_EQ(Script->PasswordPrompts.size(), 1u) << "the password given to open it was used";
}

}  // namespace
