#include "Unit2.h"

#include "ui_Unit2.h"

#include "AccessibleNames.h"
#include "Cancelled.h"
#include "EngineTexts.h"
#include "NameCodec.h"
#include "TestReport.h"
#include "ThemeColours.h"
#include "Torva.h"
#include "WorkRunner.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

TForm2* Form2 = nullptr;
std::function<void(TForm2&, int)> TForm2::BeforeEachEntry;

namespace {

constexpr qint64 RepaintInterval = 50;  // ms

void SetCell(QTableWidget& Grid, int Row, int Column, const QString& Text) {
    if (QTableWidgetItem* Item = Grid.item(Row, Column)) {
        Item->setText(Text);
        return;
    }
    Grid.setItem(Row, Column, new QTableWidgetItem(Text));
}

}  // namespace

TForm2::TForm2(QWidget* Owner) : QDialog(Owner), FUi(std::make_unique<Ui::TForm2>()) {
    FUi->setupUi(this);
    StringGrid1 = FUi->StringGrid1;
    Button1 = FUi->Button1;
    StaticText1 = FUi->StaticText1;

    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(576, 315);
    // Both columns can be widened; the status fills what is left, and the whole reason of
    // a failure is also the cell's tooltip.
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid1->setColumnWidth(0, 480);
    StringGrid1->setColumnWidth(1, 70);
    ProgressBar1 = FUi->ProgressBar1;
    FRunner = new TWorkRunner(this);

    QFont SummaryFont(QStringLiteral("Arial"));
    SummaryFont.setPixelSize(16);
    SummaryFont.setBold(true);
    SummaryFont.setItalic(true);
    StaticText1->setFont(SummaryFont);
    StaticText1->setWordWrap(true);  // a long summary takes two lines in a narrow window
    StaticText1->hide();

    // Left of Close, over the summary's place, which is hidden while the test runs.
    Button2 = new QPushButton(tr("&Stop"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setMinimumSize(Button1->minimumSize());
    FUi->BottomLayout->insertWidget(FUi->BottomLayout->indexOf(Button1), Button2);
    Button2->setAutoDefault(false);
    Button2->hide();

    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    Button1->setFocus();
    NameTestWindow(*this);
}

TForm2::~TForm2() = default;

void TForm2::TestArchive(TTorva& Archive) {
    StringGrid1->clearContents();
    StringGrid1->setRowCount(1);
    SetCell(*StringGrid1, 0, 0, QString());
    SetCell(*StringGrid1, 0, 1, QString());
    Zip = &Archive;
    FActivated = false;

    // The test runs once, as soon as the modal loop has shown the window.
    QTimer::singleShot(0, this, [this] {
        if (FActivated) return;
        FActivated = true;
        try {
            FormActivate();
        } catch (const std::exception& Error) {
            FTesting = false;
            if (OnError)
                OnError(Error);
            else
                QMessageBox::critical(this, QCoreApplication::applicationName(), QString::fromUtf8(Error.what()));
        }
    });
    Button1->setFocus();
    exec();
}

void TForm2::FormActivate() {
    FErrorCount = 0;
    FSkippedCount = 0;
    FDoneCount = 0;
    FTesting = true;
    StaticText1->hide();
    Button2->show();
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    TTorvaEntries& Entries = Zip->Entries();
    const int Total = Entries.Count();
    const QString Archive = QFileInfo(QFile::decodeName(Zip->FileName().c_str())).fileName();

    // The entries are tested on the window's work runner; their results wait in Shared
    // until the runner's next tick, which adds and fills their rows in one go, shows how far
    // the entry being tested is, and moves the main window's progress bar. The window
    // repaints and answers meanwhile.
    struct TResult {
        int Index;
        TEntryCheck Check;
    };
    struct TShared {
        std::mutex Lock;
        std::vector<TResult> Results;
        std::atomic<int> Testing{-1};  // the entry being tested
        std::atomic<bool> Cancelled{false};
    } Shared;
    auto SavedProgress = std::move(Zip->OnDecompressFile);
    Zip->OnDecompressFile = [this, &Shared](TTorva&, int32_t Current, int32_t All) {
        if (FRunner->CancelRequested()) {
            Shared.Cancelled = true;
            throw ECancelled();  // Stop ends a long entry at its next progress report
        }
        FRunner->SetProgress(Current, All);
    };
    struct TRestore {
        TTorva& Zip;
        decltype(SavedProgress)& Saved;
        ~TRestore() { Zip.OnDecompressFile = std::move(Saved); }
    } Restore{*Zip, SavedProgress};
    int32_t ShownProgress = -1;
    const auto ShowPending = [&] {
        std::vector<TResult> Pending;
        {
            std::lock_guard<std::mutex> Guard(Shared.Lock);
            Pending.swap(Shared.Results);
        }
        const int32_t Current = FRunner->Current(), All = FRunner->Total();
        if (SavedProgress && All >= 0 && Current != ShownProgress) {
            ShownProgress = Current;
            SavedProgress(*Zip, Current, All);
        }
        const int Testing = Shared.Testing;
        const bool Busy = FRunner->Running() && Testing >= FDoneCount + static_cast<int>(Pending.size());
        const int Rows = FDoneCount + static_cast<int>(Pending.size()) + (Busy ? 1 : 0);
        if (Pending.empty() && !Busy) return;
        if (StringGrid1->rowCount() != std::max(1, Rows)) StringGrid1->setRowCount(std::max(1, Rows));
        for (const TResult& Result : Pending) {
            QString Status = VerdictText(Result.Check.Verdict);
            if (Result.Check.Verdict != cvPassed)
                Status += QStringLiteral(" (%1)").arg(EngineText(Result.Check.Reason));
            FErrorCount += Result.Check.Verdict == cvFailed ? 1 : 0;
            FSkippedCount += Result.Check.Verdict == cvSkipped ? 1 : 0;
            const QString Name = ShownEntryText(Entries.Items(Result.Index));
            SetCell(*StringGrid1, FDoneCount, 0, Name);
            SetCell(*StringGrid1, FDoneCount, 1, Status);
            StringGrid1->item(FDoneCount, 0)->setToolTip(Name);
            StringGrid1->item(FDoneCount, 1)->setToolTip(Result.Check.Verdict != cvPassed ? Status : QString());
            ++FDoneCount;
        }
        int Percent = 0;
        if (Busy) {
            // A long entry shows how far its test is, in its row and in the bar.
            Percent = All > 0 ? static_cast<int>(int64_t(Current) * 100 / All) : 0;
            SetCell(*StringGrid1, FDoneCount, 0, ShownEntryText(Entries.Items(Testing)));
            SetCell(*StringGrid1, FDoneCount, 1, tr("%1%").arg(Percent));
            StringGrid1->item(FDoneCount, 1)->setToolTip(tr("testing... %1%").arg(Percent));
        }
        ProgressBar1->setRange(0, 100);
        ProgressBar1->setValue(Busy ? Percent : 100);
        const int Last = std::max(0, Rows - 1);
        StringGrid1->setCurrentCell(Last, 0);
        if (StringGrid1->item(Last, 0)) StringGrid1->scrollToItem(StringGrid1->item(Last, 0));
    };

    TWorkRunner::TOptions Options;  // no dialog: the window itself shows the progress
    Options.TickMs = static_cast<int>(RepaintInterval);
    Options.Tick = ShowPending;
    bool Stopped = false;
    try {
        FRunner->Run(Options, [&] {
            for (int i = 0; i < Total; ++i) {
                Shared.Testing = i;
                if (BeforeEachEntry) BeforeEachEntry(*this, i);
                WorkCancelPoint();  // Stop ends the test before the next entry
                FRunner->SetProgress(0, -1);
                // An entry that cannot be read counts as damaged, one that cannot be checked
                // (no password, an unsupported method) as skipped; the test goes on.
                TEntryCheck Check = CheckEntry(Entries.Items(i));
                if (Shared.Cancelled) throw ECancelled();  // stopped inside this entry: not checked
                std::lock_guard<std::mutex> Guard(Shared.Lock);
                Shared.Results.push_back({i, std::move(Check)});
            }
        });
    } catch (const ECancelled&) {
        Stopped = true;
    } catch (...) {
        FinishRun();
        throw;  // an error outside an entry's test ends the test with the rows so far shown
    }
    Shared.Testing = -1;
    ShowPending();
    // The row of an entry whose test was stopped goes (the one empty row stays).
    StringGrid1->setRowCount(std::max(1, FDoneCount));
    if (FDoneCount == 0) {
        SetCell(*StringGrid1, 0, 0, QString());
        SetCell(*StringGrid1, 0, 1, QString());
    }
    FinishRun();

    if (QWidget* Owner = parentWidget())
        if (auto* Progress = Owner->findChild<QProgressBar*>(QStringLiteral("ProgressBar"))) Progress->setValue(0);

    QPalette Colours = StaticText1->palette();
    ops::TTestCounts Counts;
    Counts.Checked = FDoneCount - FSkippedCount;
    Counts.Failed = FErrorCount;
    Counts.Skipped = FSkippedCount;
    Stopped = Stopped || FDoneCount < Total;
    StaticText1->setText(SummaryText(Counts, Total, Stopped));
    StaticText1->setToolTip(StaticText1->text());
    const bool Clean = FErrorCount == 0 && FSkippedCount == 0;
    const QColor Background = palette().color(QPalette::Window);
    Colours.setColor(QPalette::WindowText, Clean ? SuccessColour(Background) : FailureColour(Background));
    // A stopped test is no verdict: its summary is in the window's own text colour.
    if (Stopped && Clean) Colours.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
    StaticText1->setPalette(Colours);
    StaticText1->show();
    setWindowTitle(Stopped ? tr("Test stopped - %1").arg(Archive) : tr("Test finished - %1").arg(Archive));
    // A reason longer than its column is readable without widening it by hand: the names'
    // column gives up room for it, down to a usable width.
    if (FErrorCount + FSkippedCount > 0) {
        int Need = 0;
        const QFontMetrics Metrics(StringGrid1->font());
        for (int Row = 0; Row < StringGrid1->rowCount(); ++Row)
            if (const QTableWidgetItem* Item = StringGrid1->item(Row, 1); Item && !Item->toolTip().isEmpty())
                Need = std::max(Need, Metrics.horizontalAdvance(Item->text()) + 2 * Metrics.averageCharWidth());
        const int Room = StringGrid1->viewport()->width();
        const int Names = StringGrid1->columnWidth(0);
        if (Names + Need > Room) StringGrid1->setColumnWidth(0, std::max(std::min(Names, 160), Room - Need));
    }
}

void TForm2::FinishRun() {
    FTesting = false;
    Button2->hide();
    ProgressBar1->hide();
    Button1->setFocus();
    if (FCloseWhenStopped) done(QDialog::Rejected);
}

QString TForm2::VerdictText(TCheckVerdict Verdict) {
    switch (Verdict) {
        case cvPassed:
            return tr("OK");
        case cvSkipped:
            return tr("SKIPPED");
        default:
            return tr("ERROR");
    }
}

QString TForm2::SummaryText(const ops::TTestCounts& Counts, int Total, bool Stopped) {
    const QString Numbers =
        tr("(%1 checked, %2 failed, %3 skipped).").arg(Counts.Checked).arg(Counts.Failed).arg(Counts.Skipped);
    const bool Clean = Counts.Failed == 0 && Counts.Skipped == 0;
    if (!Stopped) {
        if (Clean) return tr("No errors detected on this zip file.");
        if (Counts.Failed > 0)
            return tr("%n errors detected on this zip file", nullptr, Counts.Failed) + u' ' + Numbers;
        return tr("Not every entry could be checked") + u' ' + Numbers;
    }
    const QString Start = tr("Stopped after %1 of %2 entries:").arg(Counts.Checked + Counts.Skipped).arg(Total) + u' ';
    if (Clean) return Start + tr("no errors detected.");
    if (Counts.Failed > 0) return Start + tr("%n errors detected", nullptr, Counts.Failed) + u' ' + Numbers;
    return Start + tr("not every entry could be checked") + u' ' + Numbers;
}

void TForm2::Button1Click() {
    if (FTesting) return;  // Close does not end the test (Stop does); the window stays open with its summary
    StaticText1->hide();
    done(QDialog::Accepted);
}

void TForm2::Button2Click() { FRunner->Cancel(); }

void TForm2::reject() { Button1Click(); }

void TForm2::done(int Result) {
    if (FTesting) return;
    QDialog::done(Result);
}

void TForm2::closeEvent(QCloseEvent* Event) {
    if (FTesting) {
        // Closing the window (its title bar, the window manager) stops the test and closes
        // it once the entry being tested is over; the Close button waits for the end.
        Event->ignore();
        FCloseWhenStopped = true;
        FRunner->Cancel();
        return;
    }
    QDialog::closeEvent(Event);
}
