#include "TorvaItemStyle.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTextLayout>

namespace {

// The selection colours of a view that does not have the keyboard: the palette's inactive
// ones when they differ from the active ones, else the highlight faded into the base.
void MuteSelection(QPalette& Palette) {
    const QColor Active = Palette.color(QPalette::Active, QPalette::Highlight);
    QColor Muted = Palette.color(QPalette::Inactive, QPalette::Highlight);
    QColor MutedText = Palette.color(QPalette::Inactive, QPalette::HighlightedText);
    if (Muted == Active) {
        const QColor Base = Palette.color(QPalette::Active, QPalette::Base);
        Muted = QColor((Active.red() + 2 * Base.red()) / 3, (Active.green() + 2 * Base.green()) / 3,
                       (Active.blue() + 2 * Base.blue()) / 3);
        MutedText = Palette.color(QPalette::Active, QPalette::Text);
    }
    for (const auto Group : {QPalette::Active, QPalette::Inactive}) {
        Palette.setColor(Group, QPalette::Highlight, Muted);
        Palette.setColor(Group, QPalette::HighlightedText, MutedText);
    }
}

// Text cut to the whole lines that fit into Rect when wrapped at Width; the last of them
// elided. Text itself when all of it fits.
QString WholeLines(const QString& Text, const QFont& Font, qreal Width, int Height) {
    QTextLayout Layout(Text, Font);
    QTextOption Wrap;
    Wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Layout.setTextOption(Wrap);
    Layout.beginLayout();
    QList<QTextLine> Lines;
    qreal Used = 0;
    bool Cut = false;
    for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
        Line.setLineWidth(Width);
        if (Used + Line.height() > Height) {
            Cut = true;
            break;
        }
        Used += Line.height();
        Lines.push_back(Line);
    }
    Layout.endLayout();
    if (!Cut || Lines.isEmpty()) return Text;
    QStringList Kept;
    for (int I = 0; I + 1 < Lines.size(); ++I) Kept << Text.mid(Lines[I].textStart(), Lines[I].textLength()).trimmed();
    const QFontMetricsF Metrics(Font);
    Kept << Metrics.elidedText(Text.mid(Lines.back().textStart()).trimmed(), Qt::ElideRight, Width);
    return Kept.join(QChar::LineSeparator);
}

}  // namespace

void TTorvaItemStyle::Apply(QAbstractItemView* View) {
    auto* Style = new TTorvaItemStyle;
    Style->setParent(View);
    View->setStyle(Style);
}

void TTorvaItemStyle::drawPrimitive(PrimitiveElement Element, const QStyleOption* Option, QPainter* Painter,
                                    const QWidget* Widget) const {
    if (Element == PE_PanelItemViewRow || Element == PE_PanelItemViewItem) {
        // The row's and the tree's branch area show the selection as the item does.
        const auto* Item = qstyleoption_cast<const QStyleOptionViewItem*>(Option);
        if (Item && Widget && !Widget->hasFocus() && (Item->state & State_Selected)) {
            QStyleOptionViewItem Shown(*Item);
            MuteSelection(Shown.palette);
            return QProxyStyle::drawPrimitive(Element, &Shown, Painter, Widget);
        }
    }
    if (Element != PE_FrameFocusRect) return QProxyStyle::drawPrimitive(Element, Option, Painter, Widget);
    // Drawn whenever the view has the keyboard, not only after a key moved the focus: a dotted
    // frame (every other pixel) in the text colour, on a selected item in the selected text's colour.
    const bool Selected = Option->state & State_Selected;
    Painter->save();
    QPen Dotted(Option->palette.color(Selected ? QPalette::HighlightedText : QPalette::Text), 1);
    Dotted.setDashPattern({1, 1});  // every other pixel
    Painter->setPen(Dotted);
    Painter->setBrush(Qt::NoBrush);
    Painter->drawRect(QRectF(Option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
    Painter->restore();
}

void TTorvaItemStyle::drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                                  const QWidget* Widget) const {
    const auto* Item = qstyleoption_cast<const QStyleOptionViewItem*>(Option);
    if (Element != CE_ItemViewItem || !Item) return QProxyStyle::drawControl(Element, Option, Painter, Widget);
    QStyleOptionViewItem Shown(*Item);
    if (Widget && !Widget->hasFocus() && (Shown.state & State_Selected)) MuteSelection(Shown.palette);
    if ((Shown.features & QStyleOptionViewItem::WrapText) && !Shown.text.isEmpty()) {
        const QRect Text = subElementRect(SE_ItemViewItemText, &Shown, Widget);
        const int Margin = pixelMetric(PM_FocusFrameHMargin, &Shown, Widget) + 1;
        Shown.text = WholeLines(Shown.text, Shown.font, Text.width() - 2 * Margin, Text.height());
    }
    QProxyStyle::drawControl(Element, &Shown, Painter, Widget);
}
