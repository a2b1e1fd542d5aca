// Questions asked while long work runs (overwrite, password, stop and close): they are
// answered on the window's thread with no progress dialog over them, Cancel in a question
// ends the work within one entry, and the window can be closed while work runs.
#include "AppTestSupport.h"

#include "WorkRunner.h"

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Data that does not compress: progress is reported per 64 KiB of deflated data.
QByteArray Noise(int Size) {
    QByteArray Bytes(Size, Qt::Uninitialized);
    uint32_t State = 777;
    for (char& Byte : Bytes) {
        State = State * 1103515245u + 12345u;
        Byte = char(State >> 24);
    }
    return Bytes;
}

QWidget* VisibleWorkDialog() {
    for (QWidget* Window : QApplication::topLevelWidgets())
        if (Window->objectName() == QStringLiteral("WorkDialog") && Window->isVisible()) return Window;
    return nullptr;
}

class WorkQuestions : public AppTest {
protected:
    // An archive of a.txt, b.txt, c.txt, and the folder out that holds a.txt and b.txt already.
    void ArchiveAndFullFolder() {
        Open(BuildZip(QStringLiteral("abc.zip"), {{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}}));
        WriteFile(QStringLiteral("out/a.txt"), "old a");
        WriteFile(QStringLiteral("out/b.txt"), "old b");
    }
    QByteArray Out(const char* Name) const { return ReadFile(Path(QStringLiteral("out/")) + QLatin1String(Name)); }
    void ExtractAllInto(const QString& Folder) {
        Script->FolderAnswers.push_back(Path(Folder));
        Form->ExtractAllFiles1->trigger();
    }
};

// The overwrite question stays open past the moment the progress dialog is due, as a person
// takes their time: the dialog does not appear over it, the question keeps the input, and
// its answer lets the extraction end.
TEST_F(WorkQuestions, AQuestionOpenWhenTheProgressDialogIsDueIsAnsweredAndTheWorkEnds) {
    ArchiveAndFullFolder();
    Form->show();
    int Asked = 0;
    bool DialogOverQuestion = false, QuestionLostInput = false;
    Script->OnMessage = [&](QWidget* Owner, const QString&) {
        ++Asked;
        QMessageBox Box(QMessageBox::Question, QStringLiteral("Confirm"), QStringLiteral("exists"),
                        QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::Cancel, Owner);
        Box.open();
        // A person reading the question: past the dialog's delay, the dialog must not show.
        DialogOverQuestion =
            QTest::qWaitFor([] { return VisibleWorkDialog() != nullptr; }, 3 * TWorkRunner::DialogDelayMs) ||
            DialogOverQuestion;
        QuestionLostInput = QuestionLostInput || QApplication::activeModalWidget() != &Box;
        Box.button(QMessageBox::YesToAll)->click();
        return static_cast<QMessageBox::StandardButton>(Box.result());
    };
    ExtractAllInto(QStringLiteral("out"));
    EXPECT_EQ(Asked, 1);  // Overwrite all answers b.txt too
    EXPECT_FALSE(DialogOverQuestion);
    EXPECT_FALSE(QuestionLostInput);
    EXPECT_FALSE(Form->Working());
    EXPECT_EQ(VisibleWorkDialog(), nullptr);
    EXPECT_EQ(Out("a.txt"), "new a");
    EXPECT_EQ(Out("b.txt"), "new b");
    EXPECT_EQ(Out("c.txt"), "new c");
    EXPECT_EQ(Form->StatusPanel1->text(), QStringLiteral(" 3 files extracted to %1.").arg(Path(QStringLiteral("out"))));
}

// Cancel in the question ends the extraction there; a Cancel pressed while the question is
// open ends it before the next entry, whatever the question's answer.
TEST_F(WorkQuestions, CancelDuringAQuestionEndsTheWorkWithinOneEntry) {
    struct TCase {
        const char* Name;
        bool CancelWhileAsked;
        QMessageBox::StandardButton Answer;
        QByteArray A;  // out/a.txt afterwards
    } const Cases[] = {
        {"Cancel in the question", false, QMessageBox::Cancel, "old a"},
        {"Cancel while the question is open", true, QMessageBox::Yes, "new a"},
    };
    ArchiveAndFullFolder();
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        WriteFile(QStringLiteral("out/a.txt"), "old a");
        QFile::remove(Path(QStringLiteral("out/c.txt")));
        Script->Messages.clear();
        Script->OnMessage = [&](QWidget*, const QString&) {
            if (Case.CancelWhileAsked) Form->CancelWork();
            return Case.Answer;
        };
        ExtractAllInto(QStringLiteral("out"));
        ASSERT_EQ(Script->Messages.size(), 1u);  // b.txt is not asked for
        EXPECT_EQ(Script->Messages[0].Text, QStringLiteral("\"a.txt\" exists. Overwrite it?"));
        EXPECT_EQ(Out("a.txt"), Case.A);
        EXPECT_EQ(Out("b.txt"), "old b");
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("out/c.txt"))));
        EXPECT_EQ(Form->StatusPanel1->text(), QStringLiteral(" Cancelled."));
        EXPECT_FALSE(Form->Working());
    }
}

