// The main window's look in the palette and the language in use: the filter and find bar's
// workspace grey with its light captions, made again whenever the palette changes (a
// desktop switching between a light and a dark theme), and toolbar buttons as wide as their
// captions need.
#include "ThemeColours.h"
#include "Unit1.h"

#include <QEvent>
#include <QLabel>
#include <QToolButton>

void TForm1::ApplyThemeColours() {
    // Only these roles are set: the bar's buttons and fields keep the palette the style gives them.
    const TWorkspaceColours Colours = WorkspaceColours(palette());
    QPalette Bar;
    Bar.setColor(QPalette::Window, Colours.Background);
    Panel2->setPalette(Bar);
    for (QLabel* Label : {Label1, Label2}) {
        QPalette Caption;
        Caption.setColor(QPalette::WindowText, Colours.Text);
        Label->setPalette(Caption);
    }
}

void TForm1::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::PaletteChange && Panel2) ApplyThemeColours();
    QMainWindow::changeEvent(Event);
}

void TForm1::FitToolbarCaptions() {
    // The form's buttons are 59 wide; a longer caption (another language's) widens its button.
    for (QToolButton* Button : ToolBar1->findChildren<QToolButton*>()) {
        QString Caption = Button->text();
        Caption.remove(u'&');
        const int Needed = Button->fontMetrics().horizontalAdvance(Caption) + 8;  // the style's margins
        if (Needed <= Button->minimumWidth()) continue;
        Button->setMaximumWidth(Needed);
        Button->setMinimumWidth(Needed);
    }
}
