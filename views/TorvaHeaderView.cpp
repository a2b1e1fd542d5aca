/*
 * Draws a list's header with the list's own sort glyph in the sorted column, and works out where
 * glyph and caption go. The list supplies the sort state and the pixmaps, while the header tracks
 * the pressed section. Painting and the rectangle queries share the helpers GlyphRectIn and
 * LabelRectIn, so both give the same places. A left press stores the section index, which shifts
 * that section's glyph until a release clears it.
 */
#include "TorvaHeaderView.h"

#include "TorvaListView.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include <algorithm>

TTorvaHeaderView::TTorvaHeaderView(TTorvaListView* List, QWidget* Parent)
    : QHeaderView(Qt::Horizontal, Parent), FList(List) {
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QRect TTorvaHeaderView::GlyphRectIn(const QRect& SectionRect, int Section) const {
    if (Section != FList->SortColumn() || !FList->ShowSortGlyph()) return {};
    // Descending order uses the up glyph. paintSection repeats this choice, so both must change
    // together or the drawn pixmap may not fit the measured place.
    const QPixmap& Glyph = FList->SortDescending() ? FList->UpGlyph() : FList->DownGlyph();
    if (Glyph.isNull()) return {};
    const QSize Size = Glyph.deviceIndependentSize().toSize();
    // Leaves 4 free pixels at the right: for a section 100 wide at x 0 and a glyph 8 wide, Left is
    // 88, or 90 while pressed.
    int Left = SectionRect.x() + SectionRect.width() - (Size.width() + 4);
    int Top = (height() - Size.height()) / 2;
    if (Section == FPressed) Left += 2, Top += 2;
    return QRect(QPoint(Left, Top), Size);
}

QRect TTorvaHeaderView::GlyphRect(int Section) const {
    if (Section < 0 || Section >= count() || isSectionHidden(Section)) return {};
    const QRect SectionRect(sectionViewportPosition(Section), 0, sectionSize(Section), height());
    return GlyphRectIn(SectionRect, Section);
}

void TTorvaHeaderView::paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const {
    const QRect Place = GlyphRectIn(Rect, LogicalIndex);
    if (Place.isNull()) {
        QHeaderView::paintSection(Painter, Rect, LogicalIndex);
        return;
    }
    // The section's face, then its caption in the room left of the glyph, so that a
    // right-aligned caption ends before the glyph instead of under it.
    QStyleOptionHeader Option;
    initStyleOption(&Option);
    initStyleOptionForIndex(&Option, LogicalIndex);
    Option.rect = Rect;
    Painter->save();
    Painter->setClipRect(Rect, Qt::ReplaceClip);
    style()->drawControl(QStyle::CE_HeaderSection, &Option, Painter, this);
    QStyleOptionHeader Label = Option;
    Label.rect = LabelRectIn(Rect, LogicalIndex);
    style()->drawControl(QStyle::CE_HeaderLabel, &Label, Painter, this);
    // The glyph's own grey background (its corner pixel) is left out, so the triangle sits on
    // the header's face in every palette, a dark one included.
    QPixmap Glyph = FList->SortDescending() ? FList->UpGlyph() : FList->DownGlyph();
    const QImage Image = Glyph.toImage();
    // setMask detaches this local copy, so the list's own pixmap keeps its background.
    Glyph.setMask(QBitmap::fromImage(Image.createMaskFromColor(Image.pixel(0, 0), Qt::MaskInColor)));
    Painter->drawPixmap(Place.topLeft(), Glyph);
    Painter->restore();
}

QRect TTorvaHeaderView::LabelRectIn(const QRect& SectionRect, int Section) const {
    QStyleOptionHeader Option;
    initStyleOption(&Option);
    initStyleOptionForIndex(&Option, Section);
    Option.rect = SectionRect;
    QRect Label = style()->subElementRect(QStyle::SE_HeaderLabel, &Option, this);
    const QRect Place = GlyphRectIn(SectionRect, Section);
    // QRect::right is inclusive: a glyph at 88 ends the caption at 85, leaving pixels 86 and 87
    // free. A caption that ends earlier keeps its end.
    if (!Place.isNull()) Label.setRight(std::min(Label.right(), Place.left() - 3));
    return Label;
}

QRect TTorvaHeaderView::LabelRect(int Section) const {
    if (Section < 0 || Section >= count() || isSectionHidden(Section)) return {};
    return LabelRectIn(QRect(sectionViewportPosition(Section), 0, sectionSize(Section), height()), Section);
}

void TTorvaHeaderView::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton && sectionsClickable()) {
        // Set before the repaint request, since GlyphRectIn reads it; outside all sections it is
        // -1.
        FPressed = logicalIndexAt(Event->position().toPoint());
        if (FPressed >= 0) updateSection(FPressed);
    }
    QHeaderView::mousePressEvent(Event);
}

void TTorvaHeaderView::mouseReleaseEvent(QMouseEvent* Event) {
    // The old index is kept for the repaint, while FPressed is cleared first so the glyph is drawn
    // unshifted.
    const int Was = FPressed;
    FPressed = -1;
    if (Was >= 0) updateSection(Was);
    QHeaderView::mouseReleaseEvent(Event);
}
