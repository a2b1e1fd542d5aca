// How the items of the folder tree and the file list are drawn: the view that has the
// keyboard shows it (its current item framed, its selection in the full highlight colour; a
// view without the keyboard shows its selection muted), and a wrapped caption shows only
// whole lines, its last line elided when the cell holds fewer lines than the caption needs.
#pragma once

#include <QProxyStyle>

class QAbstractItemView;

class TTorvaItemStyle : public QProxyStyle {
    Q_OBJECT

public:
    // Draws View's items with this style; the style belongs to View.
    static void Apply(QAbstractItemView* View);

    void drawPrimitive(PrimitiveElement Element, const QStyleOption* Option, QPainter* Painter,
                       const QWidget* Widget = nullptr) const override;
    void drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                     const QWidget* Widget = nullptr) const override;

private:
    TTorvaItemStyle() = default;
};
