// "Extract here" and the windows the program starts with: a single top folder or file
// directly beside the archive, else a new free folder, never one that exists; hostile names
// skipped; one window per archive.
#include "AppTestSupport.h"
#include "ArchiveWindows.h"
#include "ExtractHere.h"

#include <unistd.h>

namespace {

// Covers extraction beside an archive and the opening of several archives at once, on real files
// in the test's folder. ExtractHere picks a destination that is still free, returns it with a
// report of what was left out, and throws EZipError when the file is no archive. RunExtractHere
// handles a list of archives, turns those outcomes into messages and returns 0 or 1. The tests
// first occupy names on disk, then check both the chosen destination and that the earlier files
// are unchanged.
class ExtractHereTest : public AppTest {
protected:
    // Two names at the top, one.txt and sub, so this archive always needs a folder of its own. The
    // entry sub/ counts too, which makes three entries.
    QString Photos() {
        return BuildZip(QStringLiteral("photos.zip"), {{"one.txt", "one"}, {"sub/", ""}, {"sub/two.txt", "two"}});
    }
};

// Works on the path text alone, so it needs neither the fixture nor files on disk.
TEST(ExtractHereName, IsTheFileNameWithoutItsLastExtension) {
    // Only the last extension goes, so b.tar.zip gives b.tar. A dot in a folder name, as in
    // x.y/book.epub, does not count. For .zip nothing would remain, so the whole name is kept.
    const std::pair<const char*, const char*> Cases[] = {
        {"/a/photos.zip", "photos"}, {"/a/b.tar.zip", "b.tar"}, {"/a/noext", "noext"},
        {"/a/.zip", ".zip"},         {"x.y/book.epub", "book"}, {"with space.jar", "with space"},
    };
    for (const auto& [Archive, Base] : Cases)
        EXPECT_EQ(ExtractHereBaseName(QString::fromUtf8(Archive)), QString::fromUtf8(Base)) << Archive;
}

TEST_F(ExtractHereTest, ExtractsBesideTheArchiveAndNeverIntoWhatExists) {
    const QString Archive = Photos();
    WriteFile(QStringLiteral("photos/mine.txt"), "mine");  // a folder of that name
    WriteFile(QStringLiteral("photos (2)"), "a file");     // a file of the next name
    // A link to nothing is the hard case: an existence test that follows links reports the name as
    // free, and extraction would then go through the link.
    ASSERT_EQ(::symlink("/nonexistent", QFile::encodeName(Path(QStringLiteral("photos (3)"))).constData()), 0);

    const TExtractHereResult Result = ExtractHere(Archive);
    // photos, photos (2) and photos (3) are taken by a folder, a file and a dangling link, so the
    // first free name is photos (4).
    EXPECT_EQ(Result.Folder, Path(QStringLiteral("photos (4)")));
    EXPECT_TRUE(Result.Report.Empty());
    EXPECT_EQ(ReadFile(Path(QStringLiteral("photos (4)/one.txt"))), "one");
    EXPECT_EQ(ReadFile(Path(QStringLiteral("photos (4)/sub/two.txt"))), "two");
    EXPECT_EQ(QDir(Path(QStringLiteral("photos"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"mine.txt"});
    EXPECT_EQ(ReadFile(Path(QStringLiteral("photos (2)"))), "a file");
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/nonexistent")));

    // The first run's result now occupies photos (4). Running again makes another folder rather
    // than merging into that one.
    EXPECT_EQ(ExtractHere(Archive).Folder, Path(QStringLiteral("photos (5)")));
}

// One folder at the top (or one file) goes directly beside the archive, as File Roller puts
// it; when that name is taken, or the archive has several names at its top, a new folder
// named after the archive holds it.
TEST_F(ExtractHereTest, ASingleTopFolderOrFileGoesDirectlyBesideTheArchive) {
    // All three entries share the top name src, so no wrapping folder is needed, and Folder names
    // src itself.
    const QString Nested = BuildZip(QStringLiteral("x3.zip"), {{"src/", ""}, {"src/a.c", "a"}, {"src/lib/b.c", "b"}});
    TExtractHereResult Result = ExtractHere(Nested);
    EXPECT_EQ(Result.Folder, Path(QStringLiteral("src")));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("src/a.c"))), "a");
    EXPECT_EQ(ReadFile(Path(QStringLiteral("src/lib/b.c"))), "b");
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("x3"))));

    // Taken now: into "x3", which holds src.
    Result = ExtractHere(Nested);
    EXPECT_EQ(Result.Folder, Path(QStringLiteral("x3")));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("x3/src/lib/b.c"))), "b");

    const QString Single = BuildZip(QStringLiteral("single.zip"), {{"report.pdf", "pdf"}});
    // For an archive with a single file, Folder holds the path of that file, not of a folder.
    EXPECT_EQ(ExtractHere(Single).Folder, Path(QStringLiteral("report.pdf")));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("report.pdf"))), "pdf");
    // Different content under the same name shows whether the second run touches the file.
    WriteFile(QStringLiteral("report.pdf"), "mine");
    EXPECT_EQ(ExtractHere(Single).Folder, Path(QStringLiteral("single")));  // never over a file that exists
    EXPECT_EQ(ReadFile(Path(QStringLiteral("report.pdf"))), "mine");
    EXPECT_EQ(ReadFile(Path(QStringLiteral("single/report.pdf"))), "pdf");
}