// Closing the window while work runs asks first. Yes ends the work (the archive stays as it
// was) and closes the window; No lets the work go on and the window stays.
TEST_F(WorkQuestions, ClosingTheWindowDuringWorkAsksAndClosesOnceTheWorkEnded) {
    WriteFile(QStringLiteral("src/a.txt"), "a");
    const QString Archive = ZipTree(QStringLiteral("src"), QStringLiteral("small.zip"));
    WriteFile(QStringLiteral("big/noise.bin"), Noise(8 << 20));
    const QByteArray Before = ReadFile(Archive);
    for (const QMessageBox::StandardButton Answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(Answer == QMessageBox::Yes ? "Yes" : "No");
        Open(Archive);
        Form->show();
        Script->Messages.clear();
        Script->MessageAnswers = {Answer};
        bool ClosedWhileWorking = false;
        QTimer::singleShot(0, Form.get(), [&] {
            if (!Form->Working()) return;
            Form->close();
            ClosedWhileWorking = true;
        });
        Script->FileAnswers.push_back(QStringList{Path(QStringLiteral("big/noise.bin"))});
        Form->AddFiletoZip1->trigger();
        ASSERT_TRUE(ClosedWhileWorking);
        ASSERT_EQ(Script->Messages.size(), 1u);
        EXPECT_EQ(Script->Messages[0].Text,
                  QStringLiteral("An operation is still running. Stop it and close the window?"));
        EXPECT_EQ(Script->Messages[0].Buttons, QMessageBox::Yes | QMessageBox::No);
        if (Answer == QMessageBox::No) {
            EXPECT_EQ(Form->Torva1.Entries().Count(), 2);  // the add went on
            EXPECT_FALSE(QTest::qWaitFor([&] { return !Form->isVisible(); }, 200));
            Form->CloseZipArchive1->trigger();
            QFile(Archive).remove();
            QFile New(Archive);
            ASSERT_TRUE(New.open(QIODevice::WriteOnly));
            New.write(Before);
            continue;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->isVisible(); }, 5000));
        EXPECT_EQ(Form->StatusPanel1->text(), QStringLiteral(" Cancelled."));
        EXPECT_EQ(Form->Torva1.Entries().Count(), 1);
        Form->Torva1.Close();
        EXPECT_EQ(ReadFile(Archive), Before);
    }
}

// Extract All over entries with two passwords asks for the second when it comes to it.
TEST_F(WorkQuestions, ExtractAllAsksAgainForAnEntryWithAnotherPassword) {
    WriteFile(QStringLiteral("src/first.txt"), "first\n");
    WriteFile(QStringLiteral("src/second.txt"), "second\n");
    const QString Archive = Path(QStringLiteral("two.zip"));
    ASSERT_TRUE(RunPeer(QStringLiteral("src"), QStringLiteral("7z"),
                        {"a", "-tzip", "-bd", "-bso0", "-ppw1", "-mem=AES256", Archive, "first.txt"}));
    ASSERT_TRUE(RunPeer(QStringLiteral("src"), QStringLiteral("7z"),
                        {"a", "-tzip", "-bd", "-bso0", "-ppw2", "-mem=AES256", Archive, "second.txt"}));
    Open(Archive);
    Script->PasswordAnswers = {QStringLiteral("pw1"), QStringLiteral("pw2")};
    QDir().mkpath(Path(QStringLiteral("out")));
    ExtractAllInto(QStringLiteral("out"));
    EXPECT_EQ(Out("first.txt"), "first\n");
    EXPECT_EQ(Out("second.txt"), "second\n");
    ASSERT_EQ(Script->PasswordPrompts.size(), 2u);
    EXPECT_TRUE(Script->PasswordPrompts[1].startsWith(QStringLiteral("wrong password for second.txt")));
    EXPECT_TRUE(Script->MessagesWithCaption(QStringLiteral("Warning")).empty());
}

}  // namespace
