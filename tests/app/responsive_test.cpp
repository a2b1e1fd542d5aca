// Long operations run off the window's thread: the window keeps handling events, progress
// and change notifications arrive on its thread in their order, and Cancel leaves the
// archive as a failed operation would and no half-written file behind.
#include "AppTestSupport.h"

#include <QLabel>
#include <QThread>
#include <QTimer>

namespace {

// Data that does not compress: progress is reported per 64 KiB of deflated data.
constexpr int BigSize = 8 << 20;

QByteArray Noise(int Size) {
    QByteArray Bytes(Size, Qt::Uninitialized);
    uint32_t State = 12345;
    for (char& Byte : Bytes) {
        State = State * 1103515245u + 12345u;
        Byte = char(State >> 24);
    }
    return Bytes;
}

class Responsive : public AppTest {
protected:
    QString SmallArchive() {
        WriteFile(QStringLiteral("src/a.txt"), "a");
        return ZipTree(QStringLiteral("src"), QStringLiteral("small.zip"));
    }
    QString BigFile() {
        WriteFile(QStringLiteral("big/noise.bin"), Noise(BigSize));
        return Path(QStringLiteral("big/noise.bin"));
    }
    // Presses Cancel as soon as the window handles events while the next work runs; the
    // work stops at its next progress report.
    void CancelSoon() {
        QTimer::singleShot(0, Form.get(), [this] {
            if (Form->Working()) Form->CancelWork();
        });
    }
    QStringList EntryNames() const {
        QStringList Names;
        for (int i = 0; i < Form->Torva1.Entries().Count(); ++i)
            Names << QString::fromStdString(Form->Torva1.Entries().Items(i).FileName());
        return Names;
    }
};

TEST_F(Responsive, ALongAddLeavesTheWindowHandlingEventsAndNotifiesOnItsThread) {
    Open(SmallArchive());
    std::vector<int> Changes;
    bool OffThread = false;
    auto Refresh = std::move(Form->Torva1.OnZipChange);
    Form->Torva1.OnZipChange = [&](TTorva& Sender, int Change) {
        OffThread = OffThread || QThread::currentThread() != Form->thread();
        Changes.push_back(Change);
        Refresh(Sender, Change);
    };
    int Ticks = 0, Progress = 0;
    QTimer Tick;
    QObject::connect(&Tick, &QTimer::timeout, [&] { ++Ticks; });
    Tick.start(2);
    QObject::connect(Form->ProgressBar, &QProgressBar::valueChanged,
                     [&](int Value) { Progress = std::max(Progress, Value); });
    Script->FileAnswers.push_back(QStringList{BigFile()});
    Form->AddFiletoZip1->trigger();
    Tick.stop();
    EXPECT_GT(Ticks, 0);  // the window's thread handled its timer while the add ran
    EXPECT_GT(Progress, 0);
    EXPECT_EQ(Form->ProgressBar->value(), 0);
    EXPECT_FALSE(OffThread);
    EXPECT_EQ(Changes, std::vector<int>{2});
    EXPECT_EQ(Form->Torva1.Entries().Count(), 2);
    EXPECT_EQ(Form->Torva1.Entries().Items(1).UnpackedSize(), uint32_t(BigSize));
    EXPECT_TRUE(Script->MessagesWithCaption(QStringLiteral("Error")).empty());
    // the views show the new entry after the refresh
    Tree().SelectFolder(QString::fromStdString(TTorva::EntryFilePath(Form->Torva1.Entries().Items(1).FileName())));
    EXPECT_TRUE(Captions().contains(QStringLiteral("noise.bin")));
}

TEST_F(Responsive, ACancelledAddLeavesTheArchiveAsItWas) {
    const QString Archive = SmallArchive();
    const QByteArray Before = ReadFile(Archive);
    Open(Archive);
    CancelSoon();
    Script->FileAnswers.push_back(QStringList{BigFile()});
    Form->AddFiletoZip1->trigger();
    EXPECT_TRUE(Script->MessagesWithCaption(QStringLiteral("Error")).empty());
    EXPECT_EQ(Form->StatusPanel1->text(), QStringLiteral(" Cancelled."));
    EXPECT_EQ(EntryNames(), QStringList{"a.txt"});
    EXPECT_EQ(Captions(), QStringList{"a.txt"});
    Form->CloseZipArchive1->trigger();
    EXPECT_EQ(ReadFile(Archive), Before);
    Open(Archive);
    EXPECT_EQ(EntryNames(), QStringList{"a.txt"});
}

TEST_F(Responsive, ACancelledExtractionLeavesNoPartFileBehind) {
    zipbuilder::Entry Big("noise.bin", Noise(BigSize).toStdString());
    Big.method = 8;
    Big.deflateLevel = 1;
    const QString Archive = BuildZip(QStringLiteral("big.zip"), {Big});
    Open(Archive);
    SelectOnly({"noise.bin"});
    const QString Target = Path(QStringLiteral("out/noise.bin"));
    QDir().mkpath(Path(QStringLiteral("out")));
    Script->FileAnswers.push_back(QStringList{Target});
    CancelSoon();
    Form->SaveSelectedFileas1->trigger();
    EXPECT_FALSE(QFileInfo::exists(Target));
    EXPECT_EQ(Form->StatusPanel1->text(), QStringLiteral(" Cancelled."));

    Script->FolderAnswers.push_back(Path(QStringLiteral("out")));
    CancelSoon();
    Form->ExtractAllFiles1->trigger();
    EXPECT_FALSE(QFileInfo::exists(Target));
    EXPECT_TRUE(Script->MessagesWithCaption(QStringLiteral("Error")).empty());
    EXPECT_EQ(Form->Torva1.Entries().Count(), 1);  // the archive is only read
}

}  // namespace
