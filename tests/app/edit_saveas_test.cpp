// Save Zip Archive as: the open archive written anew under another name and opened from
// there, an empty archive when none is open, and the open archive's own file refused before
// anything is truncated.
#include "AppTestSupport.h"
#include "EngineTestSupport.h"

#include <unistd.h>

namespace {

// Queues a target name for the file dialog, triggers the save action and then checks both the
// files on disk and what the window shows. The copy is judged in two ways: by the external unzip
// tool and by comparing it entry by entry with the original. For a refused target, the bytes,
// title, entry count and list captions must all be as they were before the attempt.
class SaveAs : public AppTest {
protected:
    // The answer is queued before the trigger, because the dialog takes it while the action runs.
    void SaveAsAnswering(const QString& Target) {
        Script->FileAnswers.push_back(QStringList{Target});
        Form->Saveas1->trigger();
    }
    static bool UnzipTestPasses(const QString& File) {
        QProcess Unzip;
        Unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), File});
        return Unzip.waitForFinished(30000) && Unzip.exitCode() == 0;
    }
};

TEST_F(SaveAs, WritesTheOpenArchiveAnewAndOpensTheCopy) {
    WriteFile(QStringLiteral("src/docs/a.txt"), QByteArray(4000, 'a'));
    WriteFile(QStringLiteral("src/b.txt"), "bee");
    const QString Original = ZipTree(QStringLiteral("src"), QStringLiteral("orig.zip"));
    Open(Original);
    const QByteArray Before = ReadFile(Original);
    const QString Copy = Path(QStringLiteral("copy.zip"));

    SaveAsAnswering(Copy);

    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Torva Demo   ") + Copy);
    EXPECT_EQ(QString::fromStdString(Form->Torva1.FileName()), Copy);
    ASSERT_TRUE(Form->Torva1.IsZipFile());
    EXPECT_TRUE(UnzipTestPasses(Copy));
    EXPECT_EQ(ReadFile(Original), Before);  // the old file is only read
    // A second reader opens the original independently, so names and unpacked data of the copy are
    // compared with the source file and not with the window's own state.
    TTorva Reader;
    Reader.Open(Original.toStdString());
    // The counts must agree before the loop, which uses one index for both archives.
    ASSERT_EQ(Form->Torva1.Entries().Count(), Reader.Entries().Count());
    for (int i = 0; i < Reader.Entries().Count(); ++i) {
        EXPECT_EQ(Form->Torva1.Entries().Items(i).FileName(), Reader.Entries().Items(i).FileName());
        EXPECT_EQ(enginetest::Extract(Form->Torva1.Entries().Items(i)), enginetest::Extract(Reader.Entries().Items(i)));
    }
    EXPECT_EQ(Captions(), (QStringList{"docs", "b.txt"}));  // the views show the copy
}

TEST_F(SaveAs, WithoutAnArchiveWritesAnEmptyOne) {
    const QString Target = Path(QStringLiteral("new.zip"));
    SaveAsAnswering(Target);
    // An archive without entries is just the end of central directory record: the 4-byte signature
    // and 18 zero bytes for disk numbers, counts, size, offset and comment length, 22 bytes in
    // all.
    EXPECT_EQ(ReadFile(Target), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    EXPECT_TRUE(Form->Torva1.IsZipFile());
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Torva Demo   ") + Target);
}

TEST_F(SaveAs, TheOpenArchiveItselfIsRefusedAndStaysUnchanged) {
    WriteFile(QStringLiteral("src/a.txt"), "keep me");
    const QString Archive = ZipTree(QStringLiteral("src"), QStringLiteral("self.zip"));
    Open(Archive);
    const QByteArray Before = ReadFile(Archive);
    const QString Title = Form->windowTitle();
    // The same file by its own name, through a symbolic link and through a hard link.
    ASSERT_EQ(::symlink(QFile::encodeName(Archive).constData(), QFile::encodeName(Path("link.zip")).constData()), 0);
    // A hard link has no target to resolve: its path is as real as the first one, so comparing
    // resolved paths cannot show that both name the same file.
    ASSERT_EQ(::link(QFile::encodeName(Archive).constData(), QFile::encodeName(Path("hard.zip")).constData()), 0);

    for (const QString& Target : {Archive, Path(QStringLiteral("link.zip")), Path(QStringLiteral("hard.zip"))}) {
        // Cleared in each round, so that the single expected error belongs to this target alone.
        Script->Messages.clear();
        SaveAsAnswering(Target);
        const auto Errors = Script->MessagesWithCaption(QStringLiteral("Error"));
        ASSERT_EQ(Errors.size(), 1u) << Target.toStdString();
        EXPECT_TRUE(Errors[0].Text.contains(QStringLiteral("open now"))) << Errors[0].Text.toStdString();
        EXPECT_EQ(ReadFile(Archive), Before);
        EXPECT_EQ(Form->windowTitle(), Title);
        EXPECT_EQ(Form->Torva1.Entries().Count(), 1);
        EXPECT_EQ(Captions(), QStringList{"a.txt"});
    }
}

}  // namespace
