// Long operations of the main window run on a worker thread while the window
// keeps repainting: the engine's progress reaches the progress bars through the
// window's own thread, its change notifications are kept and delivered there in
// their order once the work is over, and its errors travel back as the work's
// result. A Cancel button stops the work at its next progress report by failing
// it there.
#include "Unit1.h"

#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Shown when the work lasts longer than this.
constexpr int DialogDelayMs = 300;
constexpr int PollMs = 40;

class TWorkDialog : public QDialog {
public:
    TWorkDialog(QWidget* Owner, const QString& What, bool Cancellable) : QDialog(Owner) {
        setObjectName(QStringLiteral("WorkDialog"));
        setWindowTitle(What);
        setModal(true);
        auto* Layout = new QVBoxLayout(this);
        auto* Text = new QLabel(What + QStringLiteral("..."), this);
        Bar = new QProgressBar(this);
        Bar->setObjectName(QStringLiteral("WorkProgress"));
        Bar->setRange(0, 0);  // moving until the first progress report
        Bar->setAccessibleName(TForm1::tr("Progress"));
        Cancel = new QPushButton(TForm1::tr("Cancel"), this);
        Cancel->setObjectName(QStringLiteral("WorkCancel"));
        Cancel->setEnabled(Cancellable);
        Layout->addWidget(Text);
        Layout->addWidget(Bar);
        Layout->addWidget(Cancel, 0, Qt::AlignRight);
        resize(360, sizeHint().height());
    }
    void reject() override {}  // Esc and the close button do not end the work; Cancel does
    QProgressBar* Bar;
    QPushButton* Cancel;
};

}  // namespace

void TForm1::CancelWork() { FCancelWork = true; }

void TForm1::RunLong(const QString& What, bool Cancellable, const std::function<void()>& Work) {
    // Work started from inside other work runs where it is.
    if (FWorking || QThread::currentThread() != thread()) {
        Work();
        return;
    }
    FWorking = true;
    FCancelWork = false;
    struct TState {
        std::mutex Lock;
        std::vector<int> Changes;
        std::atomic<int32_t> Current{0}, Total{-1};
        std::atomic<bool> Done{false};
        std::exception_ptr Error;
    } State;

    auto SavedChange = std::move(Torva1.OnZipChange);
    auto SavedCompress = std::move(Torva1.OnCompressFile);
    auto SavedDecompress = std::move(Torva1.OnDecompressFile);
    Torva1.OnZipChange = [&State](TTorva&, int Change) {
        std::lock_guard<std::mutex> Guard(State.Lock);
        State.Changes.push_back(Change);
    };
    const auto Progress = [this, &State](TTorva&, int32_t Current, int32_t Total) {
        if (FCancelWork) throw ECancelled();
        State.Total = Total;
        State.Current = Current;
    };
    Torva1.OnCompressFile = Progress;
    Torva1.OnDecompressFile = Progress;

    QPointer<TWorkDialog> Dialog;
    int32_t Shown = -2;
    const auto ShowProgress = [&] {
        const int32_t Total = State.Total, Current = State.Current;
        if (Total < 0 || (Current == Shown && ProgressBar->maximum() == Total)) return;
        Shown = Current;
        if (SavedCompress) SavedCompress(Torva1, Current, Total);
        if (Dialog) {
            Dialog->Bar->setRange(0, std::max(Total, 1));
            Dialog->Bar->setValue(Current);
        }
    };
    QTimer Poll;
    Poll.setInterval(PollMs);
    connect(&Poll, &QTimer::timeout, this, ShowProgress);
    Poll.start();
    QTimer Delay;
    Delay.setSingleShot(true);
    connect(&Delay, &QTimer::timeout, this, [&] {
        Dialog = new TWorkDialog(this, What, Cancellable);
        connect(Dialog->Cancel, &QPushButton::clicked, this, [this, &Dialog] {
            CancelWork();
            Dialog->Cancel->setEnabled(false);
        });
        Dialog->show();
    });
    Delay.start(DialogDelayMs);

    std::thread Worker([&] {
        try {
            Work();
        } catch (...) {
            State.Error = std::current_exception();
        }
        // The refresh after a change fills the views from rows made here, not on the
        // window's thread, where making them for 65535 entries stops the window ~70 ms.
        try {
            std::lock_guard<std::mutex> Guard(State.Lock);
            if (!State.Changes.empty() && Torva1.IsZipFile()) FPreparedRows = MakeViewRows();
        } catch (...) {
            FPreparedRows.reset();  // the refresh makes them itself
        }
        State.Done = true;
        // Wakes the waiting loop below.
        QMetaObject::invokeMethod(
            this, [] {}, Qt::QueuedConnection);
    });
    QEventLoop Loop;
    while (!State.Done) {
        // Until the modal dialog stands between the user and the window, input
        // waits.
        const auto Flags = Dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
        Loop.processEvents(Flags | QEventLoop::WaitForMoreEvents);
    }
    Worker.join();
    Poll.stop();
    Delay.stop();
    ShowProgress();
    delete Dialog;

    Torva1.OnZipChange = std::move(SavedChange);
    Torva1.OnCompressFile = std::move(SavedCompress);
    Torva1.OnDecompressFile = std::move(SavedDecompress);
    FWorking = false;
    // The change notifications of the work, in their order, now on the window's
    // thread.
    for (int Change : State.Changes)
        if (Torva1.OnZipChange) Torva1.OnZipChange(Torva1, Change);
    FPreparedRows.reset();
    if (State.Error) std::rethrow_exception(State.Error);
}
