// ExtractAllEntries and ExtractShown (main window: Extract All, Extract Selected; the program's
// --extract-here): entries written below one folder under the names the views show.
#pragma once

#include "ExtractReport.h"
#include "ExtractionFolder.h"

#include <string>

class TTorvaEntries;
class TTorvaEntriesEntry;

// Extracts Entry below Folder under its shown name ShownPath ("docs\a.txt", UTF-8), the
// name's folders created; an entry with a directory name or attribute only creates its
// folder. What is left out (a name leading outside, damaged data, an entry the engine cannot
// read) goes into Report; errors of the folder itself are raised.
void ExtractShown(ops::TExtractionFolder& Folder, TTorvaEntriesEntry& Entry, const std::string& ShownPath,
                  TExtractReport& Report);

// Extracts the entries of Entries below Target (a folder that must exist): folder entries are
// not extracted themselves, the folders of the file entries are created on the way. Raises
// what opening Target raises.
void ExtractAllEntries(TTorvaEntries& Entries, const std::string& Target, TExtractReport& Report);
