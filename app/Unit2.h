// TForm2: the integrity test window. Tests every entry of an archive against its stored
// CRC-32 and shows the outcome entry by entry, with a one-line summary under the grid.
#pragma once

#include "TestReport.h"

#include <QDialog>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TTorva;
class TWorkRunner;

namespace Ui {
class TForm2;
}

class TForm2 : public QDialog {
    Q_OBJECT

public:
    // Owner is the main window; its progress bar (objectName "ProgressBar") is reset when
    // the test ends.
    explicit TForm2(QWidget* Owner);
    ~TForm2() override;

    // Prepares the grid, remembers Zip, shows the window modally and runs the test right
    // after it is shown; returns when the window is closed.
    void TestArchive(TTorva& Zip);

    // The test itself, on the window's work runner while the window keeps repainting: one
    // row per entry; results appear in batches, the grid updated at most every
    // RepaintInterval ms, the entry being tested with how far it is. Stop (Button2, shown
    // while the test runs) ends it within the entry being tested, which is then not counted.
    void FormActivate();
    void Button1Click();
    void Button2Click();

    // True while FormActivate runs; Close and Esc have no lasting effect then.
    bool Testing() const { return FTesting; }
    int ErrorCount() const { return FErrorCount; }
    int SkippedCount() const { return FSkippedCount; }
    // Entries gone through so far (passed, failed or skipped).
    int DoneCount() const { return FDoneCount; }

    QTableWidget* StringGrid1;
    QPushButton* Button1;
    QPushButton* Button2;  // "Stop"
    QLabel* StaticText1;
    QProgressBar* ProgressBar1;  // the entry being tested, shown while the test runs
    TTorva* Zip = nullptr;

    // Shows an error that ended the test outside an entry (the main window routes it to
    // its error box); a plain message box when unset.
    std::function<void(const std::exception&)> OnError;

    // The label of a verdict and the summary line of a test of Total entries, finished or
    // Stopped after the entries Counts holds, in the window's language; in English the texts
    // of ops::VerdictLabel, ops::TestSummary and ops::StoppedTestSummary.
    static QString VerdictText(TCheckVerdict Verdict);
    static QString SummaryText(const ops::TTestCounts& Counts, int Total, bool Stopped);

    // Called on the testing thread before each entry (Index in archive order); tests use it
    // to hold the test at a known place.
    static std::function<void(TForm2&, int Index)> BeforeEachEntry;

protected:
    void reject() override;
    void done(int Result) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    std::unique_ptr<Ui::TForm2> FUi;
    bool FTesting = false;
    bool FActivated = false;
    TWorkRunner* FRunner = nullptr;
    bool FCloseWhenStopped = false;  // the window was closed while the test ran
    void FinishRun();                // the window after the test, however it ended
    int FErrorCount = 0;
    int FSkippedCount = 0;  // entries that could not be checked
    int FDoneCount = 0;
};

extern TForm2* Form2;
