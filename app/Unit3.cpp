#include "Unit3.h"

#include "ui_Unit3.h"

#include "AccessibleNames.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* Parent) : QDialog(Parent), FUi(std::make_unique<Ui::TForm3>()) {
    FUi->setupUi(this);
    Label1 = FUi->Label1;
    Edit1 = FUi->Edit1;
    Button1 = FUi->Button1;
    Button2 = FUi->Button2;

    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The form's size, or more where the texts of the language in use need it.
    setFixedSize(size().expandedTo(minimumSizeHint()));
    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
    // Enter in the field is swallowed there and presses Find Next once.
    Edit1->installEventFilter(this);
    NameFindWindow(*this);
}

TForm3::~TForm3() {
    // Form3 may point to another window by now; that pointer must survive the end of this one.
    if (Form3 == this) Form3 = nullptr;
}

void TForm3::Button1Click() {
    if (OnFindNext) OnFindNext(*Edit1);
}

void TForm3::Button2Click() { hide(); }

bool TForm3::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == Edit1 && Event->type() == QEvent::KeyPress) {
        const int Key = static_cast<QKeyEvent*>(Event)->key();
        if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
            // Returning true keeps the key from the dialog, which would act on Enter as well.
            Button1->click();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}
