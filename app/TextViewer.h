// ShowTextViewer (main window, View with Notepad when no editor is found).
// The built-in read-only text viewer, used by View with Notepad when no text editor is
// installed.
#pragma once

#include <QString>

class QWidget;

// Shows the file Path in a non-modal, read-only window owned by Owner (deleted when closed);
// returns the window. The text is shown as UTF-8 when valid, otherwise as code page 437.
QWidget* ShowTextViewer(QWidget* Owner, const QString& Path);
