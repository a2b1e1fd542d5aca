// The main window's selection, filter and find commands, and the find window's search.
#include "Unit1.h"

#include "MatchesMask.h"
#include "ShownNames.h"
#include "Unit3.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <vector>

namespace {

const QString AllFiles = QStringLiteral("*.*");

bool IsEnter(int Key) { return Key == Qt::Key_Return || Key == Qt::Key_Enter; }

}  // namespace

bool TForm1::NameMatches(const QString& Name, const QString& Mask) {
    if (Name.isEmpty()) return false;
    if (Mask == AllFiles) return true;
    return MatchesMask(Name.toUtf8().toStdString(), Mask.toUtf8().toStdString());
}

// ---- Select All, Delesect All, Invert Selection ------------------------------------------

namespace {

// The selected state of every item, in display order.
std::vector<bool> SelectionOf(const TTorvaListView& List) {
    std::vector<bool> Selected(size_t(std::max(List.Count(), 0)), false);
    for (int Item : List.SelectedItems()) Selected[size_t(Item)] = true;
    return Selected;
}

// Makes Selected the list's selection in one step, with consecutive items as one range:
// changing a scattered selection item by item, or letting the selection model merge and
// toggle it, costs seconds on a list of 65535 items.
void SetSelection(TTorvaListView& List, const std::vector<bool>& Selected) {
    QAbstractItemModel* Model = List.Model();
    const int Count = std::min(List.Count(), int(Selected.size()));
    const int LastColumn = std::max(Model->columnCount() - 1, 0);
    QItemSelection Ranges;
    for (int i = 0; i < Count;) {
        if (!Selected[size_t(i)]) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < Count && Selected[size_t(j + 1)]) ++j;
        Ranges.append(QItemSelectionRange(Model->index(i, 0), Model->index(j, LastColumn)));
        i = j + 1;
    }
    List.ClearSelection();
    // The ranges span whole rows already (no Rows flag, which would merge them one by one).
    if (!Ranges.isEmpty()) List.SelectionModel()->select(Ranges, QItemSelectionModel::Select);
}

}  // namespace

void TForm1::SelectAll1Click() {
    SetSelection(*TorvaListView1, std::vector<bool>(size_t(std::max(TorvaListView1->Count(), 0)), true));
}

void TForm1::DelesectAll1Click() { TorvaListView1->ClearSelection(); }

void TForm1::InvertSelection1Click() {
    std::vector<bool> Selected = SelectionOf(*TorvaListView1);
    Selected.flip();
    SetSelection(*TorvaListView1, Selected);
}

// ---- Filter, Select and Deselect by mask -------------------------------------------------

void TForm1::Button1Click() {
    TorvaListView1->SetFilterWildcard(Edit1->text());
    UpdateStatusSummary();
}

void TForm1::Edit1KeyPress(int& Key) {
    if (!IsEnter(Key)) return;
    Key = 0;
    Button1->click();
}

namespace {

void SetSelectedByMask(TTorvaListView& List, const QString& Mask, bool Selected) {
    std::vector<bool> State = SelectionOf(List);
    if (Mask == AllFiles) {
        State.assign(State.size(), Selected);
    } else {
        const TMask Compiled(Mask.toUtf8().toStdString());  // an invalid mask fails before any change
        for (int i = 0; i < int(State.size()); ++i)
            if (Compiled.Matches(List.Caption(i).toUtf8().toStdString())) State[size_t(i)] = Selected;
    }
    SetSelection(List, State);
}

}  // namespace

void TForm1::Button2Click() { SetSelectedByMask(*TorvaListView1, Edit1->text(), true); }

void TForm1::Button3Click() { SetSelectedByMask(*TorvaListView1, Edit1->text(), false); }

// ---- Find --------------------------------------------------------------------------------

void TForm1::Button4Click() { FindNext(*Edit2); }

void TForm1::Edit2KeyPress(int& Key) {
    if (!IsEnter(Key)) return;
    Key = 0;
    Button4->click();
}

void TForm1::Find1Click() {
    Form3 = new TForm3(this);
    Form3->OnFindNext = [this](QLineEdit& MaskField) { RunCommand([&] { FindNext(MaskField); }); };
    Form3->show();
    Form3->raise();
    Form3->activateWindow();
}

// Walks the matching items of the shown folder in list order; after the last one it moves to
// the folder of the next matching entry in archive order (wrapping to the first entry) and
// selects the first matching item there.
void TForm1::FindNext(QLineEdit& MaskField) {
    const QString Mask = MaskField.text();
    if (Mask.isEmpty()) return;
    TTorvaListView& List = *TorvaListView1;
    auto Show = [&List](int Item) {
        List.SetItemFocused(Item);
        List.SetSelected(Item, true);
        List.MakeVisible(Item);
        if (QWidget* View = List.ActiveView()) View->setFocus();
    };

    int Start = 0;
    const int Current = List.Selected();
    if (Current >= 0) {
        List.ClearSelection();
        for (int i = Current + 1; i < List.Count(); ++i)
            if (NameMatches(List.Caption(i), Mask)) {
                Show(i);
                MaskField.setFocus();
                return;
            }
        if (NameMatches(List.Caption(Current), Mask)) {
            const int Value = List.Value(Current);
            Start = Value < Torva1.Entries().Count() - 1 ? Value + 1 : 0;
        }
    }

    const int Count = Torva1.IsZipFile() ? Torva1.Entries().Count() : 0;
    auto SelectFolderOfFirstMatch = [&](int From) {
        for (int i = std::max(From, 0); i < Count; ++i) {
            const ops::TShownName Shown = ops::ShownName(Torva1.Entries().Items(i));
            if (NameMatches(QString::fromStdString(Shown.File), Mask)) {
                TorvaTreeView1->SelectFolder(QString::fromStdString(Shown.Folder));
                return true;
            }
        }
        return false;
    };
    if (!SelectFolderOfFirstMatch(Start)) SelectFolderOfFirstMatch(0);

    bool Found = false;
    for (int i = 0; i < List.Count() && !Found; ++i)
        if (NameMatches(List.Caption(i), Mask)) {
            Show(i);
            Found = true;
        }
    if (!Found) TellNoMatch(Mask);
    MaskField.setFocus();
}
