// The colours the windows paint with beyond the style's own, each made from the palette in
// use, so that a dark desktop theme reaches them as well as a light one.
#pragma once

#include <QColor>
#include <QPalette>

// The contrast ratio of two colours as the accessibility guidelines define it: 1 (the same
// luminance) to 21 (black on white).
double ContrastRatio(const QColor& A, const QColor& B);

// Wanted when it reads on Background (contrast 3 or more: the summary lines are large and
// bold); otherwise Wanted lightened on a dark background, or darkened on a light one, until
// it reads well (contrast 4.5). The test window's teal and red pass unchanged on a light
// window and become lighter on a dark one.
QColor ReadableOn(const QColor& Wanted, const QColor& Background);

// The filter and find bar: the application-workspace grey between the palette's window
// colour and its text colour, dark enough for the lighter of the two to read on it.
struct TWorkspaceColours {
    QColor Background;
    QColor Text;
};
TWorkspaceColours WorkspaceColours(const QPalette& Palette);

// The test window's summary colours on Background: teal when every entry passed, red when
// not.
QColor SuccessColour(const QColor& Background);
QColor FailureColour(const QColor& Background);
