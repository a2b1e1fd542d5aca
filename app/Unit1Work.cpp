// Long operations of the main window run on the window's work runner (WorkRunner.h): the
// engine's progress reaches the progress bars through the window's own thread, its change
// notifications are kept and delivered there in their order once the work is over, and its
// errors travel back as the work's result. Cancel stops the work at its next progress
// report or entry by failing it there.
#include "Unit1.h"

#include "WorkRunner.h"

#include <QProgressBar>
#include <QThread>

#include <mutex>
#include <vector>

void TForm1::CancelWork() { FRunner->Cancel(); }

bool TForm1::Working() const { return FRunner && FRunner->Running(); }

void TForm1::RunLong(const QString& What, bool Cancellable, const std::function<void()>& Work) {
    // Work started from inside other work runs where it is.
    if (Working() || QThread::currentThread() != thread()) {
        Work();
        return;
    }
    std::mutex Lock;
    std::vector<int> Changes;

    auto SavedChange = std::move(Torva1.OnZipChange);
    auto SavedCompress = std::move(Torva1.OnCompressFile);
    auto SavedDecompress = std::move(Torva1.OnDecompressFile);
    struct TRestore {
        TForm1& Form;
        decltype(SavedChange)& Change;
        decltype(SavedCompress)& Compress;
        decltype(SavedDecompress)& Decompress;
        ~TRestore() {
            Form.Torva1.OnZipChange = std::move(Change);
            Form.Torva1.OnCompressFile = std::move(Compress);
            Form.Torva1.OnDecompressFile = std::move(Decompress);
        }
    };
    Torva1.OnZipChange = [&](TTorva&, int Change) {
        std::lock_guard<std::mutex> Guard(Lock);
        Changes.push_back(Change);
    };
    const auto Progress = [this](TTorva&, int32_t Current, int32_t Total) {
        WorkCancelPoint();
        FRunner->SetProgress(Current, Total);
    };
    Torva1.OnCompressFile = Progress;
    Torva1.OnDecompressFile = Progress;

    int32_t Shown = -2;
    TWorkRunner::TOptions Options;
    Options.What = What;
    Options.Cancellable = Cancellable;
    Options.Tick = [&] {
        const int32_t Total = FRunner->Total(), Current = FRunner->Current();
        if (Total < 0 || (Current == Shown && ProgressBar->maximum() == Total)) return;
        Shown = Current;
        if (SavedCompress) SavedCompress(Torva1, Current, Total);
    };
    // The refresh after a change fills the views from rows made on the worker thread, not
    // on the window's thread, where making them for 65535 entries stops the window ~70 ms.
    const auto PrepareRows = [&] {
        try {
            std::lock_guard<std::mutex> Guard(Lock);
            if (!Changes.empty() && Torva1.IsZipFile()) FPreparedRows = MakeViewRows();
        } catch (...) {
            FPreparedRows.reset();  // the refresh makes them itself
        }
    };
    std::exception_ptr Error;
    {
        const TRestore Restore{*this, SavedChange, SavedCompress, SavedDecompress};
        try {
            FRunner->Run(Options, [&] {
                try {
                    Work();
                } catch (...) {
                    PrepareRows();
                    throw;
                }
                PrepareRows();
            });
        } catch (...) {
            Error = std::current_exception();
        }
    }
    // The change notifications of the work, in their order, now on the window's thread.
    try {
        for (size_t I = 0; I < Changes.size(); ++I) {
            FSkipViewFill = I + 1 < Changes.size();
            if (Torva1.OnZipChange) Torva1.OnZipChange(Torva1, Changes[I]);
        }
        FSkipViewFill = false;
    } catch (...) {
        FSkipViewFill = false;
        FPreparedRows.reset();
        if (!Error) throw;
    }
    FPreparedRows.reset();
    if (FCommands.isEmpty()) CloseIfAsked();
    if (Error) std::rethrow_exception(Error);
}

void TForm1::Ask(const std::function<void(QWidget* Over)>& Question) { FRunner->Ask(Question); }

void TForm1::CloseIfAsked() {
    if (FCloseWhenIdle && !Working()) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}
