// Open of an archive with 65535 entries in 1000 folders through Torva1ZipChange to the
// filled views, the same for 1,000,000 entries (in 1000 folders, or each in a folder of its
// own; one iteration each, run alone for its peak memory), the refresh after a single change, a switch of the list's
// view style, and the test window's run over 20,000 entries, under the offscreen platform. Peak memory of the process
// is reported as the counter PeakRSS_MB.
#include "ScriptedInteraction.h"
#include "Unit1.h"
#include "Unit2.h"
#include "ZipBuilder.h"

#include <benchmark/benchmark.h>

#include "BenchApp.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <fstream>
#include <string>

namespace {

QTemporaryDir& Scratch() {
    static QTemporaryDir Dir;
    return Dir;
}

// The archive of Entries as Name in the scratch folder.
QString WriteArchive(const std::vector<zipbuilder::Entry>& Entries, const QString& Name) {
    const zipbuilder::Archive A = zipbuilder::Build(Entries);
    const QString File = Scratch().path() + u'/' + Name;
    QFile Out(File);
    Out.open(QIODevice::WriteOnly);
    Out.write(A.bytes.data(), qint64(A.bytes.size()));
    return File;
}

// 65535 stored entries, 65 or 66 in each of 1000 folders.
const QString& BigArchive() {
    static const QString Path = [] {
        std::vector<zipbuilder::Entry> Entries;
        Entries.reserve(65535);
        char Name[64];
        for (int i = 0; i < 65535; ++i) {
            std::snprintf(Name, sizeof Name, "folder%03d/file%05d.txt", i % 1000, i);
            zipbuilder::Entry e{Name, "x"};
            e.dosDateTime = 0x5A6B1234u + uint32_t(i % 7);
            Entries.push_back(std::move(e));
        }
        return WriteArchive(Entries, QStringLiteral("big.zip"));
    }();
    return Path;
}

// 65535 stored entries at the top: one folder of the list shows them all.
const QString& FlatArchive() {
    static const QString Path = [] {
        std::vector<zipbuilder::Entry> Entries;
        Entries.reserve(65535);
        char Name[64];
        for (int i = 0; i < 65535; ++i) {
            std::snprintf(Name, sizeof Name, "file%05d.txt", i);
            Entries.push_back(zipbuilder::Entry{Name, "x"});
        }
        return WriteArchive(Entries, QStringLiteral("flat.zip"));
    }();
    return Path;
}

void Put16(std::string& s, uint16_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}
void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// 1,000,000 empty stored entries, "folder%03d/file%07d.txt" in 1000 folders (PerEntry
// false) or "folder%07d/file%07d.txt" each in a folder of its own, with Zip64 end records,
// written straight to disk (the test builder keeps whole archives in memory).
QString MillionArchive(bool PerEntry) {
    constexpr uint32_t Count = 1000000;
    const QString File =
        Scratch().path() + (PerEntry ? QStringLiteral("/million-folders.zip") : QStringLiteral("/million.zip"));
    if (QFile::exists(File)) return File;
    std::ofstream Out(QFile::encodeName(File).toStdString(), std::ios::binary | std::ios::trunc);
    std::string Local, Directory;
    Directory.reserve(size_t(Count) * 80);
    uint64_t Offset = 0;
    char Name[64];
    for (uint32_t i = 0; i < Count; ++i) {
        const int Length = PerEntry ? std::snprintf(Name, sizeof Name, "folder%07u/file%07u.txt", i, i)
                                    : std::snprintf(Name, sizeof Name, "folder%03u/file%07u.txt", i % 1000, i);
        const uint32_t Time = 0x5A6B1234u + (i % 7);
        Local.clear();
        Put32(Local, 0x04034b50);
        Put16(Local, 20), Put16(Local, 0), Put16(Local, 0);
        Put32(Local, Time), Put32(Local, 0), Put32(Local, 0), Put32(Local, 0);
        Put16(Local, uint16_t(Length)), Put16(Local, 0);
        Local.append(Name, size_t(Length));
        Out.write(Local.data(), std::streamsize(Local.size()));
        Put32(Directory, 0x02014b50);
        Put16(Directory, 20), Put16(Directory, 20), Put16(Directory, 0), Put16(Directory, 0);
        Put32(Directory, Time), Put32(Directory, 0), Put32(Directory, 0), Put32(Directory, 0);
        Put16(Directory, uint16_t(Length)), Put16(Directory, 0), Put16(Directory, 0), Put16(Directory, 0),
            Put16(Directory, 0);
        Put32(Directory, 0x20), Put32(Directory, uint32_t(Offset));
        Directory.append(Name, size_t(Length));
        Offset += Local.size();
    }
    Out.write(Directory.data(), std::streamsize(Directory.size()));
    std::string End;
    Put32(End, 0x06064b50);  // Zip64 end record: the entry count exceeds 65535
    Put32(End, 44), Put32(End, 0);
    Put16(End, 45), Put16(End, 45), Put32(End, 0), Put32(End, 0);
    Put32(End, Count), Put32(End, 0), Put32(End, Count), Put32(End, 0);
    Put32(End, uint32_t(Directory.size())), Put32(End, 0), Put32(End, uint32_t(Offset)), Put32(End, 0);
    const uint64_t Zip64End = Offset + Directory.size();
    Put32(End, 0x07064b50);
    Put32(End, 0), Put32(End, uint32_t(Zip64End)), Put32(End, uint32_t(Zip64End >> 32)), Put32(End, 1);
    Put32(End, 0x06054b50);
    Put16(End, 0), Put16(End, 0), Put16(End, 0xFFFF), Put16(End, 0xFFFF);
    Put32(End, uint32_t(Directory.size())), Put32(End, uint32_t(Offset)), Put16(End, 0);
    Out.write(End.data(), std::streamsize(End.size()));
    return File;
}

double PeakRssMb() {
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return double(Usage.ru_maxrss) / 1024.0;
}

TForm1& Window() {
    BenchApp();
    static TForm1* Form = new TForm1(std::make_unique<TScriptedInteraction>());
    return *Form;
}

void BM_OpenToFilledViews(benchmark::State& State) {
    TForm1& Form = Window();
    const QString Path = BigArchive();
    for (auto _ : State) {
        Form.OpenArchive(Path);
        benchmark::DoNotOptimize(Form.TorvaListView1->Count());
    }
    if (Form.Torva1.Entries().Count() != 65535) State.SkipWithError("the archive did not open");
    State.counters["PeakRSS_MB"] = PeakRssMb();
}
BENCHMARK(BM_OpenToFilledViews)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Start to filled views on 1,000,000 entries: in 1000 folders (Arg 0) or each in a folder of
// its own (Arg 1). The archive is written before the timing; one open per process run, so
// that PeakRSS_MB is this open's (run with --benchmark_filter for one Arg at a time).
void BM_OpenMillionToFilledViews(benchmark::State& State) {
    const QString Path = MillionArchive(State.range(0) == 1);
    TForm1& Form = Window();
    for (auto _ : State) {
        Form.OpenArchive(Path);
        benchmark::DoNotOptimize(Form.TorvaListView1->Count());
    }
    if (Form.Torva1.Entries().Count() != 1000000) State.SkipWithError("the archive did not open");
    State.counters["Items"] = Form.TorvaListView1->Count();
    State.counters["PeakRSS_MB"] = PeakRssMb();
}
BENCHMARK(BM_OpenMillionToFilledViews)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The refresh alone, as every change notification runs it, with the list in a folder.
void BM_RefreshAfterChange(benchmark::State& State) {
    TForm1& Form = Window();
    Form.OpenArchive(BigArchive());
    Form.TorvaTreeView1->SelectFolder(QStringLiteral("folder500\\"));
    for (auto _ : State) {
        Form.Torva1ZipChange(Form.Torva1, zcAdded);
        benchmark::DoNotOptimize(Form.TorvaListView1->Count());
    }
    State.counters["PeakRSS_MB"] = PeakRssMb();
}
BENCHMARK(BM_RefreshAfterChange)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// A switch to the next view style from the list's menu, laid out and painted, with the list
// showing the top of the 65535-entry archive: 1000 folders (Arg 0), or the 65535 files of
// an archive without folders (Arg 1).
void BM_SwitchViewStyle(benchmark::State& State) {
    TForm1& Form = Window();
    Form.show();
    Form.OpenArchive(State.range(0) == 0 ? BigArchive() : FlatArchive());
    QAction* const Styles[] = {Form.LargeIcons1, Form.SmallIcons1, Form.List1, Form.Report1};
    int Next = 0;
    for (auto _ : State) {
        Styles[Next++ % 4]->trigger();
        QApplication::processEvents();
        Form.TorvaListView1->ActiveView()->viewport()->repaint();
    }
    Form.Report1->trigger();
    State.counters["Items"] = Form.TorvaListView1->Count();
    Form.hide();
}
BENCHMARK(BM_SwitchViewStyle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// A real single change: one entry removed from the archive (compacted in place) and the
// refresh its notification triggers.
void BM_RemoveOneEntryAndRefresh(benchmark::State& State) {
    TForm1& Form = Window();
    const QString Copy = Scratch().path() + QStringLiteral("/big-remove.zip");
    QFile::remove(Copy);
    QFile::copy(BigArchive(), Copy);
    Form.OpenArchive(Copy);
    for (auto _ : State) {
        std::vector<int> One{Form.Torva1.Entries().Count() / 2};
        Form.Torva1.Remove(One);
    }
    State.counters["PeakRSS_MB"] = PeakRssMb();
}
BENCHMARK(BM_RemoveOneEntryAndRefresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The window's integrity test of 20,000 small stored entries, from the command to the
// summary (the window is closed as soon as the summary shows).
void BM_TestWindowTwentyThousandEntries(benchmark::State& State) {
    TForm1& Form = Window();
    static const QString Path = [] {
        std::vector<zipbuilder::Entry> Entries;
        char Name[64];
        for (int i = 0; i < 20000; ++i) {
            std::snprintf(Name, sizeof Name, "folder%02d/file%05d.txt", i % 100, i);
            Entries.push_back({Name, "some text"});
        }
        return WriteArchive(Entries, QStringLiteral("test20000.zip"));
    }();
    Form.OpenArchive(Path);
    int Rows = 0;
    for (auto _ : State) {
        QTimer Poll;
        Poll.setInterval(0);
        QObject::connect(&Poll, &QTimer::timeout, [&] {
            auto* Test = qobject_cast<TForm2*>(QApplication::activeModalWidget());
            if (!Test || Test->Testing() || !Test->StaticText1->isVisible()) return;
            Rows = Test->StringGrid1->rowCount();
            Poll.stop();
            Test->Button1->click();
        });
        Poll.start();
        Form.TestZipIntegrity1Click();
    }
    if (Rows != 20000) State.SkipWithError("the test did not show every entry");
    State.counters["PeakRSS_MB"] = PeakRssMb();
}
BENCHMARK(BM_TestWindowTwentyThousandEntries)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
