// The main window and other programs on one archive file: a change by another program is
// picked up by the window's watch of the file, and a change the window tries on a file
// changed under it is refused with a message, the views then showing the file as it is.
#include "AppTestSupport.h"
#include "PrivateTempFolders.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ArchiveWatch : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        WriteFile(QStringLiteral("arc/top.txt"), "top");
        Archive = ZipTree(QStringLiteral("arc"), QStringLiteral("a.zip"));
        Open(Archive);
        ASSERT_TRUE(Form->Torva1.IsZipFile());
    }
    // Another program's add: a component of its own, with its own descriptor and lock.
    void AddElsewhere(const std::string& Name) const {
        TTorva Other;
        Other.Open(Archive.toStdString());
        TMemoryStream Data(std::string("from elsewhere"));
        Other.Entries().AddStreamFast(Name, 0x20, Data, EncodeDateTime(2021, 5, 6, 7, 8, 10));
    }
    bool ShowsWithin(const QString& Caption, int Milliseconds) const {
        QElapsedTimer Clock;
        Clock.start();
        while (Clock.elapsed() < Milliseconds) {
            QCoreApplication::processEvents();
            if (Captions().contains(Caption)) return true;
            QThread::msleep(20);
        }
        return false;
    }
    QString Archive;
};

TEST_F(ArchiveWatch, AChangeByAnotherProgramIsShown) {
    EXPECT_EQ(Captions(), QStringList{"top.txt"});
    AddElsewhere("other.txt");
    EXPECT_TRUE(ShowsWithin(QStringLiteral("other.txt"), 5000)) << Captions().join(u',').toStdString();
    EXPECT_EQ(Form->Torva1.Entries().Count(), 2);
    EXPECT_TRUE(Script->Messages.empty());
}

TEST_F(ArchiveWatch, AChangeOnAFileChangedMeanwhileIsRefusedWithAMessage) {
    AddElsewhere("other.txt");
    // Before the window had a chance to look: its delete of top.txt is refused.
    SelectOnly({QStringLiteral("top.txt")});
    Script->MessageAnswers.push_back(QMessageBox::Yes);  // "Are you sure ...?"
    Form->DeleteSelectedFilesfrpmZip1->trigger();
    bool Told = false;
    for (const auto& M : Script->Messages) Told |= M.Text.contains(QStringLiteral("changed by another program"));
    EXPECT_TRUE(Told);
    QStringList Shown = Captions();
    Shown.sort();
    EXPECT_EQ(Shown, (QStringList{"other.txt", "top.txt"})) << "the views show the file as it is now";
    TTorva Check;
    Check.Open(Archive.toStdString());
    EXPECT_EQ(Check.Entries().Count(), 2) << "nothing was deleted";
}

}  // namespace

namespace {

// A private folder a killed run left in the temporary folder goes at the next start; one
// a running window holds, one just made, and other people's folders stay.
TEST_F(ArchiveWatch, AStartRemovesTheTemporaryCopiesOfAKilledRun) {
    const QString Temp = Path(QStringLiteral("tmp"));
    auto MakeFolder = [&](const QString& Name, bool Old) {
        const QString Folder = Temp + u'/' + Name;
        QDir().mkpath(Folder);
        QFile::setPermissions(Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        WriteFile(QStringLiteral("tmp/") + Name + QStringLiteral("/copy.txt"), "a temporary copy");
        if (Old) {
            const struct timespec Times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
            ::utimensat(AT_FDCWD, QFile::encodeName(Folder).constData(), Times, 0);
        }
        return Folder;
    };
    const QString Stale = MakeFolder(QStringLiteral("torva-abc123"), true);
    const QString Fresh = MakeFolder(QStringLiteral("torva-def456"), false);
    const QString Unrelated = MakeFolder(QStringLiteral("torva-keep"), true);
    // The running window's own folder, made by a copy it hands out.
    Form->Torva1.Close();
    int Lock = -1;
    const QString Running = MakePrivateTempFolder(Temp, Lock);
    const struct timespec Times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(Running).constData(), Times, 0);

    TForm1 Next(std::make_unique<TScriptedInteraction>());
    EXPECT_FALSE(QFileInfo::exists(Stale));
    EXPECT_TRUE(QFileInfo::exists(Fresh + QStringLiteral("/copy.txt")));
    EXPECT_TRUE(QFileInfo::exists(Unrelated + QStringLiteral("/copy.txt")));
    EXPECT_TRUE(QFileInfo::exists(Running));
    ::close(Lock);
}

}  // namespace
