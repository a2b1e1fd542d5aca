// Adding one 1 KiB file from the main window's add command to an archive of 1 GiB with
// 65535 entries (65534 before the add), the refresh of both views included, under the
// offscreen platform. FastSave patches the archive in place: the counter BytesWritten (what
// the process wrote during the add, from /proc/self/io) stays at the size of the central
// directory, far below the archive's size; the run fails if the archive was rewritten.
// BM_AddOneFileEngineOnly times the engine's part alone.
#include "ScriptedInteraction.h"
#include "Unit1.h"

#include <benchmark/benchmark.h>

#include "BenchApp.h"
#include "BigArchive.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <string>

namespace {

QTemporaryDir& Scratch() {
    static QTemporaryDir Dir(qEnvironmentVariable("TORVA_BENCH_DIR", QStringLiteral("/tmp")) +
                             QStringLiteral("/torva-add-bench-XXXXXX"));
    return Dir;
}

using bigarchive::Entries;

const QString& BigArchive() { return bigarchive::BigArchive(Scratch().path()); }

// Bytes this process has handed to write() so far.
int64_t BytesWrittenSoFar() {
    std::ifstream Io("/proc/self/io");
    std::string Key;
    int64_t Value = 0;
    while (Io >> Key >> Value)
        if (Key == "wchar:") return Value;
    return 0;
}

void BM_AddOneFileFromTheWindow(benchmark::State& State) {
    BenchApp();
    auto Scripted = std::make_unique<TScriptedInteraction>();
    TScriptedInteraction& Script = *Scripted;
    TForm1 Form(std::move(Scripted));
    Form.OpenArchive(BigArchive());
    if (Form.Torva1.Entries().Count() != Entries) {
        State.SkipWithError("the archive did not open");
        return;
    }
    Form.TorvaTreeView1->SelectFolder(QStringLiteral("folder500\\"));
    const QString Small = Scratch().path() + QStringLiteral("/small-1kib.txt");
    {
        QFile File(Small);
        File.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QByteArray Text;
        while (Text.size() < 1024) Text += "a line of text that compresses somewhat, ";
        File.write(Text.left(1024));
    }
    const int64_t ArchiveSize = QFileInfo(BigArchive()).size();
    int64_t Written = 0;
    for (auto _ : State) {
        Script.FileAnswers.push_back(QStringList{Small});
        const int64_t Before = BytesWrittenSoFar();
        Form.AddFiletoZip1->trigger();
        Written = BytesWrittenSoFar() - Before;

        State.PauseTiming();
        if (Form.Torva1.Entries().Count() != Entries + 1 ||
            !Script.MessagesWithCaption(QStringLiteral("Error")).empty()) {
            State.SkipWithError("the file was not added");
            break;
        }
        if (Written > ArchiveSize / 10) {
            State.SkipWithError("the add rewrote the archive");
            break;
        }
        std::vector<int> Last{Entries};
        Form.Torva1.Remove(Last);  // back to 65534 entries for the next round
        State.ResumeTiming();
    }
    State.counters["BytesWritten"] = double(Written);
    State.counters["ArchiveMiB"] = double(ArchiveSize) / (1024.0 * 1024.0);
}
BENCHMARK(BM_AddOneFileFromTheWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same add without the refresh: what the engine's in-place patch costs by itself.
void BM_AddOneFileEngineOnly(benchmark::State& State) {
    TTorva Zip;
    Zip.Open(QFile::encodeName(BigArchive()).toStdString());
    const std::string Small = QFile::encodeName(Scratch().path() + QStringLiteral("/small-1kib.txt")).toStdString();
    for (auto _ : State) {
        Zip.Entries().AddFile(Small);
        State.PauseTiming();
        std::vector<int> Last{Zip.Entries().Count() - 1};
        Zip.Remove(Last);
        State.ResumeTiming();
    }
}
BENCHMARK(BM_AddOneFileEngineOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
