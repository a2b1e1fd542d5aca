// The report view's header: paints the sort glyph of the list's sort column.
#pragma once

#include <QHeaderView>

class TTorvaListView;

class TTorvaHeaderView : public QHeaderView {
    Q_OBJECT

public:
    TTorvaHeaderView(TTorvaListView* List, QWidget* Parent);

    // Where the glyph of Section goes: its left edge 4 pixels plus the glyph's width left of the
    // section's right edge, vertically centred (rounded toward zero) from the header's top;
    // 2 pixels right and down while the section is pressed. Null when no glyph is drawn there.
    QRect GlyphRect(int Section) const;
    // Where the caption of Section is drawn: the style's label area, ending 3 pixels before the
    // glyph when the section shows one.
    QRect LabelRect(int Section) const;
    int PressedSection() const { return FPressed; }
    // Repaints one section (for the glyph moving to another column).
    void RepaintSection(int Section) { updateSection(Section); }

protected:
    void paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    QRect GlyphRectIn(const QRect& SectionRect, int Section) const;
    QRect LabelRectIn(const QRect& SectionRect, int Section) const;

    TTorvaListView* FList;
    int FPressed = -1;
};