TEST_F(ExtractHereTest, SkipsNamesThatLeaveTheFolder) {
    const QString Archive =
        BuildZip(QStringLiteral("evil.zip"), {{"../outside.txt", "x"}, {"/abs.txt", "y"}, {"ok.txt", "ok"}});
    const TExtractHereResult Result = ExtractHere(Archive);
    EXPECT_EQ(Result.Report.Outside(), 2);
    // Goes through Result.Folder, so this test does not depend on which destination was chosen.
    EXPECT_EQ(ReadFile(Result.Folder + QStringLiteral("/ok.txt")), "ok");
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("outside.txt"))));
}

TEST_F(ExtractHereTest, DamagedDataIsLeftOutAndTold) {
    // The stored CRC-32 is set by hand so that it disagrees with the data, while ok.txt stays
    // intact.
    zipbuilder::Entry Bad{"bad.txt", "wrong"};
    Bad.crc = 0x12345678;
    const QString Archive = BuildZip(QStringLiteral("damaged.zip"), {Bad, {"ok.txt", "ok"}});
    TScriptedInteraction Told;
    // Returns 1 although ok.txt was extracted: a partly extracted archive does not count as
    // success.
    EXPECT_EQ(RunExtractHere({Archive}, &Told), 1);
    EXPECT_EQ(ReadFile(Path(QStringLiteral("damaged/ok.txt"))), "ok");
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("damaged/bad.txt"))));
    ASSERT_EQ(Told.Messages.size(), 1u);
    EXPECT_TRUE(Told.Messages[0].Text.endsWith(
        QStringLiteral("1 entry was not extracted: its data is damaged (CRC-32 or size mismatch):\nbad.txt")))
        << Told.Messages[0].Text.toStdString();
}

TEST_F(ExtractHereTest, NoArchiveCreatesNothingAndIsReported) {
    WriteFile(QStringLiteral("notes.zip"), "plain text, no archive");
    // The exception has to come before any folder is made, otherwise an empty notes folder would
    // be left beside the file.
    EXPECT_THROW(ExtractHere(Path(QStringLiteral("notes.zip"))), EZipError);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("notes"))));

    const QString Evil = BuildZip(QStringLiteral("evil.zip"), {{"../outside.txt", "x"}, {"ok.txt", "ok"}});
    TScriptedInteraction Told;
    // A failing archive does not end the run. Each of the three gets its own message in the order
    // given, and the result is 1 for the whole list.
    EXPECT_EQ(RunExtractHere({Path(QStringLiteral("notes.zip")), Path(QStringLiteral("missing.zip")), Evil}, &Told), 1);
    ASSERT_EQ(Told.Messages.size(), 3u);
    EXPECT_EQ(Told.Messages[0].Caption, "Error");
    EXPECT_TRUE(Told.Messages[0].Text.contains(QStringLiteral("Not a ZIP archive")))
        << Told.Messages[0].Text.toStdString();
    EXPECT_EQ(Told.Messages[1].Caption, "Error");
    // Error means that nothing came out of the archive, Warning that some entries were left out.
    EXPECT_EQ(Told.Messages[2].Caption, "Warning");
    EXPECT_TRUE(Told.Messages[2].Text.startsWith(QStringLiteral("1 entry of"))) << Told.Messages[2].Text.toStdString();
    // Only ok.txt can be extracted, yet it goes into a folder named after the archive and not
    // directly beside it.
    EXPECT_EQ(ReadFile(Path(QStringLiteral("evil/ok.txt"))), "ok");

    EXPECT_EQ(RunExtractHere({Path(QStringLiteral("notes.zip"))}, nullptr),
              1);  // without a display: told on stderr only
    TScriptedInteraction Quiet;
    EXPECT_EQ(RunExtractHere({Photos()}, &Quiet), 0);
    EXPECT_TRUE(Quiet.Messages.empty());
}

TEST_F(ExtractHereTest, EveryArchiveOpensInAWindowOfItsOwn) {
    const QString First = Photos();
    const QString Second = BuildZip(QStringLiteral("second.zip"), {{"a.txt", "a"}});
    const auto Windows = OpenArchiveWindows({First, Second});
    ASSERT_EQ(Windows.size(), 2u);
    EXPECT_EQ(Windows[0]->windowTitle(), QStringLiteral("Torva Demo   ") + First);
    EXPECT_EQ(Windows[1]->windowTitle(), QStringLiteral("Torva Demo   ") + Second);
    EXPECT_EQ(Windows[0]->Torva1.Entries().Count(), 3);
    EXPECT_EQ(Windows[1]->Torva1.Entries().Count(), 1);
    EXPECT_TRUE(Windows[0]->isVisible() && Windows[1]->isVisible());
    // Different positions keep the second window from exactly covering the first.
    EXPECT_NE(Windows[0]->pos(), Windows[1]->pos());

    // An empty list still gives one window, with no archive in it, so a start without arguments
    // shows something.
    const auto Empty = OpenArchiveWindows({});
    ASSERT_EQ(Empty.size(), 1u);
    EXPECT_FALSE(Empty[0]->Torva1.IsZipFile());
}

}  // namespace
