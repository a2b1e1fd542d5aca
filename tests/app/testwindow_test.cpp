// The integrity test window, run from the main window's command on real archives: one row
// per entry in archive order, "OK" or "ERROR", the summary line, and a Close button that has
// no effect while the test runs.
#include "AppTestSupport.h"

#include "Unit2.h"

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

struct TTestWindowView {
    bool Shown = false;
    QString Caption;
    QStringList Header;
    std::vector<std::pair<QString, QString>> Rows;
    QString Summary;
    QColor SummaryColour;
    bool SummaryVisible = false;
    bool StillOpenAfterTest = false;
    bool StopVisibleAfterTest = true;
};

class TestWindow : public AppTest {
protected:
    // Runs Test Zip Archive Integrity. While it runs, a timer looks at the modal window:
    // DuringTest is called while entries are still being tested; once the summary shows,
    // the window is recorded and Close pressed.
    TTestWindowView RunTest(const std::function<void(TForm2&)>& DuringTest = {}) {
        TTestWindowView View;
        QTimer Poll;
        Poll.setInterval(0);
        QObject::connect(&Poll, &QTimer::timeout, [&] {
            auto* Window = qobject_cast<TForm2*>(QApplication::activeModalWidget());
            if (!Window) return;
            if (Window->Testing()) {
                if (DuringTest) DuringTest(*Window);
                return;
            }
            if (!Window->StaticText1->isVisible()) return;
            View.Shown = true;
            View.StillOpenAfterTest = Window->isVisible();
            View.StopVisibleAfterTest = Window->Button2->isVisible();
            View.Caption = Window->windowTitle();
            QTableWidget& Grid = *Window->StringGrid1;
            for (int c = 0; c < Grid.columnCount(); ++c) View.Header << Grid.horizontalHeaderItem(c)->text();
            for (int r = 0; r < Grid.rowCount(); ++r) {
                auto Text = [&](int c) { return Grid.item(r, c) ? Grid.item(r, c)->text() : QString(); };
                View.Rows.emplace_back(Text(0), Text(1));
            }
            View.Summary = Window->StaticText1->text();
            View.SummaryColour = Window->StaticText1->palette().color(QPalette::WindowText);
            View.SummaryVisible = true;
            Poll.stop();
            Window->Button1->click();
        });
        Poll.start();
        Form->TestZipIntegrity1->trigger();
        Poll.stop();
        return View;
    }
};

