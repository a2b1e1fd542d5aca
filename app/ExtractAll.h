// Extracting every entry of an archive below one folder, with the entries' folders.
#pragma once

#include <QString>

class TTorvaEntries;

// Extracts the entries of Entries below Target (which must exist) through TFolderWriter:
// folder entries are not extracted themselves, the folders of the file entries are created
// on the way. Returns the number of entries skipped because their names lead outside
// Target or through a symbolic link. Raises what opening Target or an extraction raises.
int ExtractAllEntries(TTorvaEntries& Entries, const QString& Target);
