// What every extracting command of the main window shares with torva-cli: a file already in
// the target folder is replaced, never written through (a hard link keeps the other name's
// data), the entries of a folder item are the ones Delete Selected removes for the same
// selection, and data that fails its size or CRC-32 check is not left on disk but named in
// one message at the end.
#include "AppTestSupport.h"
#include "EntryFacts.h"
#include "ExtractAll.h"

#include <QDirIterator>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class ExtractChecks : public AppTest {
protected:
    static QStringList Listing(const QString& Folder) {
        QStringList Result;
        QDirIterator It(Folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (It.hasNext()) Result << QDir(Folder).relativeFilePath(It.next());
        Result.sort();
        return Result;
    }
    QString Folder(const QString& Name) const {
        const QString D = Path(Name);
        QDir().mkpath(D);
        return D;
    }
};

TEST_F(ExtractChecks, AHardLinkInTheTargetFolderIsReplacedNotWrittenThrough) {
    using zipbuilder::Entry;
    Open(BuildZip(QStringLiteral("a.zip"), {Entry{"top.txt", "from the archive"}, Entry{"docs/a.txt", "a"}}));
    ASSERT_TRUE(Form->Torva1.IsZipFile());
    const QString D = Folder(QStringLiteral("D"));
    WriteFile(QStringLiteral("keep.txt"), "keep me");
    ASSERT_EQ(::link(QFile::encodeName(Path(QStringLiteral("keep.txt"))).constData(),
                     QFile::encodeName(D + QStringLiteral("/top.txt")).constData()),
              0);

    Script->FolderAnswers.push_back(D);
    Script->MessageAnswers.push_back(QMessageBox::Yes);  // Overwrite
    Form->ExtractAllFiles1->trigger();
    EXPECT_EQ(ReadFile(D + QStringLiteral("/top.txt")), QByteArray("from the archive"));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("keep.txt"))), QByteArray("keep me"));
    ASSERT_EQ(Script->Messages.size(), 1u);
    Script->Messages.clear();

    // The same through Extract Selected.
    ASSERT_EQ(::unlink(QFile::encodeName(D + QStringLiteral("/top.txt")).constData()), 0);
    ASSERT_EQ(::link(QFile::encodeName(Path(QStringLiteral("keep.txt"))).constData(),
                     QFile::encodeName(D + QStringLiteral("/top.txt")).constData()),
              0);
    SelectOnly({"docs", "top.txt"});
    Script->FolderAnswers.push_back(D);
    Script->MessageAnswers.push_back(QMessageBox::YesToAll);  // Overwrite all: docs/a.txt is not asked for
    Form->ExtractSelectedFiles1->trigger();
    EXPECT_EQ(ReadFile(D + QStringLiteral("/top.txt")), QByteArray("from the archive"));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("keep.txt"))), QByteArray("keep me"));
    EXPECT_EQ(Script->Messages.size(), 1u);
}

// A file that exists is asked for once: Overwrite, Skip, Overwrite all or Skip all.
TEST_F(ExtractChecks, AnExistingFileIsAskedForOnce) {
    using zipbuilder::Entry;
    Open(
        BuildZip(QStringLiteral("a.zip"), {Entry{"a.txt", "new a"}, Entry{"b.txt", "new b"}, Entry{"c.txt", "new c"}}));
    ASSERT_TRUE(Form->Torva1.IsZipFile());
    const QString D = Folder(QStringLiteral("D"));
    const auto Reset = [&] {
        for (const char* Name : {"/a.txt", "/b.txt", "/c.txt"}) WriteFile(QStringLiteral("D") + Name, "old");
        Script->Messages.clear();
    };
    const auto Contents = [&] {
        QByteArrayList Result;
        for (const char* Name : {"/a.txt", "/b.txt", "/c.txt"}) Result << ReadFile(D + Name);
        return Result;
    };
    const struct {
        std::vector<QMessageBox::StandardButton> Answers;
        size_t Questions;
        QByteArrayList Expected;
    } Cases[] = {
        {{QMessageBox::No, QMessageBox::Yes, QMessageBox::No}, 3, {"old", "new b", "old"}},
        {{QMessageBox::Yes, QMessageBox::NoToAll}, 2, {"new a", "old", "old"}},
        {{QMessageBox::No, QMessageBox::YesToAll}, 2, {"old", "new b", "new c"}},
    };
    for (const auto& Case : Cases) {
        Reset();
        Script->FolderAnswers.push_back(D);
        for (auto Answer : Case.Answers) Script->MessageAnswers.push_back(Answer);
        Form->ExtractAllFiles1->trigger();
        ASSERT_EQ(Script->Messages.size(), Case.Questions);
        EXPECT_EQ(Script->Messages[0].Text, QStringLiteral("\"a.txt\" exists. Overwrite it?"));
        EXPECT_EQ(Script->Messages[0].Buttons, OverwriteButtons);
        EXPECT_EQ(Contents(), Case.Expected);
    }
}

