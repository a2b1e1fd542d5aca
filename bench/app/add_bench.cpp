// Adding one 1 KiB file from the main window's add command to an archive of 1 GiB with
// 65535 entries (65534 before the add), the refresh of both views included, under the
// offscreen platform. FastSave patches the archive in place: the counter BytesWritten (what
// the process wrote during the add, from /proc/self/io) stays at the size of the central
// directory, far below the archive's size; the run fails if the archive was rewritten.
// BM_AddOneFileEngineOnly times the engine's part alone.
#include "ScriptedInteraction.h"
#include "Unit1.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "BenchApp.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

QTemporaryDir& Scratch() {
    static QTemporaryDir Dir(qEnvironmentVariable("TORVA_BENCH_DIR", QStringLiteral("/tmp")) +
                             QStringLiteral("/torva-add-bench-XXXXXX"));
    return Dir;
}

void Put16(std::string& s, uint16_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}
void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

constexpr int Entries = 65534;
constexpr uint32_t EntrySize = 16384;

// 65534 stored entries of 16 KiB in 1000 folders, written straight to disk: 1 GiB.
const QString& BigArchive() {
    static const QString Path = [] {
        const QString File = Scratch().path() + QStringLiteral("/big-1gib.zip");
        std::ofstream Out(QFile::encodeName(File).toStdString(), std::ios::binary | std::ios::trunc);
        std::string Data(EntrySize, '\0');
        uint32_t Seed = 12345;
        for (char& c : Data) c = char((Seed = Seed * 1103515245u + 12345u) >> 24);
        const uint32_t Crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(Data.data()), EntrySize));
        std::string Directory;
        uint64_t Offset = 0;
        char Name[64];
        for (int i = 0; i < Entries; ++i) {
            const int Length = std::snprintf(Name, sizeof Name, "folder%03d/file%05d.bin", i % 1000, i);
            std::string Local;
            Put32(Local, 0x04034b50);
            Put16(Local, 20), Put16(Local, 0), Put16(Local, 0);
            Put32(Local, 0x5A6B1234u);
            Put32(Local, Crc), Put32(Local, EntrySize), Put32(Local, EntrySize);
            Put16(Local, uint16_t(Length)), Put16(Local, 0);
            Local.append(Name, size_t(Length));
            Out.write(Local.data(), std::streamsize(Local.size()));
            Out.write(Data.data(), EntrySize);
            Put32(Directory, 0x02014b50);
            Put16(Directory, 20), Put16(Directory, 20), Put16(Directory, 0), Put16(Directory, 0);
            Put32(Directory, 0x5A6B1234u);
            Put32(Directory, Crc), Put32(Directory, EntrySize), Put32(Directory, EntrySize);
            Put16(Directory, uint16_t(Length)), Put16(Directory, 0), Put16(Directory, 0), Put16(Directory, 0),
                Put16(Directory, 0);
            Put32(Directory, 0x20), Put32(Directory, uint32_t(Offset));
            Directory.append(Name, size_t(Length));
            Offset += Local.size() + EntrySize;
        }
        Out.write(Directory.data(), std::streamsize(Directory.size()));
        std::string End;
        Put32(End, 0x06054b50);
        Put16(End, 0), Put16(End, 0), Put16(End, Entries), Put16(End, Entries);
        Put32(End, uint32_t(Directory.size())), Put32(End, uint32_t(Offset)), Put16(End, 0);
        Out.write(End.data(), std::streamsize(End.size()));
        return File;
    }();
    return Path;
}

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
        if (Form.Torva1.Entries().Count() != Entries + 1 || !Script.MessagesWithCaption(QStringLiteral("Error")).empty()) {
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
