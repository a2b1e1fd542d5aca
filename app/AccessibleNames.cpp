/*
 * Gives the controls of three windows the names and descriptions that a screen reader says. Each
 * window has one function that passes its controls to SetAccessible, with texts translated in that
 * window's own context. An empty name means that the control's caption is read at that moment and
 * stripped of its access key, so captions and titles must be set, in the right language, before
 * these functions run. A caption changed later does not reach the stored name until the function
 * is called again.
 */
#include "AccessibleNames.h"

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

#include "TorvaHeaderView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeView>

namespace {

// A caption as a screen reader says it: without the access key's "&" and the blanks around.
QString Spoken(QString Caption) {
    // A doubled "&&" is a literal ampersand, so it is parked as the character \x01 while the
    // single ones are removed, then put back as one "&". For example, "&Save && close" becomes
    // "Save & close". Removing first would lose the literal ampersand.
    Caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    Caption.remove(u'&');
    Caption.replace(u'\x01', u'&');
    return Caption.trimmed();
}

// Buttons, labels and menus each hold their caption in a property of their own, so the classes are
// tried in turn before the window title. Tool buttons fall under the button case. Widget must not
// be null, which SetAccessible checks first. A widget with none of these gives an empty string, so
// it needs an explicit name.
QString CaptionOf(const QWidget* Widget) {
    if (const auto* Button = qobject_cast<const QAbstractButton*>(Widget)) return Button->text();
    if (const auto* Label = qobject_cast<const QLabel*>(Widget)) return Label->text();
    if (const auto* Menu = qobject_cast<const QMenu*>(Widget)) return Menu->title();
    return Widget->windowTitle();
}

}  // namespace

void SetAccessible(QWidget* Widget, const QString& Name, const QString& Description) {
    // A null control is skipped, so a caller may pass a pointer that is unset, provided it does
    // not dereference it first.
    if (!Widget) return;
    Widget->setAccessibleName(Name.isEmpty() ? Spoken(CaptionOf(Widget)) : Name);
    Widget->setAccessibleDescription(Description);
}

