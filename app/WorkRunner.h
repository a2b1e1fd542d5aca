// TWorkRunner: the one way a window runs long work. The work runs on a worker thread while
// the window's thread waits in an event loop, so the windows repaint; the owner's input is
// held back meanwhile (the long-work dialog, the questions and a modal owner still take
// theirs), and closing a window reaches it, so it can ask whether to stop the work.
//
// Questions asked during the work (overwrite, password, stop and close) go through Ask: they
// run on the window's thread while the work waits, and the long-work dialog never appears
// over a question or takes its input; a dialog already shown stays below the question.
// Cancel (the dialog's button, Stop, a question's Cancel) ends the work at its next cancel
// point: every progress report and every entry.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

class QDialog;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

class TWorkRunner : public QObject {
    Q_OBJECT

public:
    // The long-work dialog shows when the work lasts longer than this.
    static constexpr int DialogDelayMs = 300;

    struct TOptions {
        QString What;             // the dialog's title ("Extracting"); "" shows no dialog
        bool Cancellable = true;  // the dialog has a working Cancel button
        // Called on the window's thread every TickMs while the work runs, and once at its end.
        std::function<void()> Tick;
        int TickMs = 40;
    };

    explicit TWorkRunner(QWidget* Owner);
    ~TWorkRunner() override;

    // Runs Work on a worker thread and returns once it has ended; an error of the work is
    // raised here. Called while work runs (from the work itself, or on its thread), Work
    // runs in place.
    void Run(const TOptions& Options, const std::function<void()>& Work);
    bool Running() const { return FRunning; }

    // Asks the work to end at its next cancel point, where it fails with ECancelled. Any
    // thread.
    void Cancel();
    bool CancelRequested() const { return FCancel; }

    // Runs Question on the window's thread with the widget a question is shown over (the
    // long-work dialog when it shows, else the owner). From the worker thread the work
    // waits for it; an error it raises is raised in the work.
    void Ask(const std::function<void(QWidget* Over)>& Question);

    // The progress of the work, from any thread; the dialog shows it at the next tick.
    void SetProgress(int32_t Current, int32_t Total);
    int32_t Current() const { return FCurrent; }
    int32_t Total() const { return FTotal; }

    // The runner of the work running on the calling thread, nullptr on any other thread.
    static TWorkRunner* OfThisThread();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ShowDialog();
    void ShowProgress();
    void ShowCancelling();
    void RunQuestion();

    QWidget* FOwner;
    TOptions FOptions;
    std::atomic<bool> FRunning{false};
    std::atomic<bool> FCancel{false};
    std::atomic<int32_t> FCurrent{0}, FTotal{-1};
    QPointer<QDialog> FDialog;
    QProgressBar* FDialogBar = nullptr;
    QPushButton* FDialogCancel = nullptr;
    QTimer* FDelay = nullptr;
    int FAsking = 0;  // questions open now

    // A question from the worker thread, waiting for the window's thread.
    std::mutex FLock;
    std::condition_variable FAnswered;
    const std::function<void(QWidget*)>* FQuestion = nullptr;
    bool FQuestionDone = false;
    std::exception_ptr FQuestionError;
};

// Ends the work of the calling thread with ECancelled when it was cancelled; nothing on a
// thread that runs no work. Long loops call it once per entry.
void WorkCancelPoint();
