#include "Unit2.h"

#include "ui_Unit2.h"

#include "AccessibleNames.h"
#include "Cancelled.h"
#include "EngineTexts.h"
#include "NameCodec.h"
#include "TestReport.h"
#include "ThemeColours.h"
#include "Torva.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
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
    setFixedSize(size());
    StringGrid1->setColumnWidth(0, 480);
    StringGrid1->setColumnWidth(1, 70);

    QFont SummaryFont(QStringLiteral("Arial"));
    SummaryFont.setPixelSize(16);
    SummaryFont.setBold(true);
    SummaryFont.setItalic(true);
    StaticText1->setFont(SummaryFont);
    StaticText1->hide();

    // Left of Close, over the summary's place, which is hidden while the test runs.
    Button2 = new QPushButton(tr("&Stop"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(Button1->x() - 81, Button1->y(), Button1->width(), Button1->height());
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
    FStopRequested = false;
    FTesting = true;
    StaticText1->hide();
    Button2->show();
    TTorvaEntries& Entries = Zip->Entries();
    const int Total = Entries.Count();

    // The entries are tested on a worker thread; their results wait in Shared until the
    // window's next tick, which adds and fills their rows in one go and moves the main
    // window's progress bar. The window repaints and answers meanwhile.
    struct TResult {
        int Index;
        TEntryCheck Check;
    };
    struct TShared {
        std::mutex Lock;
        std::vector<TResult> Results;
        std::atomic<int32_t> Current{0}, Total{-1};
        std::atomic<bool> Done{false}, Cancelled{false};
        std::exception_ptr Error;
    } Shared;
    auto SavedProgress = std::move(Zip->OnDecompressFile);
    Zip->OnDecompressFile = [this, &Shared](TTorva&, int32_t Current, int32_t All) {
        if (FStopRequested) {
            Shared.Cancelled = true;
            throw ECancelled();  // Stop ends a long entry at its next progress report
        }
        Shared.Total = All;
        Shared.Current = Current;
    };
    int32_t ShownProgress = -1;
    const auto ShowPending = [&] {
        std::vector<TResult> Pending;
        {
            std::lock_guard<std::mutex> Guard(Shared.Lock);
            Pending.swap(Shared.Results);
        }
        if (SavedProgress && Shared.Total >= 0 && Shared.Current != ShownProgress) {
            ShownProgress = Shared.Current;
            SavedProgress(*Zip, Shared.Current, Shared.Total);
        }
        if (Pending.empty()) return;
        StringGrid1->setRowCount(std::max(1, FDoneCount + static_cast<int>(Pending.size())));
        for (const TResult& Result : Pending) {
            QString Status = VerdictText(Result.Check.Verdict);
            if (Result.Check.Verdict != cvPassed)
                Status += QStringLiteral(" (%1)").arg(EngineText(Result.Check.Reason));
            FErrorCount += Result.Check.Verdict == cvFailed ? 1 : 0;
            FSkippedCount += Result.Check.Verdict == cvSkipped ? 1 : 0;
            SetCell(*StringGrid1, FDoneCount, 0, ShownEntryText(Entries.Items(Result.Index)));
            SetCell(*StringGrid1, FDoneCount, 1, Status);
            ++FDoneCount;
        }
        StringGrid1->setCurrentCell(FDoneCount - 1, 0);
        StringGrid1->scrollToItem(StringGrid1->item(FDoneCount - 1, 0));
    };

    std::thread Worker([&] {
        try {
            for (int i = 0; i < Total && !FStopRequested; ++i) {
                if (BeforeEachEntry) BeforeEachEntry(*this, i);
                if (FStopRequested) break;
                // An entry that cannot be read counts as damaged, one that cannot be checked
                // (no password, an unsupported method) as skipped; the test goes on.
                TEntryCheck Check = CheckEntry(Entries.Items(i));
                if (Shared.Cancelled) break;  // stopped inside this entry: it was not checked
                std::lock_guard<std::mutex> Guard(Shared.Lock);
                Shared.Results.push_back({i, std::move(Check)});
            }
        } catch (...) {
            Shared.Error = std::current_exception();
        }
        Shared.Done = true;
        QMetaObject::invokeMethod(
            this, [] {}, Qt::QueuedConnection);  // wakes the loop below
    });
    QTimer Tick;
    Tick.setInterval(static_cast<int>(RepaintInterval));
    connect(&Tick, &QTimer::timeout, this, ShowPending);
    Tick.start();
    QEventLoop Loop;
    while (!Shared.Done) Loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    Worker.join();
    Tick.stop();
    ShowPending();
    Zip->OnDecompressFile = std::move(SavedProgress);
    FTesting = false;
    Button2->hide();
    Button1->setFocus();
    // An error outside an entry's test ends the test with the rows so far shown.
    if (Shared.Error) std::rethrow_exception(Shared.Error);

    if (QWidget* Owner = parentWidget())
        if (auto* Progress = Owner->findChild<QProgressBar*>(QStringLiteral("ProgressBar"))) Progress->setValue(0);

    QPalette Colours = StaticText1->palette();
    ops::TTestCounts Counts;
    Counts.Checked = FDoneCount - FSkippedCount;
    Counts.Failed = FErrorCount;
    Counts.Skipped = FSkippedCount;
    const bool Stopped = FDoneCount < Total;
    StaticText1->setText(SummaryText(Counts, Total, Stopped));
    const bool Clean = FErrorCount == 0 && FSkippedCount == 0;
    const QColor Background = palette().color(QPalette::Window);
    Colours.setColor(QPalette::WindowText, Clean ? SuccessColour(Background) : FailureColour(Background));
    StaticText1->setPalette(Colours);
    StaticText1->show();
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

void TForm2::Button2Click() { FStopRequested = true; }

void TForm2::reject() { Button1Click(); }

void TForm2::done(int Result) {
    if (FTesting) return;
    QDialog::done(Result);
}

void TForm2::closeEvent(QCloseEvent* Event) {
    if (FTesting) {
        Event->ignore();
        return;
    }
    QDialog::closeEvent(Event);
}
