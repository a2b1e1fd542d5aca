// Renaming in the main window: F2 or Rename opens an editor on a name in the list (a file or
// a folder item) or in the tree (a folder); the name typed there renames the entry, or the
// folder with every entry in it, in one change that runs as background work.
#include "Unit1.h"

#include "Renaming.h"
#include "ShownNames.h"

#include <QLabel>
#include <QTreeWidgetItem>

namespace {

std::string Utf8(const QString& Text) { return Text.toUtf8().toStdString(); }

// Why Name cannot be what a user typed for one file or folder name, or "" when it can.
QString NameProblem(const QString& Name) {
    if (Name.isEmpty()) return TForm1::tr("The name cannot be empty.");
    if (Name.contains(QLatin1Char('/')) || Name.contains(QLatin1Char('\\')) || Name.contains(QLatin1Char(':')))
        return TForm1::tr("A name cannot contain \"/\", \"\\\" or \":\".");
    if (Name == QLatin1String(".") || Name == QLatin1String(".."))
        return TForm1::tr("\"%1\" cannot be a name.").arg(Name);
    return {};
}

// The parent of a folder path ("docs\a\" gives "docs\", "a\" gives "").
QString ParentOf(const QString& Folder) {
    const qsizetype Cut = Folder.lastIndexOf(QLatin1Char('\\'), Folder.size() - 2);
    return Cut < 0 ? QString() : Folder.left(Cut + 1);
}

}  // namespace

void TForm1::Rename1Click() {
    if (!Torva1.IsZipFile() || RefusedOnSplitArchive()) return;
    if (TorvaTreeView1->hasFocus()) {
        Renamefolder1Click();
        return;
    }
    int Item = TorvaListView1->ItemFocused();
    if (Item < 0 || !TorvaListView1->IsSelected(Item)) Item = TorvaListView1->Selected();
    if (Item < 0 || (IsFolderItem(Item) && TorvaListView1->Caption(Item) == QLatin1String(".."))) {
        Interaction().MessageBox(this, tr("No file is selected. Select the file or folder to rename in the list."),
                                 tr("Rename"), QMessageBox::Information, QMessageBox::Ok);
        return;
    }
    TRenameTarget Target;
    Target.Folder = IsFolderItem(Item);
    if (Target.Folder) {
        const QString Shown = TorvaListView1->Filtered() ? TorvaListView1->FilterFolder() : QString();
        Target.Path = Shown + TorvaListView1->Caption(Item) + QLatin1Char('\\');
    } else {
        Target.Index = TorvaListView1->Value(Item);
        if (Target.Index < 0 || Target.Index >= Torva1.Entries().Count()) return;
        Target.Path = TorvaListView1->Caption(Item);
    }
    FRenaming = Target;
    if (!TorvaListView1->EditCaption(Item)) FRenaming.reset();
}

void TForm1::Renamefolder1Click() {
    if (!Torva1.IsZipFile() || RefusedOnSplitArchive()) return;
    QTreeWidgetItem* Node = TorvaTreeView1->Selected();
    if (!Node || !Node->parent() || TTorvaTreeView::NodeValue(Node) != -1) {
        Interaction().MessageBox(this, tr("No folder is selected. Select the folder to rename in the tree."),
                                 tr("Rename"), QMessageBox::Information, QMessageBox::Ok);
        return;
    }
    TRenameTarget Target;
    Target.InTree = true;
    Target.Folder = true;
    Target.Path = TorvaTreeView1->GetSelectedFolder();
    FRenaming = Target;
    Node->setFlags(Node->flags() | Qt::ItemIsEditable);
    TorvaTreeView1->setFocus();
    TorvaTreeView1->editItem(Node, 0);
}

void TForm1::RenameEdited(const QString& Text) {
    if (!FRenaming || !Torva1.IsZipFile()) return;
    const TRenameTarget Target = *FRenaming;
    FRenaming.reset();
    try {
        RenameAs(Target, Text);
    } catch (...) {
        // The tree shows what its editor took until the views are filled again: a rename
        // that did not happen fills them again from the archive.
        if (Target.InTree && Torva1.IsZipFile()) {
            Torva1ZipChange(Torva1, zcOpened);
            TorvaTreeView1->SelectFolder(Target.Path);
        }
        throw;
    }
}

void TForm1::RenameAs(const TRenameTarget& Target, const QString& Text) {
    const QString Old = Target.Folder ? Target.Path.section(QLatin1Char('\\'), -2, -2) : Target.Path;
    if (Text == Old) return;
    if (const QString Problem = NameProblem(Text); !Problem.isEmpty()) throw EZipError(Utf8(Problem));

    std::vector<TTorvaEntries::TRenaming> Renamings;
    const QString Parent = Target.Folder ? ParentOf(Target.Path) : QString();
    const QString NewFolder = Parent + Text + QLatin1Char('\\');
    if (Target.Folder) {
        Renamings = ops::FolderRenamings(Torva1.Entries(), Utf8(Target.Path), Utf8(NewFolder));
    } else {
        const TTorvaEntriesEntry& Entry = Torva1.Entries().Items(Target.Index);
        Renamings = {{Target.Index, ops::StoredNameIn(ops::ShownName(Entry).Folder, Utf8(Text))}};
    }
    if (Renamings.empty()) return;

    const bool WasFiltered = TorvaListView1->Filtered();
    QString Shown = TorvaListView1->FilterFolder();
    // A folder shown in the list that the rename moves is shown under its new name.
    if (Target.Folder && Shown.startsWith(Target.Path, Qt::CaseInsensitive))
        Shown = NewFolder + Shown.mid(Target.Path.size());
    RunLong(tr("Renaming"), false, [&] { Torva1.Entries().RenameBatch(Renamings); });
    if (!Torva1.IsZipFile()) return;
    if (Target.InTree) {
        TorvaTreeView1->SelectFolder(NewFolder);
        return;
    }
    if (WasFiltered && TorvaListView1->Filtered()) TorvaTreeView1->SelectFolder(Shown);
    // The renamed item stays the selected one.
    for (int Item = 0; Item < TorvaListView1->Count(); ++Item)
        if (TorvaListView1->Caption(Item) == Text && IsFolderItem(Item) == Target.Folder) {
            TorvaListView1->ClearSelection();
            TorvaListView1->SetSelected(Item, true);
            TorvaListView1->SetItemFocused(Item);
            TorvaListView1->MakeVisible(Item);
            break;
        }
}
