// ExtractAllEntries and ExtractShown (main window: Extract All, Extract Selected; the program's
// --extract-here): entries written below one folder under the names the views show.
#pragma once

#include "ExtractReport.h"
#include "FolderExtraction.h"

#include <string>

class QWidget;
class TInteraction;
class TTorvaEntries;
class TTorvaEntriesEntry;

// How the window extracts: modes and times as the entries record them, and OnExisting
// for files that are already there (unset: they are replaced).
ops::TExtractOptions WindowExtractOptions(ops::TExistingPolicy OnExisting = {});

// Asks once for each file that exists: Overwrite, Skip, Overwrite all or Skip all (the
// last two answer every later question of the same command).
ops::TExistingPolicy AskBeforeOverwriting(TInteraction& Interaction, QWidget* Owner);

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
void ExtractAllEntries(TTorvaEntries& Entries, const std::string& Target, TExtractReport& Report,
                       ops::TExistingPolicy OnExisting = {});
