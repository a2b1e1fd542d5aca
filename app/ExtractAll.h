// ExtractAllEntries and ExtractShown (main window: Extract All, Extract Selected; the program's
// --extract-here): entries written below one folder under the names the views show.
#pragma once

#include "ExtractReport.h"
#include "FolderExtraction.h"

#include <QMessageBox>

#include <functional>
#include <string>

class QWidget;
class TInteraction;
class TTorvaEntries;
class TTorvaEntriesEntry;
class TWorkRunner;

// How the window extracts: modes and times as the entries record them, and OnExisting
// for files that are already there (unset: they are replaced).
ops::TExtractOptions WindowExtractOptions(ops::TExistingPolicy OnExisting = {});

// The buttons of the overwrite question: Overwrite, Skip, Overwrite all, Skip all, Cancel.
constexpr QMessageBox::StandardButtons OverwriteButtons =
    QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll | QMessageBox::NoToAll | QMessageBox::Cancel;

// Asks once for each file that exists: Overwrite, Skip, Overwrite all or Skip all (the
// last two answer every later question of the same command); Cancel ends the extraction
// (ECancelled). Asked through Runner, from the work's thread or the window's.
ops::TExistingPolicy AskBeforeOverwriting(TInteraction& Interaction, TWorkRunner& Runner);

// Extracts Entry below the extraction's folder under its shown name ShownPath ("docs\a.txt",
// UTF-8), the name's folders created; a folder entry creates its folder, a link is made at
// FinishExtraction. What is left out (a name leading outside, damaged data, an entry the
// engine cannot read) goes into Report; errors of the folder itself are raised.
void ExtractShown(ops::TFolderExtraction& Extraction, TTorvaEntriesEntry& Entry, const std::string& ShownPath,
                  TExtractReport& Report);
// Makes the links of the extraction and gives its folders their modes and times.
void FinishExtraction(ops::TFolderExtraction& Extraction, TExtractReport& Report);

// Extracts the entries of Entries below Target (a folder that must exist), folder entries
// and links included. Raises what opening Target raises.
// BeforeEach, when set, is called with each entry before it is extracted (the window asks
// for its password there).
void ExtractAllEntries(TTorvaEntries& Entries, const std::string& Target, TExtractReport& Report,
                       ops::TExistingPolicy OnExisting = {},
                       const std::function<void(TTorvaEntriesEntry&)>& BeforeEach = {});
