// The password dialog of the main window: asked when an entry needs it, asked again after a
// wrong one, remembered for the open archive only; and "Protect with a password" for adding.
#include "AppTestSupport.h"

#include <QProcess>

namespace {

class Passwords : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        WriteFile(QStringLiteral("src/secret.txt"), "classified\n");
        ASSERT_TRUE(RunPeer(
            QStringLiteral("src"), QStringLiteral("7z"),
            {"a", "-tzip", "-bd", "-bso0", "-ppw", "-mem=AES256", Path(QStringLiteral("enc.zip")), "secret.txt"}));
        Open(Path(QStringLiteral("enc.zip")));
        ASSERT_TRUE(Form->Torva1.IsZipFile());
    }
    void SaveAs(const QString& Target) {
        SelectOnly({"secret.txt"});
        Script->FileAnswers.push_back(QStringList{Target});
        Form->SaveSelectedFileas1->trigger();
    }
};

TEST_F(Passwords, AskedWhenNeededAgainWhenWrongAndForTheOpenArchiveOnly) {
    Script->PasswordAnswers = {QStringLiteral("wrong"), QStringLiteral("pw")};
    SaveAs(Path(QStringLiteral("one.txt")));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("one.txt"))), QByteArray("classified\n"));
    ASSERT_EQ(Script->PasswordPrompts.size(), 2u);
    EXPECT_TRUE(Script->PasswordPrompts[0].startsWith(QStringLiteral("secret.txt is encrypted.")));
    EXPECT_TRUE(Script->PasswordPrompts[1].startsWith(QStringLiteral("wrong password for secret.txt")));

    SaveAs(Path(QStringLiteral("two.txt")));  // remembered
    EXPECT_EQ(ReadFile(Path(QStringLiteral("two.txt"))), QByteArray("classified\n"));
    EXPECT_EQ(Script->PasswordPrompts.size(), 2u);

    // Opened again: asked again; cancelled, the entry is refused with the engine's message
    // and nothing is written.
    Open(Path(QStringLiteral("enc.zip")));
    SaveAs(Path(QStringLiteral("three.txt")));
    EXPECT_EQ(Script->PasswordPrompts.size(), 3u);
    const auto Errors = Script->MessagesWithCaption(QStringLiteral("Error"));
    ASSERT_FALSE(Errors.empty());
    EXPECT_EQ(Errors.back().Text, QStringLiteral("Cannot process this file: secret.txt "));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("three.txt"))), QByteArray());
}

TEST_F(Passwords, ProtectWithAPasswordEncryptsTheAddedFiles) {
    WriteFile(QStringLiteral("add/plain.txt"), "to be protected\n");
    Form->ProtectwithaPassword1->setChecked(true);
    Script->PasswordAnswers = {QStringLiteral("pw")};
    Script->FileAnswers.push_back(QStringList{Path(QStringLiteral("add/plain.txt"))});
    Form->AddFiletoZip1->trigger();
    // No password is remembered yet: the one asked for encrypts the added file.
    TTorvaEntries& Entries = Form->Torva1.Entries();
    ASSERT_EQ(Entries.Count(), 2);
    const TTorvaEntriesEntry& Added = Entries.Items(1);
    EXPECT_TRUE(Added.Encrypted());
    EXPECT_EQ(Added.CentralRecord().Method, 99);
    EXPECT_FALSE(Form->Torva1.EncryptAdded());  // only for the command

    QProcess SevenZip;
    SevenZip.start(QStringLiteral("7z"), {"t", "-bd", "-ppw", Path(QStringLiteral("enc.zip"))});
    ASSERT_TRUE(SevenZip.waitForFinished(30000));
    EXPECT_EQ(SevenZip.exitCode(), 0) << SevenZip.readAllStandardOutput().toStdString();

    // Cancelled: nothing is added.
    Form->CloseZipArchive1->trigger();
    Open(Path(QStringLiteral("enc.zip")));
    Script->FileAnswers.push_back(QStringList{Path(QStringLiteral("add/plain.txt"))});
    Form->AddFiletoZip1->trigger();
    EXPECT_EQ(Form->Torva1.Entries().Count(), 2);
}

}  // namespace
