// The accessible names and descriptions of the windows' controls (what a screen reader says
// of each), in the window's language, and the keyboard focus of the toolbar's buttons.
#pragma once

#include <QString>

class QWidget;
class TForm1;
class TForm2;
class TForm3;

// Gives Widget its accessible name (Name, or the widget's own caption without its access
// key when Name is empty) and its description.
void SetAccessible(QWidget* Widget, const QString& Name, const QString& Description);

void NameMainWindow(TForm1& Form);
void NameTestWindow(TForm2& Form);
void NameFindWindow(TForm3& Form);
