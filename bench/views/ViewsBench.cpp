// The folder tree and the file list on 65535 entries: BuildTree over many folders and over one
// flat folder, LoadRows with icons and sorting, a wildcard change and a header click on the
// size column. Peak memory of the process is reported as the counter PeakRSS_MB.
#include "TorvaHeaderView.h"
#include "TorvaListView.h"
#include "TorvaTreeView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeView>

#include <sys/resource.h>

namespace {

constexpr int Entries = 65535;

QApplication& App() {
    static int Argc = 1;
    static char Name[] = "torva_views_bench";
    static char* Argv[] = {Name, nullptr};
    static QApplication* Instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(Argc, Argv);
    }();
    return *Instance;
}

double PeakRssMb() {
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return Usage.ru_maxrss / 1024.0;
}

const char* const Extensions[] = {".txt", ".png", ".cpp", ".h", ".zip", ".pdf", ".html", ".json"};

// Names spread over Folders folders (two levels deep), or all in one folder when Folders is 1.
TTreeInputList TreeNames(int Folders) {
    TTreeInputList Names;
    Names.reserve(Entries);
    for (int I = 0; I < Entries; ++I) {
        const int F = I % Folders;
        const QString Folder = Folders == 1 ? QString("flat\\") : QString("dir%1\\sub%2\\").arg(F / 100).arg(F % 100);
        Names.push_back({Folder + QString("file%1%2").arg(I).arg(Extensions[I % 8]), I});
    }
    return Names;
}

// View rows of Entries files in one folder, with sizes, CRCs and comments.
QStringList ListRows() {
    QStringList Rows;
    Rows.reserve(Entries);
    for (int I = 0; I < Entries; ++I) {
        const QString Name = QString("File_%1%2").arg((I * 7919) % Entries).arg(Extensions[I % 8]);
        const quint32 Crc = quint32(I) * 2654435761u;
        const QStringList Fields{Name,
                                 "docs\\",
                                 "02.01.2024 10:00:00",
                                 QString::number((I * 37) % 100000),
                                 QString::number((I * 17) % 50000),
                                 QString::number(I % 100),
                                 "",
                                 QString("%1").arg(Crc, 8, 16, QChar('0')).toUpper(),
                                 "",
                                 "32"};
        Rows << "docs\\=" + Fields.join('\t');
    }
    return Rows;
}

void BM_BuildTreeTenThousandFolders(benchmark::State& State) {
    App();
    const TTreeInputList Names = TreeNames(10000);
    TTorvaTreeView Tree;
    for (auto _ : State) Tree.BuildTree(Names);
    State.counters["PeakRSS_MB"] = PeakRssMb();
}
BENCHMARK(BM_BuildTreeTenThousandFolders)->Unit(benchmark::kMillisecond);

void BM_BuildTreeFlatFolderWithFiles(benchmark::State& State) {
    App();
    const TTreeInputList Names = TreeNames(1);
    TTorvaTreeView Tree;
    Tree.SetShowFiles(true);  // 65535 siblings under one folder
    for (auto _ : State) Tree.BuildTree(Names);
    State.counters["PeakRSS_MB"] = PeakRssMb();
}
BENCHMARK(BM_BuildTreeFlatFolderWithFiles)->Unit(benchmark::kMillisecond);

void BM_BuildTreeFlatSubFolders(benchmark::State& State) {
    App();
    TTreeInputList Names;  // 65535 sub-folders of one folder: the lookup must not be linear
    for (int I = 0; I < Entries; ++I) Names.push_back({QString("top\\folder%1\\a.txt").arg(I), I});
    TTorvaTreeView Tree;
    for (auto _ : State) Tree.BuildTree(Names);
    State.counters["PeakRSS_MB"] = PeakRssMb();
}
BENCHMARK(BM_BuildTreeFlatSubFolders)->Unit(benchmark::kMillisecond);

struct TListFixture {
    TImageList Images;
    TTorvaListView List;
    TListFixture() {
        List.SetLargeImages(&Images);
        List.SetSmallImages(&Images);
        List.Loaded();
        List.SetViewStyle(TTorvaListView::vsReport);
        List.SetShowFolders(true);
        List.SetFilterFolder("docs\\");
        List.SetFiltered(true);
        List.resize(1200, 800);
        List.show();
    }
};

void BM_LoadRowsOneFolder(benchmark::State& State) {
    App();
    const QStringList Rows = ListRows();
    TListFixture F;
    for (auto _ : State) {
        F.List.LoadRows(Rows);
        QApplication::processEvents();  // the views lay out and paint what is shown
    }
    State.counters["Items"] = F.List.Count();
    State.counters["PeakRSS_MB"] = PeakRssMb();
}
BENCHMARK(BM_LoadRowsOneFolder)->Unit(benchmark::kMillisecond);

void BM_FilterWildcardChange(benchmark::State& State) {
    App();
    TListFixture F;
    F.List.LoadRows(ListRows());
    bool Flip = false;
    for (auto _ : State) {
        F.List.SetFilterWildcard(Flip ? "*.*" : "file_1*.txt");
        Flip = !Flip;
        QApplication::processEvents();
    }
    State.counters["PeakRSS_MB"] = PeakRssMb();
}
BENCHMARK(BM_FilterWildcardChange)->Unit(benchmark::kMillisecond);

void BM_HeaderClickSizeColumn(benchmark::State& State) {
    App();
    TListFixture F;
    F.List.LoadRows(ListRows());
    const int SizeColumn = F.List.SubItemIndexOfTag(3) + 1;
    for (auto _ : State) {
        F.List.ColClick(SizeColumn);  // alternates ascending and descending
        QApplication::processEvents();
    }
    State.counters["PeakRSS_MB"] = PeakRssMb();
}
BENCHMARK(BM_HeaderClickSizeColumn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