// The folder's name is valid UTF-8 but the file's is not, so the views decode the whole name
// as code page 437 and show the folder under that reading.
TEST_F(ExtractChecks, ExtractSelectedTakesTheFolderEntriesThatDeleteSelectedRemoves) {
    using zipbuilder::Entry;
    const std::string Inside =
        "Gr\xc3\xbc\xc3\x9f"
        "e/\x81.txt";
    Open(BuildZip(QStringLiteral("a.zip"), {Entry{Inside, "inside"},
                                            Entry{"Gr\xc3\xbc\xc3\x9f"
                                                  "e/sub/\x82.txt",
                                                  "deeper"},
                                            Entry{"top.txt", "t"}}));
    ASSERT_TRUE(Form->Torva1.IsZipFile());
    ASSERT_EQ(List().Count(), 2);
    const QString FolderCaption = List().Caption(Item(QStringLiteral("top.txt")) == 0 ? 1 : 0);
    SelectOnly({FolderCaption, "top.txt"});

    const QString D = Folder(QStringLiteral("D"));
    Script->FolderAnswers.push_back(D);
    Form->ExtractSelectedFiles1->trigger();
    EXPECT_EQ(Listing(D), (QStringList{FolderCaption + QStringLiteral("/sub/\u00e9.txt"),
                                       FolderCaption + QStringLiteral("/\u00fc.txt"), QStringLiteral("top.txt")}));
    EXPECT_EQ(ReadFile(D + u'/' + FolderCaption + QStringLiteral("/\u00fc.txt")), QByteArray("inside"));
    EXPECT_TRUE(Script->Messages.empty());

    Script->MessageAnswers.push_back(QMessageBox::Yes);
    Form->DeleteSelectedFilesfrpmZip1->trigger();
    EXPECT_EQ(Form->Torva1.Entries().Count(), 0);
}

TEST_F(ExtractChecks, DamagedDataIsRemovedAndNamedInOneMessageAtTheEnd) {
    using zipbuilder::Entry;
    Entry Bad1{"bad1.txt", std::string(4200, 'x')};
    Bad1.crc = 0x12345678;
    Entry Bad2{"docs/bad2.txt", "short"};
    Bad2.unpackedSize = 9;
    Open(BuildZip(QStringLiteral("a.zip"), {Bad1, Entry{"good.txt", "good"}, Bad2}));
    ASSERT_TRUE(Form->Torva1.IsZipFile());

    // Save Selected File as on the bad entry: nothing is left at the chosen name.
    SelectOnly({"bad1.txt"});
    Script->FileAnswers.push_back(QStringList{Path(QStringLiteral("saved.txt"))});
    Form->SaveSelectedFileas1->trigger();
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("saved.txt"))));
    ASSERT_EQ(Script->Messages.size(), 1u);
    EXPECT_EQ(Script->Messages[0].Icon, QMessageBox::Warning);
    EXPECT_EQ(Script->Messages[0].Text,
              QStringLiteral("1 entry was not extracted: its data is damaged (CRC-32 or size mismatch):\nbad1.txt"));

    // Extract All: the good entry comes out, both bad ones are named in one message.
    const QString D = Folder(QStringLiteral("D"));
    Script->FolderAnswers.push_back(D);
    Form->ExtractAllFiles1->trigger();
    EXPECT_EQ(Listing(D), (QStringList{"good.txt"}));
    ASSERT_EQ(Script->Messages.size(), 2u);
    // The engine refuses the stored entry whose sizes disagree: an error of that entry alone.
    EXPECT_TRUE(Script->Messages[1].Text.startsWith(
        QStringLiteral("1 entry was not extracted: its data is damaged (CRC-32 or size mismatch):\nbad1.txt\n\n"
                       "1 entry was not extracted because of an error:\ndocs/bad2.txt: ")))
        << Script->Messages[1].Text.toStdString();

    // Opening the bad entry hands nothing to the desktop.
    SelectOnly({"bad1.txt"});
    Form->ToolButton5->click();
    EXPECT_TRUE(Script->ShellCalls.empty());
    EXPECT_EQ(Script->Messages.size(), 3u);
}

}  // namespace

// Entries made on Unix: the window makes links that stay inside (after the files), skips the
// others with the names that lead outside, gives files their permission bits without the
// special ones and the extended timestamp's time, and makes folder entries' folders.
TEST_F(ExtractChecks, UnixEntriesKeepLinksModesAndTimes) {
    using zipbuilder::Entry;
    const auto Unix = [](const std::string& Name, const std::string& Data, uint32_t Mode) {
        Entry E{Name, Data};
        E.externalAttributes = Mode << 16;
        E.versionMadeBy = (3 << 8) | 20;
        // Extended timestamp, modification time 1614834367 (an odd second).
        E.centralExtra = std::string("UT\x05\x00\x01\xbf\x6a\x40\x60", 9);
        return E;
    };
    Open(BuildZip(QStringLiteral("unix.zip"), {Unix("bin/run.sh", "echo\n", 0104777), Unix("bin/ok", "run.sh", 0120777),
                                               Unix("out", "../../x", 0120777), Unix("empty/", "", 040755)}));
    ASSERT_TRUE(Form->Torva1.IsZipFile());
    const QString D = Folder(QStringLiteral("D"));
    Script->FolderAnswers.push_back(D);
    Form->ExtractAllFiles1->trigger();

    const QByteArray Root = QFile::encodeName(D);
    struct stat St {};
    ASSERT_EQ(::lstat(Root + "/bin/run.sh", &St), 0);
    EXPECT_EQ(St.st_mode & 07000, 0u);
    EXPECT_EQ(St.st_mode & 0777, 0777u & ~ops::ProcessUmask());
    EXPECT_EQ(St.st_mtime, 1614834367);
    ASSERT_EQ(::lstat(Root + "/bin/ok", &St), 0);
    EXPECT_TRUE(S_ISLNK(St.st_mode));
    EXPECT_EQ(ReadFile(D + QStringLiteral("/bin/ok")), QByteArray("echo\n"));
    EXPECT_NE(::lstat(Root + "/out", &St), 0);
    ASSERT_EQ(::lstat(Root + "/empty", &St), 0);
    EXPECT_TRUE(S_ISDIR(St.st_mode));
    EXPECT_EQ(St.st_mtime, 1614834367);
    ASSERT_EQ(Script->Messages.size(), 1u);
    EXPECT_TRUE(Script->Messages[0].Text.startsWith(QStringLiteral("1 entry was not extracted")))
        << Script->Messages[0].Text.toStdString();
}
