#include "TorvaHeaderView.h"

#include "TorvaListView.h"

#include <QMouseEvent>
#include <QPainter>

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
  const QPixmap& Glyph = FList->SortDescending() ? FList->UpGlyph() : FList->DownGlyph();
  if (Glyph.isNull()) return {};
  const QSize Size = Glyph.deviceIndependentSize().toSize();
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
  QHeaderView::paintSection(Painter, Rect, LogicalIndex);
  const QRect Place = GlyphRectIn(Rect, LogicalIndex);
  if (Place.isNull()) return;
  // Copied opaquely, its grey background included. The base painting can leave an empty
  // clip behind, so the section's own rectangle is the clip here.
  Painter->save();
  Painter->setClipRect(Rect, Qt::ReplaceClip);
  Painter->drawPixmap(Place.topLeft(), FList->SortDescending() ? FList->UpGlyph() : FList->DownGlyph());
  Painter->restore();
}

void TTorvaHeaderView::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton && sectionsClickable()) {
    FPressed = logicalIndexAt(Event->position().toPoint());
    if (FPressed >= 0) updateSection(FPressed);
  }
  QHeaderView::mousePressEvent(Event);
}

void TTorvaHeaderView::mouseReleaseEvent(QMouseEvent* Event) {
  const int Was = FPressed;
  FPressed = -1;
  if (Was >= 0) updateSection(Was);
  QHeaderView::mouseReleaseEvent(Event);
}
