/*
 * Runs a work function on a std::thread while the window's thread pumps events until the work is
 * done, then raises the work's error there. The worker touches no widgets for progress or
 * cancelling: it writes atomics, which the tick timer carries to the dialog. Questions go the
 * other way, through a pointer guarded by FLock and a queued call, with the worker blocked until
 * the answer. An application-wide event filter drops user input for the length of the run. Dialog,
 * timers and FAsking belong to the window's thread.
 */
#include "WorkRunner.h"

#include "Cancelled.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <thread>
#include <utility>

namespace {

// Set on the worker thread for the length of Work, which is how WorkCancelPoint finds its runner
// without being handed one.
thread_local TWorkRunner* CurrentRunner = nullptr;

class TWorkDialog : public QDialog {
public:
    TWorkDialog(QWidget* Owner, const QString& What, bool Cancellable) : QDialog(Owner) {
        setObjectName(QStringLiteral("WorkDialog"));
        setWindowTitle(What);
        // Not modal: the owner's input is held back by the runner, and closing the owner
        // still reaches it (a modal dialog would swallow the window manager's close).
        setModal(false);
        auto* Layout = new QVBoxLayout(this);
        Text = new QLabel(What + QStringLiteral("..."), this);
        Bar = new QProgressBar(this);
        Bar->setAccessibleName(QCoreApplication::translate("TWorkRunner", "Progress"));
        Bar->setObjectName(QStringLiteral("WorkProgress"));
        Bar->setRange(0, 0);  // moving until the first progress report
        Cancel = new QPushButton(QCoreApplication::translate("TWorkRunner", "Cancel"), this);
        Cancel->setObjectName(QStringLiteral("WorkCancel"));
        Cancel->setEnabled(Cancellable);
        Layout->addWidget(Text);
        Layout->addWidget(Bar);
        Layout->addWidget(Cancel, 0, Qt::AlignRight);
        resize(360, sizeHint().height());
    }
    void reject() override {  // Esc and the close button are Cancel
        // With the button disabled the request is swallowed and the dialog stays until Run deletes
        // it.
        if (Cancel->isEnabled()) Cancel->click();
    }
    QLabel* Text;
    QProgressBar* Bar;
    QPushButton* Cancel;
};

// Close is not listed, so a close event passes the filter even while the work runs.
bool IsInput(QEvent::Type Type) {
    switch (Type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

}  // namespace

TWorkRunner::TWorkRunner(QWidget* Owner) : QObject(Owner), FOwner(Owner) {
    FDelay = new QTimer(this);
    FDelay->setSingleShot(true);
    connect(FDelay, &QTimer::timeout, this, &TWorkRunner::ShowDialog);
}

// The dialog is a child of the owner, which may have deleted it already; the QPointer is null then
// and the delete does nothing.
TWorkRunner::~TWorkRunner() { delete FDialog; }

TWorkRunner* TWorkRunner::OfThisThread() { return CurrentRunner; }

void WorkCancelPoint() {
    if (TWorkRunner* Runner = TWorkRunner::OfThisThread())
        if (Runner->CancelRequested()) throw ECancelled();
}

void TWorkRunner::Cancel() {
    FCancel = true;
    // From the work's thread (a question's Cancel) the dialog follows at the next tick.
    if (QThread::currentThread() == thread()) ShowCancelling();
}

void TWorkRunner::ShowCancelling() {
    // The disabled button also marks a text already changed, and it keeps a dialog that cannot be
    // cancelled from claiming to be cancelling.
    if (!FDialog || !FDialogCancel->isEnabled()) return;
    FDialogCancel->setEnabled(false);
    static_cast<TWorkDialog*>(FDialog.data())->Text->setText(tr("Cancelling..."));
}

// The two stores are not one atomic step, so a tick can pair a new total with an old count;
// ShowProgress clamps the value for that.
void TWorkRunner::SetProgress(int32_t Current, int32_t Total) {
    FTotal = Total;
    FCurrent = Current;
}

void TWorkRunner::Run(const TOptions& Options, const std::function<void()>& Work) {
    // A second worker would overwrite the state of the first, so nested work shares the running
    // one's progress and cancel flag, and its errors go straight to its caller.
    if (FRunning || QThread::currentThread() != thread()) {
        Work();
        return;
    }
    FOptions = Options;
    FCancel = false;
    FCurrent = 0;
    FTotal = -1;
    FRunning = true;
    qApp->installEventFilter(this);

    std::atomic<bool> Done{false};
    std::exception_ptr Error;
    QTimer Tick;
    Tick.setInterval(std::max(1, FOptions.TickMs));
    connect(&Tick, &QTimer::timeout, this, [this] {
        ShowProgress();
        if (FOptions.Tick) FOptions.Tick();
    });
    Tick.start();
    if (!FOptions.What.isEmpty()) FDelay->start(DialogDelayMs);

    std::thread Worker([&] {
        CurrentRunner = this;
        try {
            Work();
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is kept for
            // the window's thread, ECancelled included.
            Error = std::current_exception();
        }
        CurrentRunner = nullptr;
        // Set before the wake-up is posted: a loop woken first would find it false and sleep again
        // until another event.
        Done = true;
        QMetaObject::invokeMethod(
            this, [] {}, Qt::QueuedConnection);  // wakes the loop below
    });
    QEventLoop Loop;
    while (!Done) Loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // After the join Error can be read without a lock, and the locals the worker holds by
    // reference may go.
    Worker.join();

    Tick.stop();
    FDelay->stop();
    qApp->removeEventFilter(this);
    delete FDialog;
    FRunning = false;
    ShowProgress();
    // Runs before the rethrow, so the last tick comes after failed work too, and Running() is
    // already false in it.
    if (FOptions.Tick) FOptions.Tick();
    if (Error) std::rethrow_exception(Error);
}

void TWorkRunner::ShowDialog() {
    if (!FRunning || FAsking > 0 || FDialog || FOptions.What.isEmpty()) return;
    auto* Dialog = new TWorkDialog(FOwner, FOptions.What, FOptions.Cancellable);
    FDialog = Dialog;
    FDialogBar = Dialog->Bar;
    FDialogCancel = Dialog->Cancel;
    connect(Dialog->Cancel, &QPushButton::clicked, this, &TWorkRunner::Cancel);
    ShowProgress();
    Dialog->show();
}

void TWorkRunner::ShowProgress() {
    if (!FDialog) return;
    if (FCancel) ShowCancelling();
    const int32_t Total = FTotal, Current = FCurrent;
    if (Total < 0) return;
    // A range of 0 to 0 would show the moving bar, so a total of 0 becomes 0 to 1. A report of 7
    // out of 5 shows as 5.
    FDialogBar->setRange(0, std::max(Total, 1));
    FDialogBar->setValue(std::min(Current, std::max(Total, 1)));
}

void TWorkRunner::Ask(const std::function<void(QWidget* Over)>& Question) {
    if (!FRunning || QThread::currentThread() == thread()) {
        QWidget* Over = FDialog && FDialog->isVisible() ? static_cast<QWidget*>(FDialog.data()) : FOwner;
        // The dialog's timer waits while the question is open: it would show the dialog
        // over the question from inside the question's own event loop.
        ++FAsking;
        const bool Delayed = FDelay->isActive();
        FDelay->stop();
        // A destructor does this so that a question that throws still restarts the delay, at its
        // full length. With nested questions the inner one finds the timer stopped, and the outer
        // one restarts it when FAsking is back at 0.
        struct TDone {
            TWorkRunner& Runner;
            bool Delayed;
            ~TDone() {
                if (--Runner.FAsking == 0 && Delayed && Runner.FRunning) Runner.FDelay->start(DialogDelayMs);
            }
        } Resume{*this, Delayed};
        Question(Over);
        return;
    }
    std::unique_lock<std::mutex> Lock(FLock);
    // Points at the caller's function without a copy, which holds because the caller stays blocked
    // here until the question is done.
    FQuestion = &Question;
    FQuestionDone = false;
    FQuestionError = nullptr;
    QMetaObject::invokeMethod(this, &TWorkRunner::RunQuestion, Qt::QueuedConnection);
    FAnswered.wait(Lock, [this] { return FQuestionDone; });
    FQuestion = nullptr;
    const std::exception_ptr Error = std::exchange(FQuestionError, nullptr);
    Lock.unlock();
    if (Error) std::rethrow_exception(Error);
}

void TWorkRunner::RunQuestion() {
    const std::function<void(QWidget*)>* Question = nullptr;
    {
        std::lock_guard<std::mutex> Guard(FLock);
        // The lock is released before the question runs, as it may stay open for long. On this
        // thread Ask takes its direct branch and does not wait.
        Question = FQuestion;
    }
    std::exception_ptr Error;
    if (Question) try {
            Ask(*Question);
        } catch (...) {
            // Kept for the worker to raise from its own Ask, instead of unwinding through Qt's
            // event loop.
            Error = std::current_exception();
        }
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FQuestionError = Error;
        FQuestionDone = true;
    }
    FAnswered.notify_all();
}

// Returning true drops the event for the whole application; false lets it go on to its target.
bool TWorkRunner::eventFilter(QObject* Watched, QEvent* Event) {
    if (!FRunning || !IsInput(Event->type())) return false;
    auto* Widget = qobject_cast<QWidget*>(Watched);
    // Shortcuts of actions (the windows' menus) wait for the work; a question's own
    // buttons are widgets and pass below.
    if (!Widget) return Event->type() == QEvent::Shortcut;
    const QWidget* Window = Widget->window();
    if (FDialog && Window == FDialog) return false;
    // Popups, such as an open combo box list, are windows of their own and would not match the
    // modal window below.
    if (Window->windowType() == Qt::Popup) return false;
    // A question, or a modal owner (the test window, whose Stop button ends its work).
    if (const QWidget* Modal = QApplication::activeModalWidget())
        if (Window == Modal->window()) return false;
    return true;
}
