// Fuzz target: the views' two input formats, the folder-tree input list (BuildTree) and the
// view rows (LoadRows), under the offscreen platform.
//
// Input: byte 0 holds the flags (bit 0 Filtered, bit 1 ShowFolders, bit 2 ShowFiles, bit 3
// ShowIcons, bits 5-7 a column to sort by afterwards), byte 1 the ShowColumns set (low bits),
// then UTF-8 text: the first line is FilterFolder, the second FilterWildcard, every further
// line one row (and, for the tree, one entry name: the row's key and file name joined).
#include "MatchesMask.h"
#include "TorvaListView.h"
#include "TorvaTreeView.h"

#include <QApplication>
#include <QTreeWidgetItemIterator>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#define FUZZ_CHECK(Condition)                                                                      \
    do {                                                                                           \
        if (!(Condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #Condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication App(*Argc, *Argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 2) return 0;
    const uint8_t Flags = Data[0];
    const uint8_t ColumnBits = Data[1];
    const QString Text = QString::fromUtf8(reinterpret_cast<const char*>(Data + 2), static_cast<qsizetype>(Size - 2));
    QStringList Lines = Text.split(QLatin1Char('\n'));
    const QString Folder = Lines.value(0);
    const QString Wildcard = Lines.value(1);
    const QStringList Rows = Lines.mid(2);

    // The tree: one entry name per row (key followed by file name), index = row position.
    TTreeInputList Names;
    int FileNodesExpected = 0;
    for (int I = 0; I < Rows.size(); ++I) {
        const QString& Row = Rows[I];
        const qsizetype Eq = Row.indexOf(QLatin1Char('='));
        const QString Key = Eq < 0 ? QString() : Row.left(Eq);
        const QString Rest = Eq < 0 ? Row : Row.mid(Eq + 1);
        const QString Name = Key + Rest.section(QLatin1Char('\t'), 0, 0);
        Names.append({Name, I});
        if (!Name.section(QLatin1Char('\\'), -1).isEmpty()) ++FileNodesExpected;
    }
    {
        TTorvaTreeView Tree;
        Tree.SetShowFiles(Flags & 4);
        Tree.BuildTree(Names);
        FUZZ_CHECK(Tree.topLevelItemCount() == 1);
        FUZZ_CHECK(Tree.topLevelItem(0)->text(0) == QStringLiteral("Archive"));
        int FileNodes = 0;
        for (QTreeWidgetItemIterator It(&Tree); *It; ++It) {
            const int Value = (*It)->data(0, TTorvaTreeView::ValueRole).toInt();
            FUZZ_CHECK(Value >= -2 && Value < Rows.size());
            if (Value >= 0) ++FileNodes;
        }
        FUZZ_CHECK(FileNodes == ((Flags & 4) ? FileNodesExpected : 0));
        Tree.SelectFolder(Folder);
        (void)Tree.GetSelectedFolder();
    }

    TTorvaListView List;
    List.BuildColumns();
    List.SetShowIcons(Flags & 8);
    List.SetShowColumns(TTorvaListView::TShowColumns(ColumnBits & 0x1FF ? ColumnBits : 0x1FF));
    List.SetShowFolders(Flags & 2);
    List.SetFilterFolder(Folder);
    try {
        List.SetFilterWildcard(Wildcard);
        List.SetFiltered(Flags & 1);
        List.LoadRows(Rows);
    } catch (const EMaskError&) {
        return 0;  // an invalid wildcard, reported as such
    }
    for (int I = 0; I < List.Count(); ++I) {
        const qint32 Value = List.Value(I);
        FUZZ_CHECK(Value >= -1 && Value < Rows.size());
        if (Value >= 0) FUZZ_CHECK(!List.Caption(I).isEmpty());
    }
    try {
        List.ColClick((Flags >> 5) % List.ColumnCount());
    } catch (const EListConvertError&) {}
    return 0;
}

// Under LeakSanitizer: fontconfig keeps caches for the life of the process (freed only by
// FcFini, which Qt does not call); the list measures captions with the font in its icon
// styles, which loads them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
