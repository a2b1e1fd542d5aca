// The private folders of the window's temporary copies (torva-XXXXXX, mode 0700, in the
// system's temporary folder). A running window holds a lock on its own; a folder left by a
// run that was killed holds none, and the next start removes it with what is in it.
#pragma once

#include <QString>

// The system's temporary folder, as the engine's temporary files use it ($TMPDIR or /tmp).
QString SystemTempFolder();

// Makes a new private folder in Base and locks it for as long as this process runs (the
// returned descriptor). Raises EInOutError when it cannot be made.
QString MakePrivateTempFolder(const QString& Base, int& LockHandle);

// Removes the private folders in Base that no running window holds: only folders of this
// user, of mode 0700, unchanged for a minute (one being made right now is spared), and
// never through a symbolic link.
void RemoveStalePrivateTempFolders(const QString& Base);
