// How long the main window's event loop stops during long operations on an archive of
// 1 GiB with 65534 entries: a timer every 10 ms on the window's thread notes the gaps
// between its ticks while a command runs from its menu item, the scripted interaction
// answering its dialogs and the refresh of both views after it included. The window is
// shown (offscreen platform), so its repaints count. Counters: MaxStall_ms, the longest
// gap; Stalls_over_100ms, how many gaps passed 100 ms.
#include "ScriptedInteraction.h"
#include "Unit1.h"
#include "Unit2.h"

#include <benchmark/benchmark.h>

#include "BenchApp.h"
#include "BigArchive.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace {

QTemporaryDir& Scratch() {
    static QTemporaryDir Dir(qEnvironmentVariable("TORVA_BENCH_DIR", QStringLiteral("/tmp")) +
                             QStringLiteral("/torva-responsive-bench-XXXXXX"));
    return Dir;
}

QString Scratch(const QString& Name) { return Scratch().path() + u'/' + Name; }

// The gaps between the ticks of a 10 ms timer on the calling thread.
class TStallMeter {
public:
    TStallMeter() {
        Tick.setInterval(10);
        QObject::connect(&Tick, &QTimer::timeout, [this] { Note(); });
        Clock.start();
        Tick.start();
    }
    void Stop() {
        Note();  // the time since the last tick is a gap too
        Tick.stop();
    }
    qint64 Longest = 0;
    int Over100 = 0;

private:
    void Note() {
        const qint64 Now = Clock.elapsed();
        Longest = std::max(Longest, Now - Last);
        Over100 += Now - Last > 100;
        Last = Now;
    }
    QTimer Tick;
    QElapsedTimer Clock;
    qint64 Last = 0;
};

struct TBench {
    TScriptedInteraction* Script;
    TForm1* Form;  // left to the end of the process, as the application is
};

// A shown window with a fresh copy of the 1 GiB archive open.
TBench& Window() {
    static TBench Bench = [] {
        BenchApp();
        auto Scripted = std::make_unique<TScriptedInteraction>();
        TBench B{Scripted.get(), new TForm1(std::move(Scripted))};
        B.Form->show();
        return B;
    }();
    return Bench;
}

void OpenCopy(TBench& B) {
    const QString Copy = Scratch(QStringLiteral("work.zip"));
    B.Form->CloseZipArchive1->trigger();
    QFile::remove(Copy);
    QFile::copy(bigarchive::BigArchive(Scratch().path()), Copy);
    B.Form->OpenArchive(Copy);
    B.Form->TorvaTreeView1->SelectFolder(QStringLiteral("folder500\\"));
    QApplication::processEvents();
}

// Runs Command once per iteration after Prepare (not timed) and reports the stalls.
template <typename Prepare, typename Command>
void MeasureStalls(benchmark::State& State, Prepare&& Before, Command&& Run) {
    TBench& B = Window();
    qint64 Longest = 0;
    int Over = 0;
    for (auto _ : State) {
        State.PauseTiming();
        Before(B);
        State.ResumeTiming();
        TStallMeter Meter;
        Run(B);
        Meter.Stop();
        Longest = std::max(Longest, Meter.Longest);
        Over += Meter.Over100;
        if (!B.Script->MessagesWithCaption(QStringLiteral("Error")).empty()) {
            State.SkipWithError(B.Script->Messages.back().Text.toStdString().c_str());
            break;
        }
    }
    State.counters["MaxStall_ms"] = double(Longest);
    State.counters["Stalls_over_100ms"] = Over;
}

void BM_StallsAddOne64MiBFile(benchmark::State& State) {
    const QString Big = Scratch(QStringLiteral("random-64mib.bin"));
    if (!QFile::exists(Big)) {
        QFile File(Big);
        File.open(QIODevice::WriteOnly);
        QByteArray Block(1 << 20, '\0');
        uint32_t Seed = 7;
        for (int i = 0; i < 64; ++i) {
            for (char& c : Block) c = char((Seed = Seed * 1103515245u + 12345u) >> 24);
            File.write(Block);
        }
    }
    MeasureStalls(State, OpenCopy, [&](TBench& B) {
        B.Script->FileAnswers.push_back(QStringList{Big});
        B.Form->AddFiletoZip1->trigger();
    });
}
BENCHMARK(BM_StallsAddOne64MiBFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_StallsDeleteOneEntryFromTheMiddle(benchmark::State& State) {
    MeasureStalls(State, OpenCopy, [](TBench& B) {
        B.Form->TorvaListView1->SetSelected(B.Form->TorvaListView1->Count() / 2, true);
        B.Script->MessageAnswers.push_back(QMessageBox::Yes);
        B.Form->DeleteSelectedFilesfrpmZip1->trigger();
    });
}
BENCHMARK(BM_StallsDeleteOneEntryFromTheMiddle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_StallsSaveAs(benchmark::State& State) {
    const QString Target = Scratch(QStringLiteral("saved-as.zip"));
    MeasureStalls(
        State,
        [&](TBench& B) {
            OpenCopy(B);
            QFile::remove(Target);
        },
        [&](TBench& B) {
            B.Script->FileAnswers.push_back(QStringList{Target});
            B.Form->Saveas1->trigger();
        });
    QFile::remove(Target);
}
BENCHMARK(BM_StallsSaveAs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_StallsExtractAll(benchmark::State& State) {
    const QString Target = Scratch(QStringLiteral("extracted"));
    MeasureStalls(
        State,
        [&](TBench& B) {
            OpenCopy(B);
            QDir(Target).removeRecursively();
            QDir().mkpath(Target);
        },
        [&](TBench& B) {
            B.Script->FolderAnswers.push_back(Target);
            B.Form->ExtractAllFiles1->trigger();
        });
    QDir(Target).removeRecursively();
}
BENCHMARK(BM_StallsExtractAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The integrity test of every entry, its window closed once the summary shows.
void BM_StallsTestWindow(benchmark::State& State) {
    MeasureStalls(State, OpenCopy, [](TBench& B) {
        QTimer Poll;
        Poll.setInterval(0);
        QObject::connect(&Poll, &QTimer::timeout, [&] {
            auto* Test = qobject_cast<TForm2*>(QApplication::activeModalWidget());
            if (!Test || Test->Testing() || !Test->StaticText1->isVisible()) return;
            Poll.stop();
            Test->Button1->click();
        });
        Poll.start();
        B.Form->TestZipIntegrity1->trigger();
    });
}
BENCHMARK(BM_StallsTestWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