// ToolBar1, Splitter1, TorvaListView1 and StatusBar1 are dereferenced below, so the form's
// controls must exist before this call, although SetAccessible itself accepts null.
void NameMainWindow(TForm1& F) {
    SetAccessible(&F, TForm1::tr("Torva"), TForm1::tr("Browse, test and edit a ZIP archive"));
    SetAccessible(F.ToolBar1, TForm1::tr("Toolbar"), TForm1::tr("The main commands"));
    SetAccessible(F.ToolButton1, QString(), TForm1::tr("Creates a new, empty archive"));
    SetAccessible(F.ToolButton2, QString(), TForm1::tr("Opens an archive"));
    SetAccessible(F.ToolButton10, QString(), TForm1::tr("Saves the archive under another name"));
    SetAccessible(F.ToolButton3, QString(), TForm1::tr("Adds files to the archive"));
    SetAccessible(F.ToolButton12, QString(), TForm1::tr("Adds a folder with everything in it to the archive"));
    SetAccessible(F.ToolButton4, QString(), TForm1::tr("Extracts the selected entries"));
    SetAccessible(F.ToolButton5, QString(), TForm1::tr("Opens the selected entry with its program"));
    SetAccessible(F.ToolButton6, QString(), TForm1::tr("Shows the selected entry in a text editor"));
    SetAccessible(F.ToolButton7, QString(), TForm1::tr("Tests every entry of the archive"));
    SetAccessible(F.ToolButton8, QString(), TForm1::tr("Deletes the selected entries from the archive"));
    // The toolbar's buttons take the keyboard focus from Tab, as the other buttons do.
    for (QToolButton* Button : F.ToolBar1->findChildren<QToolButton*>()) Button->setFocusPolicy(Qt::TabFocus);

    SetAccessible(F.Panel2, TForm1::tr("Filter and find bar"),
                  TForm1::tr("Finds entries by name and filters or selects the list by a wildcard"));
    SetAccessible(F.Label1, QString(), TForm1::tr("The name or wildcard to find"));
    SetAccessible(F.Edit2, TForm1::tr("Find file"),
                  TForm1::tr("The name or wildcard to find; Enter finds the next matching entry"));
    SetAccessible(F.Button4, QString(), TForm1::tr("Finds the next entry whose name matches"));
    SetAccessible(F.Label2, QString(), TForm1::tr("The wildcard for Filter, Select and Deselect"));
    SetAccessible(F.Edit1, TForm1::tr("Wildcard"),
                  TForm1::tr("The wildcard for Filter, Select and Deselect; Enter filters the list"));
    SetAccessible(F.Button1, QString(), TForm1::tr("Shows only the files that match the wildcard"));
    SetAccessible(F.Button2, QString(), TForm1::tr("Selects the items that match the wildcard"));
    SetAccessible(F.Button3, QString(), TForm1::tr("Deselects the items that match the wildcard"));

    SetAccessible(F.Splitter1, TForm1::tr("Folders and files"), TForm1::tr("The archive's folders beside its files"));
    // Handle 0 lies before the first widget and Qt keeps it hidden, so the loop starts at 1. With
    // two widgets count() is 2 and handle(1), the one between them, is named.
    for (int i = 1; i < F.Splitter1->count(); ++i)
        SetAccessible(F.Splitter1->handle(i), TForm1::tr("Divider"),
                      TForm1::tr("Drag it to share the width between the folders and the files"));
    SetAccessible(F.TorvaTreeView1, TForm1::tr("Archive folders"),
                  TForm1::tr("The folders of the archive; the selected one is shown in the file list"));
    // The list and both its views get the same texts, so whichever holds the focus is announced
    // alike.
    const QString ListName = TForm1::tr("Archive files");
    const QString ListDescription =
        TForm1::tr("The entries of the shown folder; Enter opens one, Backspace goes up one folder");
    SetAccessible(F.TorvaListView1, ListName, ListDescription);
    SetAccessible(F.TorvaListView1->ReportView(), ListName, ListDescription);
    SetAccessible(F.TorvaListView1->IconView(), ListName, ListDescription);
    SetAccessible(F.TorvaListView1->Header(), TForm1::tr("Columns"), TForm1::tr("Click a column to sort by it"));

    SetAccessible(F.StatusBar1, TForm1::tr("Status bar"), TForm1::tr("The archive's entries, sizes and selection"));
    SetAccessible(F.ProgressBar, TForm1::tr("Progress"), TForm1::tr("The progress of the running command"));
    // The summary and the status panel get fixed names: a name taken from their text would be a
    // copy of what they showed at this moment.
    SetAccessible(F.StatusSummary, TForm1::tr("Archive summary"),
                  TForm1::tr("The number of entries, their sizes and the selection"));
    SetAccessible(F.StatusPanel1, TForm1::tr("Status"), TForm1::tr("The focused entry, or what the last command did"));
    // This panel is looked up by its object name and skipped when the status bar has no such
    // child, so renaming the object silently drops these texts.
    if (QWidget* Panel0 = F.StatusBar1->findChild<QWidget*>(QStringLiteral("StatusPanel0")))
        SetAccessible(Panel0, TForm1::tr("Progress area"), TForm1::tr("Where the progress of a command shows"));

    SetAccessible(F.MainMenu1, TForm1::tr("Menu bar"), TForm1::tr("The window's menus"));
    SetAccessible(F.File1, QString(), TForm1::tr("Archives: new, open, save, test, close"));
    SetAccessible(F.RecentFiles1, QString(), TForm1::tr("The archives opened last"));
    SetAccessible(F.File2, QString(), TForm1::tr("Commands on the entries"));
    SetAccessible(F.ools1, QString(), TForm1::tr("Find and the archive comment"));
    SetAccessible(F.PopupMenu2, TForm1::tr("File list menu"), TForm1::tr("Commands on the selected entries"));
    SetAccessible(F.View1, QString(), TForm1::tr("How the file list shows its items"));
    SetAccessible(F.PopupMenu3, TForm1::tr("Folder tree menu"), TForm1::tr("Commands on the selected folder"));
}

void NameTestWindow(TForm2& F) {
    SetAccessible(&F, TForm2::tr("Integrity test"), TForm2::tr("The result of the test of every entry"));
    SetAccessible(F.StringGrid1, TForm2::tr("Test results"), TForm2::tr("Each entry with the result of its test"));
    SetAccessible(F.Button1, QString(), TForm2::tr("Closes the window once the test is over"));
    SetAccessible(F.Button2, QString(), TForm2::tr("Stops the test"));
    SetAccessible(F.ProgressBar1, TForm2::tr("Progress of the entry"), TForm2::tr("How far the test of the entry is"));
    SetAccessible(F.StaticText1, TForm2::tr("Summary"), TForm2::tr("How many entries passed, failed or were skipped"));
}

// The window's own name is left empty here, so it comes from the window title, which must be set
// before this call. The other two windows pass a fixed name.
void NameFindWindow(TForm3& F) {
    SetAccessible(&F, QString(), TForm3::tr("Finds an entry by name anywhere in the archive"));
    SetAccessible(F.Label1, QString(), TForm3::tr("The name or wildcard to find"));
    SetAccessible(F.Edit1, TForm3::tr("File name"), TForm3::tr("The name or wildcard to find"));
    SetAccessible(F.Button1, QString(), TForm3::tr("Finds the next entry whose name matches"));
    SetAccessible(F.Button2, QString(), TForm3::tr("Closes the window"));
}
