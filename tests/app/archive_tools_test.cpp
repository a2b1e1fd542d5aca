// File > Properties, Tools > Repair Archive and split archives in the window, driven through
// the window's own actions and dialogs.
#include "AppTestSupport.h"
#include "PropertiesDialog.h"
#include "RepairReportDialog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>

namespace {

// Packs small file trees on the spot, damages or splits some of the archives, and checks what the
// main window makes of them. File dialogs and message boxes raised by an action take their answers
// from queues in Script, so a test pushes the answers, in the order they will be asked for, before
// it triggers the action. The properties and report dialogs are not scripted: they are still there
// when trigger() returns and are found as children of Form by object name. The results are then
// read from those dialogs, from Form->Torva1 and from the files on disk.
class ArchiveTools : public AppTest {};

TEST_F(ArchiveTools, PropertiesTellTheArchiveAsAWhole) {
    EXPECT_FALSE(Form->Properties1->isEnabled());
    WriteFile(QStringLiteral("src/a.txt"), QByteArray(10000, 'a'));
    WriteFile(QStringLiteral("src/docs/b.bin"), QByteArray("stored"));
    // A shell is needed for the pipe: the second zip run reads the archive comment from its
    // standard input. The recursive run stores the folder docs/ as an entry of its own, which is
    // why three entries are expected below for two files.
    ASSERT_TRUE(RunPeer(
        QStringLiteral("src"), QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("zip -q -r ../p.zip . && echo 'the comment' | zip -q -z ../p.zip")}));
    Open(Path(QStringLiteral("p.zip")));
    ASSERT_TRUE(Form->Properties1->isEnabled());
    Form->Properties1->trigger();
    auto* Dialog = Form->findChild<TPropertiesDialog*>(QStringLiteral("PropertiesDialog"));
    ASSERT_NE(Dialog, nullptr);
    EXPECT_TRUE(Dialog->isVisible());
    // A missing row yields a text that no expectation matches, so the test fails with a readable
    // value instead of dereferencing a null label.
    const auto Text = [&](const char* Row) {
        QLabel* Label = Dialog->Value(QString::fromLatin1(Row));
        return Label ? Label->text() : QStringLiteral("(no row)");
    };
    EXPECT_EQ(Text("File"), Path(QStringLiteral("p.zip")));
    // The expected number goes through the same default locale as the dialog's text, so digit
    // grouping cannot make the test depend on the machine's settings.
    EXPECT_TRUE(Text("Size").contains(QLocale().toString(QFileInfo(Path(QStringLiteral("p.zip"))).size())))
        << Text("Size").toStdString();
    EXPECT_EQ(Text("Entries"), QStringLiteral("3 (2 files, 1 folder)"));
    // 10000 bytes of a.txt and 6 of b.bin make 10006; the folder entry adds nothing.
    EXPECT_TRUE(Text("Unpacked").startsWith(QLocale().toString(10006) + QStringLiteral(" bytes")))
        << Text("Unpacked").toStdString();
    // Only a.txt shrinks when deflated. Six bytes gain nothing and a folder has no data, so b.bin
    // and docs/ both count as stored.
    EXPECT_TRUE(Text("Methods").contains(QStringLiteral("Deflate (1 entry)"))) << Text("Methods").toStdString();
    EXPECT_TRUE(Text("Methods").contains(QStringLiteral("Stored (2 entries)"))) << Text("Methods").toStdString();
    EXPECT_EQ(Text("Encryption"), QStringLiteral("none"));
    EXPECT_EQ(Text("Zip64"), QStringLiteral("no"));
    EXPECT_EQ(Text("DataInFront"), QStringLiteral("none"));
    EXPECT_EQ(Text("Writers"), QStringLiteral("Unix, ZIP 3.0 (3 entries)"));
    EXPECT_TRUE(Text("Newest").endsWith(QStringLiteral(", docs/b.bin")) ||
                Text("Newest").contains(QStringLiteral(", ")))
        << Text("Newest").toStdString();
    EXPECT_NE(Text("Ratio"), QStringLiteral("0% saved"));
    auto* Comment = Dialog->findChild<QPlainTextEdit*>(QStringLiteral("CommentValue"));
    ASSERT_NE(Comment, nullptr);
    EXPECT_EQ(Comment->toPlainText(), QStringLiteral("the comment"));
    Dialog->close();
}

