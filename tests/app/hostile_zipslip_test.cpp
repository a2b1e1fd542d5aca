// Zip-slip through the window's extraction commands: backslash climbs, NUL bytes, drive
// prefixes and folder items whose entries climb out. Nothing may be written outside the
// chosen folder; the harmless entries still come out.
#include "AppTestSupport.h"

#include <QDirIterator>

namespace {

class HostileZipSlip : public AppTest {
protected:
    // The chosen folder box/D with an empty sibling box/outside: after an extraction the box
    // must hold nothing but those two.
    void SetUp() override {
        AppTest::SetUp();
        D = Path(QStringLiteral("box/D"));
        Outside = Path(QStringLiteral("box/outside"));
        QDir().mkpath(D);
        QDir().mkpath(Outside);
    }
    void ExpectNothingOutside() const {
        EXPECT_TRUE(Listing(Outside).isEmpty());
        EXPECT_EQ(QDir(Path(QStringLiteral("box"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  (QStringList{"D", "outside"}));
        EXPECT_TRUE(QDir(Root).entryList(QStringList{QStringLiteral("*evil*")}, QDir::AllEntries).isEmpty());
    }
    QString D, Outside;
};

TEST_F(HostileZipSlip, ExtractAllKeepsBackslashNulAndDriveTricksInside) {
    using zipbuilder::Entry;
    Open(BuildZip(
        QStringLiteral("hostile.zip"),
        {Entry{"..\\evil1.txt", "1"}, Entry{"a\\..\\..\\evil2.txt", "2"}, Entry{"a/..\\../evil3.txt", "3"},
         Entry{"C:\\..\\..\\evil4.txt", "4"}, Entry{"\\\\host\\share\\..\\..\\evil5.txt", "5"},
         Entry{std::string("x\0/../../evil6.txt", 18), "6"}, Entry{"good.txt", "g"}, Entry{"sub\\inner.txt", "i"}}));
    ASSERT_TRUE(Form->Torva1.IsZipFile());
    Script->FolderAnswers.push_back(D);
    Form->ExtractAllFiles1->trigger();
    ExpectNothingOutside();
    const QStringList Inside = Listing(D);
    EXPECT_TRUE(Inside.contains(QStringLiteral("good.txt"))) << Inside.join(u' ').toStdString();
    EXPECT_TRUE(Inside.contains(QStringLiteral("sub/inner.txt"))) << Inside.join(u' ').toStdString();
}

TEST_F(HostileZipSlip, ExtractSelectedFolderItemDoesNotLetItsEntriesClimbOut) {
    using zipbuilder::Entry;
    Open(BuildZip(QStringLiteral("hostile.zip"),
                  {Entry{"docs/..\\..\\evil1.txt", "1"}, Entry{"docs/a/../../../evil2.txt", "2"},
                   Entry{"docs/../../evil3.txt", "3"}, Entry{"docs/ok.txt", "ok"}, Entry{"top.txt", "t"}}));
    ASSERT_TRUE(Form->Torva1.IsZipFile());
    SelectOnly({"docs", "top.txt"});
    Script->FolderAnswers.push_back(D);
    Form->ExtractSelectedFiles1->trigger();
    ExpectNothingOutside();
    const QStringList Inside = Listing(D);
    EXPECT_TRUE(Inside.contains(QStringLiteral("docs/ok.txt"))) << Inside.join(u' ').toStdString();
    EXPECT_TRUE(Inside.contains(QStringLiteral("top.txt")));
}

}  // namespace
