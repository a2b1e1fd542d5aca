// Readable Qt strings in test failure messages.
#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

// GoogleTest finds these overloads by argument-dependent lookup, so a failed comparison prints
// quoted text and a bracketed list instead of raw bytes.
inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }
inline void PrintTo(const QStringList& List, std::ostream* Out) {
    *Out << '[';
    for (qsizetype I = 0; I < List.size(); ++I) *Out << (I ? ", " : "") << '"' << List[I].toStdString() << '"';
    *Out << ']';
}
