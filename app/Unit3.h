// TForm3: the non-modal find window. Find Next runs the main window's search with this
// window's field as the mask; Cancel hides the window (it is not destroyed).
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class TForm3;
}

class TForm3 : public QDialog {
    Q_OBJECT

public:
    explicit TForm3(QWidget* Parent);
    ~TForm3() override;

    void Button1Click();
    void Button2Click();

    // The search to run on Find Next, given the mask field (set by the main window).
    std::function<void(QLineEdit& MaskField)> OnFindNext;

    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* Button1;
    QPushButton* Button2;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    std::unique_ptr<Ui::TForm3> FUi;
};

// The most recently created find window.
extern TForm3* Form3;
