// Shared helpers of the file-list tests.
#pragma once

#include "TestPrinters.h"
#include "TorvaListView.h"

#include <QStringList>

// A view row: key "=" the ten fields joined by tabs.
inline QString Row(const QString& Key, const QString& Name, const QString& Size = "1", const QString& Crc = "00000000",
                   const QString& Ratio = "0", const QString& Comment = "") {
    const QStringList Fields{Name, Key, "2024-01-02 10:00:00", Size, Size, Ratio, Comment, Crc, "", "32"};
    return Key + "=" + Fields.join('\t');
}

inline QStringList Captions(const TTorvaListView& List) {
    QStringList Out;
    for (int I = 0; I < List.Count(); ++I) Out << List.Caption(I);
    return Out;
}

inline QList<int> Values(const TTorvaListView& List) {
    QList<int> Out;
    for (int I = 0; I < List.Count(); ++I) Out << List.Value(I);
    return Out;
}

// The text shown in the column tagged Tag for every item.
inline QStringList ColumnTexts(const TTorvaListView& List, int Tag) {
    QStringList Out;
    const int Sub = List.SubItemIndexOfTag(Tag);
    for (int I = 0; I < List.Count(); ++I) Out << (Sub >= 0 ? List.SubItem(I, Sub) : List.Caption(I));
    return Out;
}

// The columns of the torva program's main window, in its display order.
inline QList<TListColumn> WindowColumns() {
    return {{"File Name", 150, 0, Qt::AlignLeft},  {"File Date", 120, 2, Qt::AlignLeft},
            {"File Size", 100, 3, Qt::AlignRight}, {"Compressed Size", 100, 4, Qt::AlignRight},
            {"Ratio", 100, 5, Qt::AlignRight},     {"Comment", 100, 6, Qt::AlignLeft},
            {"CRC", 100, 7, Qt::AlignLeft},        {"Encrypted", 100, 8, Qt::AlignLeft},
            {"Attr", 50, 9, Qt::AlignRight},       {"File Path", 150, 1, Qt::AlignLeft}};
}
