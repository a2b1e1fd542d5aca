// The windows the program starts with: one main window per archive named on the command
// line (an empty one when none is), each opening its archive.
#pragma once

#include "Unit1.h"

#include <QStringList>

#include <memory>
#include <vector>

// Shows the windows, each placed a little below and right of the one before, so that none
// hides another completely. An archive that cannot be opened shows its error in its window.
std::vector<std::unique_ptr<TForm1>> OpenArchiveWindows(const QStringList& Archives);
