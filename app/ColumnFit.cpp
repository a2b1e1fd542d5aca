/*
 * Raises each column's width to the largest of three needs: the width it came with, its styled
 * header caption plus the glyph room, and its usual cell text plus the cell margin.
 */
#include "ColumnFit.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

QList<TListColumn> FitColumns(QList<TListColumn> Columns, const QHeaderView& Header, int GlyphRoom,
                              const QHash<int, QString>& UsualTexts) {
    QStyle* Style = Header.style();
    // Cells are measured in the font of the header's parent, the view; a header without a parent
    // lends its own font.
    const QFontMetrics Cells(Header.parentWidget() ? Header.parentWidget()->font() : Header.font());
    // A cell's text sits between the focus frame's margins on both sides.
    const int CellMargin = 2 * (Style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &Header) + 1) + 4;
    for (TListColumn& Column : Columns) {
        QStyleOptionHeader Option;
        Option.initFrom(&Header);
        Option.text = Column.Caption;
        Option.textAlignment = Column.Alignment;
        const int Caption = Style->sizeFromContents(QStyle::CT_HeaderSection, &Option, QSize(), &Header).width();
        int Width = std::max(Column.Width, Caption + GlyphRoom);
        const auto Usual = UsualTexts.constFind(Column.Tag);
        // With a width of 60, a caption of 50 and a glyph room of 16, Width is 66 here; a usual
        // text of 80 with a margin of 10 raises it to 90.
        if (Usual != UsualTexts.constEnd()) Width = std::max(Width, Cells.horizontalAdvance(*Usual) + CellMargin);
        Column.Width = Width;
    }
    return Columns;
}