// Holds the testing thread before entry Index until Release() is true (or 10 s pass), so
// that the window can be looked at and used while the test is known to be running there.
class THeldTest {
public:
    THeldTest(int Index, std::function<bool()> Release) {
        TForm2::BeforeEachEntry = [this, Index, Release = std::move(Release)](TForm2&, int I) {
            if (I != Index) return;
            Reached = true;
            const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!Release() && std::chrono::steady_clock::now() < Until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    ~THeldTest() { TForm2::BeforeEachEntry = {}; }
    std::atomic<bool> Reached{false};
};

const QColor Teal(0x00, 0x80, 0x80);
const QColor Red(0xFF, 0x00, 0x00);

TEST_F(TestWindow, OneDamagedEntryAmongThreeIsReportedInArchiveOrder) {
    zipbuilder::Entry Good1{"first.txt", std::string(3000, 'x')};
    Good1.method = 8;
    zipbuilder::Entry Bad{"docs/damaged.txt", "these bytes do not have the stored checksum"};
    Bad.crc = 0x12345678;
    zipbuilder::Entry Good2{"docs/last.txt", "last"};
    const QString Archive = BuildZip(QStringLiteral("three.zip"), {Good1, Bad, Good2});
    Open(Archive);
    ASSERT_TRUE(Form->Torva1.IsZipFile());
    Form->ProgressBar->setValue(17);

    const TTestWindowView View = RunTest();
    ASSERT_TRUE(View.Shown);
    EXPECT_EQ(View.Caption, QStringLiteral("Test finished - three.zip"));  // "Testing ..." while it runs
    EXPECT_EQ(View.Header, (QStringList{"File", "Status"}));
    const std::vector<std::pair<QString, QString>> Expected{
        {"first.txt", "OK"}, {"docs/damaged.txt", "ERROR (CRC-32 or size mismatch)"}, {"docs/last.txt", "OK"}};
    EXPECT_EQ(View.Rows, Expected);
    EXPECT_EQ(View.Summary, QStringLiteral("1 errors detected on this zip file (3 checked, 1 failed, 0 skipped)."));
    EXPECT_EQ(View.SummaryColour, Red);
    EXPECT_EQ(Form->ProgressBar->value(), 0);
    EXPECT_EQ(Form2, nullptr);  // freed after the command
    // The archive is only read.
    EXPECT_EQ(Form->Torva1.Entries().Count(), 3);
}

TEST_F(TestWindow, AnEntryThatCannotBeReadCountsAsAnErrorAndTheTestGoesOn) {
    zipbuilder::Entry Garbage{"broken.bin", "plain"};
    Garbage.method = 8;
    Garbage.packed = std::string("\xff\xff\xff\xff\xff\xff", 6);  // no valid deflate stream
    zipbuilder::Entry Good{"fine.txt", "fine"};
    Open(BuildZip(QStringLiteral("garbage.zip"), {Garbage, Good}));
    const TTestWindowView View = RunTest();
    const std::vector<std::pair<QString, QString>> Expected{{"broken.bin", "ERROR (Error)"}, {"fine.txt", "OK"}};
    EXPECT_EQ(View.Rows, Expected);
    EXPECT_EQ(View.Summary, QStringLiteral("1 errors detected on this zip file (2 checked, 1 failed, 0 skipped)."));
    EXPECT_TRUE(Script->MessagesWithCaption(QStringLiteral("Error")).empty());  // not shown
}

TEST_F(TestWindow, AnEmptyArchiveShowsOneEmptyRowAndTheTealSummary) {
    Script->FileAnswers.push_back(QStringList{Path(QStringLiteral("empty.zip"))});
    Form->NewZipArchive1->trigger();
    ASSERT_TRUE(Form->Torva1.IsZipFile());
    const TTestWindowView View = RunTest();
    ASSERT_TRUE(View.Shown);
    const std::vector<std::pair<QString, QString>> Expected{{"", ""}};
    EXPECT_EQ(View.Rows, Expected);
    EXPECT_EQ(View.Summary, QStringLiteral("No errors detected on this zip file."));
    EXPECT_EQ(View.SummaryColour, Teal);
}

TEST_F(TestWindow, AnEncryptedEntryIsCheckedWithThePasswordAndSkippedWithoutOne) {
    WriteFile(QStringLiteral("src/secret.txt"), "classified");
    WriteFile(QStringLiteral("src/caf\u00e9.txt"), "coffee");
    // WinZip AES: a wrong password never passes the check (the traditional one lets one in 256 through).
    ASSERT_TRUE(
        RunPeer(QStringLiteral("src"), QStringLiteral("7z"),
                {"a", "-tzip", "-bd", "-bso0", "-ppw", "-mem=AES256", Path(QStringLiteral("enc.zip")), "secret.txt"}));
    ASSERT_TRUE(RunPeer(QStringLiteral("src"), QStringLiteral("zip"),
                        {"-q", Path(QStringLiteral("enc.zip")), QStringLiteral("caf\u00e9.txt")}));
    Open(Path(QStringLiteral("enc.zip")));
    ASSERT_TRUE(Form->Torva1.Entries().Items(0).Encrypted());

    // The password dialog is cancelled: the entry is skipped, not reported OK.
    TTestWindowView View = RunTest();
    std::vector<std::pair<QString, QString>> Expected{{"secret.txt", "SKIPPED (encrypted, no password)"},
                                                      {QStringLiteral("caf\u00e9.txt"), "OK"}};
    EXPECT_EQ(View.Rows, Expected);
    EXPECT_EQ(View.Summary, QStringLiteral("Not every entry could be checked (1 checked, 0 failed, 1 skipped)."));
    EXPECT_EQ(View.SummaryColour, Red);
    ASSERT_EQ(Script->PasswordPrompts.size(), 1u);

    // A wrong password is asked again with the reason; the right one checks the entry and
    // is remembered for the next test.
    Script->PasswordAnswers = {QStringLiteral("wrong"), QStringLiteral("pw")};
    View = RunTest();
    Expected[0].second = QStringLiteral("OK");
    EXPECT_EQ(View.Rows, Expected);
    EXPECT_EQ(View.SummaryColour, Teal);
    ASSERT_EQ(Script->PasswordPrompts.size(), 3u);
    EXPECT_TRUE(Script->PasswordPrompts[2].startsWith(QStringLiteral("wrong password for secret.txt")))
        << Script->PasswordPrompts[2].toStdString();
    RunTest();
    EXPECT_EQ(Script->PasswordPrompts.size(), 3u);
}

TEST_F(TestWindow, CloseDuringTheTestNeitherStopsItNorClosesTheWindow) {
    std::vector<zipbuilder::Entry> Entries;
    for (int i = 0; i < 6; ++i)
        Entries.push_back({"file" + std::to_string(i) + ".txt", std::string(100, char('a' + i))});
    Open(BuildZip(QStringLiteral("six.zip"), Entries));
    std::atomic<int> CloseClicks{0};
    const THeldTest Hold(3, [&] { return CloseClicks > 0; });
    const TTestWindowView View = RunTest([&](TForm2& Window) {
        Window.Button1->click();
        ++CloseClicks;
    });
    EXPECT_GT(CloseClicks, 0);
    ASSERT_TRUE(View.Shown);
    EXPECT_TRUE(View.StillOpenAfterTest);
    EXPECT_EQ(View.Rows.size(), 6u);
    for (const auto& Row : View.Rows) EXPECT_EQ(Row.second, QStringLiteral("OK"));
    EXPECT_EQ(View.Summary, QStringLiteral("No errors detected on this zip file."));
}

// Closing the window itself (its title bar) while the test runs stops the test and closes it.
TEST_F(TestWindow, ClosingTheWindowDuringTheTestStopsItAndCloses) {
    std::vector<zipbuilder::Entry> Entries;
    for (int i = 0; i < 6; ++i) Entries.push_back({"file" + std::to_string(i) + ".txt", "data"});
    Open(BuildZip(QStringLiteral("six.zip"), Entries));
    std::atomic<bool> Closed{false};
    int Done = -1;
    const THeldTest Hold(2, [&] { return Closed.load(); });
    const TTestWindowView View = RunTest([&](TForm2& Window) {
        if (Closed || !Hold.Reached) return;
        QObject::connect(&Window, &QDialog::finished, [&] { Done = Window.DoneCount(); });
        Window.close();
        Closed = true;
    });
    EXPECT_TRUE(Closed);
    EXPECT_FALSE(View.Shown);  // closed without waiting for Close
    EXPECT_EQ(Done, 2);
    EXPECT_EQ(Form2, nullptr);
    EXPECT_TRUE(Script->MessagesWithCaption(QStringLiteral("Error")).empty());
}

// Stop, shown only while the test runs, ends it after the entry being tested: the rows of the
// entries checked and a summary that says how far it got; Close then closes the window.
TEST_F(TestWindow, StopEndsTheTestEarlyWithASummaryOfWhatWasChecked) {
    std::vector<zipbuilder::Entry> Entries;
    for (int i = 0; i < 40; ++i)
        Entries.push_back({"file" + std::to_string(i) + ".txt", std::string(50, char('a' + i % 26))});
    Entries[0].crc = 0x12345678;  // damaged
    Open(BuildZip(QStringLiteral("forty.zip"), Entries));
    bool StopShownDuring = false;
    std::atomic<bool> Stopped{false};
    const THeldTest Hold(5, [&] { return Stopped.load(); });
    const TTestWindowView View = RunTest([&](TForm2& Window) {
        if (StopShownDuring || !Hold.Reached) return;
        StopShownDuring = Window.Button2->isVisible();
        EXPECT_EQ(Window.Button2->text(), QStringLiteral("&Stop"));
        Window.Button2->click();
        Stopped = true;
    });
    EXPECT_TRUE(StopShownDuring);
    ASSERT_TRUE(View.Shown);
    EXPECT_FALSE(View.StopVisibleAfterTest);
    ASSERT_EQ(View.Rows.size(), 5u);  // entries 0-4; the test was held before entry 5
    EXPECT_EQ(View.Rows.front(),
              std::make_pair(QStringLiteral("file0.txt"), QStringLiteral("ERROR (CRC-32 or size mismatch)")));
    for (size_t r = 1; r < View.Rows.size(); ++r)
        EXPECT_EQ(View.Rows[r], std::make_pair(QStringLiteral("file%1.txt").arg(r), QStringLiteral("OK")));
    EXPECT_EQ(View.Summary,
              QStringLiteral("Stopped after %1 of 40 entries: 1 errors detected (%1 checked, 1 failed, 0 skipped).")
                  .arg(View.Rows.size()));
    EXPECT_EQ(View.SummaryColour, Red);
    EXPECT_EQ(Form2, nullptr);
}

// The window can be resized and its columns widened; a failure's whole reason is its
// cell's tooltip; the entry being tested shows in its row with how far it is; a stopped test
// without errors has a summary in the window's text colour, not the colour of success, and
// the title says the test stopped.
TEST_F(TestWindow, ResizableWithReasonsInFullProgressAndAStopOfItsOwn) {
    zipbuilder::Entry Bad{"bad.txt", "these bytes do not have the stored checksum"};
    Bad.crc = 0x12345678;
    Open(BuildZip(QStringLiteral("held.zip"), {{"a.txt", "a"}, Bad, {"c.txt", "c"}, {"d.txt", "d"}}));
    QString HeldRow, Tooltip;
    bool Resizable = false, Widenable = false, ProgressShown = false;
    std::atomic<bool> Looked{false};
    const THeldTest Hold(2, [&] { return Looked.load(); });
    RunTest([&](TForm2& Window) {
        if (Looked || !Hold.Reached || Window.StringGrid1->rowCount() < 3 || !Window.StringGrid1->item(2, 1)) return;
        HeldRow = Window.StringGrid1->item(2, 0)->text() + u'|' + Window.StringGrid1->item(2, 1)->text();
        Tooltip = Window.StringGrid1->item(1, 1)->toolTip();
        Resizable = Window.minimumSize() != Window.maximumSize();
        Widenable = Window.StringGrid1->horizontalHeader()->sectionResizeMode(1) != QHeaderView::Fixed &&
                    Window.StringGrid1->horizontalHeader()->sectionResizeMode(0) == QHeaderView::Interactive;
        ProgressShown = Window.ProgressBar1->isVisible();
        Looked = true;
    });
    EXPECT_TRUE(Looked);
    EXPECT_EQ(HeldRow, QStringLiteral("c.txt|0%"));
    EXPECT_EQ(Tooltip, QStringLiteral("ERROR (CRC-32 or size mismatch)"));
    EXPECT_TRUE(Resizable);
    EXPECT_TRUE(Widenable);
    EXPECT_TRUE(ProgressShown);

    // Stopped before anything failed.
    std::atomic<bool> Stopped{false};
    const THeldTest HoldFirst(0, [&] { return Stopped.load(); });
    const TTestWindowView View = RunTest([&](TForm2& Window) {
        if (Stopped) return;
        Window.Button2->click();
        Stopped = true;
    });
    ASSERT_TRUE(View.Shown);
    EXPECT_TRUE(View.Summary.startsWith(QStringLiteral("Stopped after 0 of 4 entries"))) << View.Summary.toStdString();
    EXPECT_NE(View.SummaryColour, Teal);
    EXPECT_EQ(View.SummaryColour, Form->palette().color(QPalette::WindowText));
    EXPECT_EQ(View.Caption, QStringLiteral("Test stopped - held.zip"));
    // the row of the entry being tested goes with the stop
    EXPECT_EQ(View.Rows, (std::vector<std::pair<QString, QString>>{{QString(), QString()}}));
}

TEST_F(TestWindow, DoesNothingWithoutAnArchive) {
    QTimer Guard;  // closes a window that should not have been shown
    Guard.setSingleShot(true);
    QObject::connect(&Guard, &QTimer::timeout, [] {
        if (QWidget* Modal = QApplication::activeModalWidget()) Modal->close();
    });
    Guard.start(2000);
    Form->TestZipIntegrity1->trigger();  // no archive open
    WriteFile(QStringLiteral("plain.txt"), "not a zip");
    Open(Path(QStringLiteral("plain.txt")));
    ASSERT_FALSE(Form->Torva1.IsZipFile());
    Form->TestZipIntegrity1->trigger();
    EXPECT_EQ(Form2, nullptr);
    EXPECT_TRUE(Script->MessagesWithCaption(QStringLiteral("Error")).empty());
}

}  // namespace