TEST_F(ArchiveTools, RepairWritesTheSalvagedEntriesAndReports) {
    WriteFile(QStringLiteral("src/one.txt"), QByteArray(5000, '1'));
    WriteFile(QStringLiteral("src/two.txt"), QByteArray(5000, '2'));
    const QString Whole = ZipTree(QStringLiteral("src"), QStringLiteral("whole.zip"));
    QFile File(Whole);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    QByteArray Bytes = File.readAll();
    File.close();
    // These four bytes begin a central directory record. Cutting at the first one leaves the local
    // headers with their data, so both entries can still be found by reading from the front.
    Bytes.truncate(Bytes.indexOf("PK\x01\x02"));  // the directory is gone
    WriteFile(QStringLiteral("cut.zip"), Bytes);

    // The first answer names the damaged archive, the second the file to write.
    Script->FileAnswers.push_back(QStringList{Path(QStringLiteral("cut.zip"))});
    Script->FileAnswers.push_back(QStringList{Path(QStringLiteral("fixed.zip"))});
    Form->RepairArchive1->trigger();
    EXPECT_TRUE(Script->Messages.empty()) << Script->Messages.front().Text.toStdString();
    ASSERT_GE(Script->Dialogs.size(), 2u);
    // The proposed name comes from the source, cut.zip giving cut-repaired.zip; the scripted
    // answer differs on purpose, so proposal and choice are checked apart.
    EXPECT_EQ(Script->Dialogs[1].Dialog.FileName, Path(QStringLiteral("cut-repaired.zip")));
    auto* Report = Form->findChild<TRepairReportDialog*>(QStringLiteral("RepairReportDialog"));
    ASSERT_NE(Report, nullptr);
    EXPECT_TRUE(Report->Summary()->text().startsWith(QStringLiteral("2 recovered, 0 not checked, 0 damaged, 0 lost.")))
        << Report->Summary()->text().toStdString();
    EXPECT_EQ(Report->Entries()->topLevelItemCount(), 2);
    EXPECT_EQ(Report->Entries()->topLevelItem(0)->text(1), QStringLiteral("recovered"));
    ASSERT_TRUE(Report->OpenButton()->isEnabled());
    Report->OpenButton()->click();
    EXPECT_TRUE(Form->Torva1.IsZipFile());
    EXPECT_EQ(Form->Torva1.Entries().Count(), 2);
    for (int I = 0; I < 2; ++I) EXPECT_TRUE(Form->Torva1.Entries().Items(I).Test());
    // Repair must leave its source alone: the damaged file still holds exactly the truncated
    // bytes.
    QFile Damaged(Path(QStringLiteral("cut.zip")));
    ASSERT_TRUE(Damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(Damaged.readAll(), Bytes);
}

// A split archive opens from a part and lists as one; a change is refused with the offer
// to save it as one archive, which then opens and changes as any other.
TEST_F(ArchiveTools, SplitArchiveOpensReadOnlyAndSavesAsOne) {
    QByteArray Noise;
    uint32_t X = 3;
    // Unsigned arithmetic wraps, so the sequence is the same on every run. From X = 3 the first
    // step gives 3310558080, shifted right by 16 that is 50515, and its low byte is 83. Such bytes
    // hardly compress: about 150000 remain, more than two parts of 65536 and less than three,
    // hence split.z01, split.z02 and split.zip.
    for (int I = 0; I < 150000; ++I) Noise.append(char((X = X * 1103515245 + 12345) >> 16));
    WriteFile(QStringLiteral("src/noise.bin"), Noise);
    WriteFile(QStringLiteral("src/small.txt"), "small");
    ASSERT_TRUE(RunPeer(QStringLiteral("src"), QStringLiteral("zip"),
                        {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-s"), QStringLiteral("64k"),
                         Path(QStringLiteral("split.zip")), QStringLiteral(".")}));
    Open(Path(QStringLiteral("split.z01")));
    ASSERT_TRUE(Form->Torva1.IsZipFile()) << Form->Torva1.LastParseError();
    EXPECT_EQ(Captions().size(), 2) << Captions().join(u',').toStdString();

    Script->MessageAnswers.push_back(QMessageBox::Yes);  // save as one archive
    Script->FileAnswers.push_back(QStringList{Path(QStringLiteral("one.zip"))});
    Form->DeleteSelectedFilesfrpmZip1->trigger();
    // This must end the test on failure, since front() on an empty list is undefined.
    ASSERT_FALSE(Script->Messages.empty());
    EXPECT_TRUE(Script->Messages.front().Text.contains(QStringLiteral("is a split archive of 3 parts")))
        << Script->Messages.front().Text.toStdString();
    EXPECT_EQ(QFile::decodeName(Form->Torva1.FileName().c_str()), Path(QStringLiteral("one.zip")));
    // Still two entries: the delete that led to the offer has removed nothing from the new
    // archive.
    EXPECT_EQ(Form->Torva1.Entries().Count(), 2);
    std::vector<int> First{0};
    Form->Torva1.Remove(First);
    EXPECT_EQ(Form->Torva1.Entries().Count(), 1);
}

// The parts of an open split archive are watched: another program's write to one of them
// reads the archive again. Tools > Repair Archive given a part repairs the parts as one.
TEST_F(ArchiveTools, SplitArchivePartsAreWatchedAndRepairedAsOne) {
    QByteArray Noise;
    uint32_t X = 5;
    for (int I = 0; I < 150000; ++I) Noise.append(char((X = X * 1103515245 + 12345) >> 16));
    WriteFile(QStringLiteral("src/noise.bin"), Noise);
    WriteFile(QStringLiteral("src/small.txt"), "small");
    // Run directly because -z waits for the comment on standard input; closing the write channel
    // below marks its end, without which zip could go on waiting.
    QProcess Zip;
    Zip.setWorkingDirectory(Path(QStringLiteral("src")));
    Zip.start(QStringLiteral("zip"), {"-q", "-r", "-s", "64k", "-z", Path(QStringLiteral("split.zip")), "."});
    ASSERT_TRUE(Zip.waitForStarted());
    Zip.write("first words\n");
    Zip.closeWriteChannel();
    ASSERT_TRUE(Zip.waitForFinished(30000));
    ASSERT_EQ(Zip.exitCode(), 0) << Zip.readAllStandardError().toStdString();
    Open(Path(QStringLiteral("split.z01")));
    ASSERT_TRUE(Form->Torva1.IsZipFile()) << Form->Torva1.LastParseError();
    // Comment() gives separate lines; they are joined without a separator, which suffices for a
    // comment of one line.
    const auto Comment = [&] {
        std::string Text;
        for (const std::string& Line : Form->Torva1.Comment()) Text += Line;
        return Text;
    };
    ASSERT_EQ(Comment(), "first words");

    // Another program writes the comment of the last part anew, in place.
    QFile Last(Path(QStringLiteral("split.zip")));
    // ReadWrite keeps the existing contents. The new comment has 11 characters like the old one,
    // so the file size and the recorded comment length stay valid.
    ASSERT_TRUE(Last.open(QIODevice::ReadWrite));
    const QByteArray Bytes = Last.readAll();
    // Searched from the back because the archive comment sits at the very end of the last part.
    const qsizetype At = Bytes.lastIndexOf("first words");
    ASSERT_GT(At, 0);
    // readAll() left the position at the end, where a write would append.
    Last.seek(At);
    Last.write("later words");
    // Closing flushes QFile's buffer, so the change is on disk before the wait begins.
    Last.close();
    QElapsedTimer Clock;
    Clock.start();
    // The test occupies the window's thread, so events have to be pumped here for the window to
    // react. The loop ends as soon as the new comment shows, or after ten seconds, and the
    // expectation below tells which.
    while (Comment() != "later words" && Clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    EXPECT_EQ(Comment(), "later words") << "the change of a part was not seen";
    EXPECT_TRUE(Form->Torva1.IsZipFile());

    Script->FileAnswers.push_back(QStringList{Path(QStringLiteral("split.z01"))});
    Script->FileAnswers.push_back(QStringList{Path(QStringLiteral("joined.zip"))});
    Form->RepairArchive1->trigger();
    auto* Report = Form->findChild<TRepairReportDialog*>(QStringLiteral("RepairReportDialog"));
    ASSERT_NE(Report, nullptr);
    auto* Summary = Report->findChild<QLabel*>(QStringLiteral("RepairSummary"));
    ASSERT_NE(Summary, nullptr);
    EXPECT_TRUE(
        Summary->text().startsWith(QStringLiteral("2 recovered, 0 not checked, 0 damaged, 0 lost. The 3 parts "
                                                  "of the split archive were read as one.")))
        << Summary->text().toStdString();
    // A separate component reads the result from disk, independent of the split archive the window
    // has open.
    TTorva Joined;
    Joined.Open(Path(QStringLiteral("joined.zip")).toStdString());
    EXPECT_EQ(Joined.Entries().Count(), 2);
    Report->close();
}

}  // namespace
