// New Zip Archive and Save Zip Archive as write the whole file beside the target and give it
// the target's name in one step: the name never shows a part of the new file, a symbolic
// link, a FIFO or a device there is refused and stays as it was, a failure leaves the old
// file, and a file another program is changing (holding its lock) is not replaced.
#include "AppTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>

namespace {

class ReplaceTarget : public AppTest {
protected:
    void NewAnswering(const QString& Target) {
        Script->FileAnswers.push_back(QStringList{Target});
        Form->NewZipArchive1->trigger();
    }
    void SaveAsAnswering(const QString& Target) {
        Script->FileAnswers.push_back(QStringList{Target});
        Form->Saveas1->trigger();
    }
    QString SmallArchive() {
        WriteFile(QStringLiteral("src/a.txt"), "a");
        return ZipTree(QStringLiteral("src"), QStringLiteral("small.zip"));
    }
    // The one error shown since the last call.
    QString TheError() {
        const auto Errors = Script->MessagesWithCaption(QStringLiteral("Error"));
        Script->Messages.clear();
        return Errors.size() == 1 ? Errors[0].Text : QStringLiteral("%1 errors").arg(Errors.size());
    }
    static std::string Native(const QString& Path) { return QFile::encodeName(Path).toStdString(); }
};

// A reader that looks at the target again and again while Save As writes a 16 MiB copy over
// it sees the old file or the whole new one, nothing in between.
TEST_F(ReplaceTarget, TheTargetIsNeverSeenHalfWritten) {
    zipbuilder::Entry Big("zeros.bin", std::string(16 << 20, '\0'));
    Open(BuildZip(QStringLiteral("big.zip"), {Big, zipbuilder::Entry("b.txt", "bee")}));
    ASSERT_TRUE(Form->Torva1.IsZipFile());
    const QString Target = Path(QStringLiteral("target.zip"));
    WriteFile(QStringLiteral("target.zip"), "the old target");
    const std::string Name = Native(Target);

    std::atomic<bool> Stop{false};
    std::set<std::pair<qsizetype, size_t>> Seen;  // (size, hash) of every state read
    std::thread Reader([&] {
        while (!Stop) {
            QFile File(Target);
            if (File.open(QIODevice::ReadOnly)) {
                const QByteArray Bytes = File.readAll();
                Seen.emplace(Bytes.size(), qHash(Bytes));
            }
        }
    });
    SaveAsAnswering(Target);
    Stop = true;
    Reader.join();

    ASSERT_EQ(TheError(), QStringLiteral("0 errors"));
    const QByteArray Old("the old target"), New = ReadFile(Target);
    EXPECT_GT(New.size(), 16 << 20);
    std::set<std::pair<qsizetype, size_t>> Expected{{Old.size(), qHash(Old)}, {New.size(), qHash(New)}};
    for (const auto& State : Seen) EXPECT_TRUE(Expected.count(State)) << "a state of " << State.first << " bytes";
    EXPECT_EQ(QString::fromStdString(Form->Torva1.FileName()), Target);
    EXPECT_EQ(Form->Torva1.Entries().Count(), 2);
}

// A symbolic link or a FIFO is never written through nor replaced; the window keeps the
// archive it had open.
TEST_F(ReplaceTarget, ASymbolicLinkOrAFifoIsRefused) {
    const QString Archive = SmallArchive();
    Open(Archive);
    const QString Title = Form->windowTitle();
    WriteFile(QStringLiteral("elsewhere.zip"), "elsewhere");
    const QString Link = Path(QStringLiteral("link.zip")), Fifo = Path(QStringLiteral("fifo.zip"));
    ASSERT_EQ(::symlink(Native(Path(QStringLiteral("elsewhere.zip"))).c_str(), Native(Link).c_str()), 0);
    ASSERT_EQ(::mkfifo(Native(Fifo).c_str(), 0600), 0);

    for (const QString& Target : {Link, Fifo}) {
        for (bool SaveAs : {false, true}) {
            SaveAs ? SaveAsAnswering(Target) : NewAnswering(Target);
            EXPECT_TRUE(TheError().contains(QStringLiteral("only a regular file is replaced")))
                << Target.toStdString() << (SaveAs ? " (Save as)" : " (New)");
            EXPECT_EQ(Form->windowTitle(), Title);
            EXPECT_EQ(Form->Torva1.Entries().Count(), 1);
        }
    }
    EXPECT_TRUE(QFileInfo(Link).isSymLink());
    EXPECT_EQ(ReadFile(Path(QStringLiteral("elsewhere.zip"))), QByteArray("elsewhere"));
    struct stat St {};
    ASSERT_EQ(::lstat(Native(Fifo).c_str(), &St), 0);
    EXPECT_TRUE(S_ISFIFO(St.st_mode));
    EXPECT_EQ(Listing(Root),
              (QStringList{"elsewhere.zip", "fifo.zip", "link.zip", "small.zip", "src", "src/a.txt", "tmp"}));
}

// Save As that fails half way (the open archive was cut by another program after it was
// read) and New onto a file another program holds locked leave the target as it was and
// nothing beside it.
TEST_F(ReplaceTarget, AFailureOrAnotherProgramsLockLeavesTheOldFile) {
    zipbuilder::Entry First("first.bin", std::string(1 << 20, 'f'));
    const QString Archive = BuildZip(QStringLiteral("cut.zip"), {First, zipbuilder::Entry("second.txt", "second")});
    Open(Archive);
    ASSERT_EQ(Form->Torva1.Entries().Count(), 2);
    ASSERT_EQ(::truncate(Native(Archive).c_str(), (1 << 20) + 50), 0);
    const QString Target = Path(QStringLiteral("target.zip"));
    WriteFile(QStringLiteral("target.zip"), "the old target");
    SaveAsAnswering(Target);
    EXPECT_FALSE(TheError().startsWith(QStringLiteral("0 errors")));
    EXPECT_EQ(ReadFile(Target), QByteArray("the old target"));

    const int Held = ::open(Native(Target).c_str(), O_RDWR | O_CLOEXEC);
    struct flock Region {};
    Region.l_type = F_WRLCK;
    Region.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(Held, F_OFD_SETLK, &Region), 0);
    for (bool SaveAs : {false, true}) {
        SaveAs ? SaveAsAnswering(Target) : NewAnswering(Target);
        EXPECT_TRUE(TheError().contains(QStringLiteral("in use by another program")));
        EXPECT_EQ(ReadFile(Target), QByteArray("the old target"));
    }
    ::close(Held);
    NewAnswering(Target);
    EXPECT_EQ(TheError(), QStringLiteral("0 errors"));
    EXPECT_EQ(ReadFile(Target), QByteArray(zipbuilder::EmptyArchive().c_str(), 22));
    EXPECT_EQ(Listing(Root), (QStringList{"cut.zip", "target.zip", "tmp"}));
}

}  // namespace
