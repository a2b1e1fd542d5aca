// "Extract here": an archive whose entries all lie in one folder (or that holds one file) is
// extracted next to itself, that folder or file directly beside it; any other archive into a
// new folder named after it. An existing file or folder is never written into: when the name
// is taken, the next free one of "name (2)", "name (3)", ... is used.
#pragma once

#include "ExtractReport.h"

#include <QString>
#include <QStringList>

class TInteraction;

// The folder name for Archive: its file name without the last extension ("photos" for
// "photos.zip"); the whole file name when nothing is left.
QString ExtractHereBaseName(const QString& Archive);

// Creates the first free folder of BaseName, "BaseName (2)", ... inside Parent and returns
// its path. Creation itself decides (mkdir fails on any existing name, also a dangling
// link), so two runs at once never share a folder. Raises EInOutError when it cannot.
QString CreateFreeFolder(const QString& Parent, const QString& BaseName);

struct TExtractHereResult {
    QString Folder;         // the folder that was created (the single file, for one)
    TExtractReport Report;  // entries left out: names leading outside the folder, damaged data
};

// Extracts Archive (opened read-only) beside it: its single top folder or file directly, or
// into a new free folder. Raises EZipError
// when Archive is no ZIP archive (nothing is created then), and what opening, creating the
// folder or extracting raises.
TExtractHereResult ExtractHere(const QString& Archive);

// The program's --extract-here mode: extracts each archive, tells every failure and every
// entry left out on standard error and, unless Interaction is nullptr (no display), in a
// message box, and returns the exit code (0 when all archives were extracted whole, 1 otherwise).
int RunExtractHere(const QStringList& Archives, TInteraction* Interaction);
