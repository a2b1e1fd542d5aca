// Widths of the file list's columns in the desktop's font: the form's widths
// are the minimums, and a column grows until its header caption (with room for
// the sort glyph) and the usual text of its cells fit.
#pragma once

#include "TorvaListView.h"

#include <QHash>
#include <QList>
#include <QString>

class QHeaderView;

// Columns with every width raised to what Header needs for the caption plus
// GlyphRoom pixels, and to what a cell of View's font needs for UsualTexts[Tag]
// (the widest text a column of that Tag usually shows); other widths are kept.
QList<TListColumn> FitColumns(QList<TListColumn> Columns, const QHeaderView& Header, int GlyphRoom,
                              const QHash<int, QString>& UsualTexts);
