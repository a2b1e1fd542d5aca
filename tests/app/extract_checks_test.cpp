// What every extracting command of the main window shares with torva-cli: a file already in
// the target folder is replaced, never written through (a hard link keeps the other name's
// data), the entries of a folder item are the ones Delete Selected removes for the same
// selection, and data that fails its size or CRC-32 check is not left on disk but named in
// one message at the end.
#include "AppTestSupport.h"

#include <QDirIterator>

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
    Form->ExtractAllFiles1->trigger();
    EXPECT_EQ(ReadFile(D + QStringLiteral("/top.txt")), QByteArray("from the archive"));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("keep.txt"))), QByteArray("keep me"));

    // The same through Extract Selected.
    ASSERT_EQ(::unlink(QFile::encodeName(D + QStringLiteral("/top.txt")).constData()), 0);
    ASSERT_EQ(::link(QFile::encodeName(Path(QStringLiteral("keep.txt"))).constData(),
                     QFile::encodeName(D + QStringLiteral("/top.txt")).constData()),
              0);
    SelectOnly({"docs", "top.txt"});
    Script->FolderAnswers.push_back(D);
    Form->ExtractSelectedFiles1->trigger();
    EXPECT_EQ(ReadFile(D + QStringLiteral("/top.txt")), QByteArray("from the archive"));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("keep.txt"))), QByteArray("keep me"));
    EXPECT_TRUE(Script->Messages.empty());
}

// The folder's name is valid UTF-8 but the file's is not, so the views decode the whole name
// as code page 437 and show the folder under that reading.
TEST_F(ExtractChecks, ExtractSelectedTakesTheFolderEntriesThatDeleteSelectedRemoves) {
    using zipbuilder::Entry;
    const std::string Inside = "Gr\xc3\xbc\xc3\x9f" "e/\x81.txt";
    Open(BuildZip(QStringLiteral("a.zip"),
                  {Entry{Inside, "inside"}, Entry{"Gr\xc3\xbc\xc3\x9f" "e/sub/\x82.txt", "deeper"}, Entry{"top.txt", "t"}}));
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
