// The form's commands: every menu item, toolbar button and shortcut is present with its
// caption and runs its command; the list's menu wins for shared shortcuts while the list has
// the focus; errors inside a command end up in an error box and the program goes on.
#include "AppTestSupport.h"

#include "Unit2.h"
#include "Unit3.h"

#include <QMenuBar>
#include <QTimer>
#include <QTest>
#include <QToolButton>

namespace {

class CommandTable : public AppTest {};

TEST_F(CommandTable, EveryMenuItemHasItsCaptionAndShortcut) {
    const struct {
        const char* Menu;
        const char* Name;
        const char* Caption;
        const char* Shortcut;
    } Items[] = {
        {"File1", "NewZipArchive1", "&New Zip Archive", "Ctrl+N"},
        {"File1", "OpenZipArchive1", "&Open Zip Archive", "Ctrl+O"},
        {"File1", "Saveas1", "&Save Zip Archive as", "Ctrl+S"},
        {"File1", "N2", "", ""},
        {"File1", "TestZipIntegrity1", "&Test Zip Archive Integrity", "Ctrl+T"},
        {"File1", "N3", "", ""},
        {"File1", "CloseZipArchive1", "&Close Zip Archive", "Ctrl+W"},
        {"File2", "SelectAll1", "&Select All", "Ctrl+A"},
        {"File2", "DelesectAll1", "&Deselect All", "Ctrl+D"},
        {"File2", "InvertSelection1", "&Invert Selection", "Ctrl+I"},
        {"File2", "N6", "", ""},
        {"File2", "AddFiletoZip1", "&Add Files to Zip", "Ctrl+F"},
        {"File2", "AddFolder1", "Add &Folder...", "Ctrl+Shift+F"},
        {"File2", "ProtectwithaPassword1", "&Protect with a password", ""},
        {"File2", "N1", "", ""},
        {"File2", "SaveSelectedFileas1", "Sa&ve Selected File as ...", "Ctrl+Alt+S"},
        {"File2", "N5", "", ""},
        {"File2", "ExtractSelectedFiles1", "&Extract Selected Files", "Ctrl+E"},
        {"File2", "ExtractAllFiles1", "E&xtract All Files", "Ctrl+Alt+A"},
        {"File2", "N4", "", ""},
        {"File2", "DeleteSelectedFilesfrpmZip1", "Delete Selected Files", "Del"},
        {"File2", "Rename1", "&Rename", "F2"},
        {"ools1", "Find1", "Find &File", "F3"},
        {"PopupMenu2", "Open1", "&Open", ""},
        {"PopupMenu2", "ViewwithNotepad1", "View with &Notepad", ""},
        {"PopupMenu2", "N7", "", ""},
        {"PopupMenu2", "MenuItem11", "&Select All", "Ctrl+A"},
        {"PopupMenu2", "MenuItem12", "&Deselect All", "Ctrl+D"},
        {"PopupMenu2", "MenuItem13", "&Invert Selection", "Ctrl+I"},
        {"PopupMenu2", "MenuItem14", "", ""},
        {"PopupMenu2", "MenuItem15", "&Add Files", "Ctrl+F"},
        {"PopupMenu2", "MenuItem23", "Add &Folder...", "Ctrl+Shift+F"},
        {"PopupMenu2", "MenuItem16", "", ""},
        {"PopupMenu2", "MenuItem17", "Sa&ve Selected File as ...", "Ctrl+Alt+S"},
        {"PopupMenu2", "MenuItem18", "", ""},
        {"PopupMenu2", "MenuItem19", "&Extract Selected Files", "Ctrl+E"},
        {"PopupMenu2", "MenuItem20", "E&xtract All Files", "Ctrl+Alt+A"},
        {"PopupMenu2", "MenuItem21", "", ""},
        {"PopupMenu2", "MenuItem22", "Delete Selected Files", "Del"},
        {"PopupMenu2", "MenuItem24", "&Rename", "F2"},
        {"PopupMenu2", "N8", "", ""},
        {"PopupMenu2", "View1", "View", ""},
        {"View1", "LargeIcons1", "Large Icons", ""},
        {"View1", "SmallIcons1", "Small Icons", ""},
        {"View1", "List1", "List", ""},
        {"View1", "Report1", "Report", ""},
        {"PopupMenu3", "Insertfileinselectedfolder1", "Insert file in selected folder", ""},
        {"PopupMenu3", "MenuItem1", "", ""},
        {"PopupMenu3", "Deletefolder1", "Delete folder", ""},
        {"PopupMenu3", "Renamefolder1", "Rename folder", ""},
    };
    std::map<QString, int> Position;
    for (const auto& i : Items) {
        auto* Menu = Form->findChild<QMenu*>(QString::fromLatin1(i.Menu));
        ASSERT_TRUE(Menu) << i.Menu;
        QAction* Action = nullptr;
        if (auto* Sub = Form->findChild<QMenu*>(QString::fromLatin1(i.Name)))
            Action = Sub->menuAction();
        else
            Action = Form->findChild<QAction*>(QString::fromLatin1(i.Name));
        ASSERT_TRUE(Action) << i.Name;
        const qsizetype At = Menu->actions().indexOf(Action);
        ASSERT_GE(At, 0) << i.Name << " is not in " << i.Menu;
        EXPECT_EQ(At, Position[QString::fromLatin1(i.Menu)]++) << i.Name;  // in table order
        EXPECT_EQ(Action->isSeparator(), *i.Caption == 0) << i.Name;
        if (*i.Caption) {
            EXPECT_EQ(Action->text(), QString::fromLatin1(i.Caption)) << i.Name;
        }
        EXPECT_EQ(Action->shortcut(), QKeySequence(QString::fromLatin1(i.Shortcut))) << i.Name;
    }
    QStringList Headings;
    for (QAction* a : Form->MainMenu1->actions()) Headings << a->text();
    EXPECT_EQ(Headings, (QStringList{"&File", "Act&ions", "&Tools"}));
}

TEST_F(CommandTable, TheToolbarAndTheBarHaveTheirCaptionsAndPictures) {
    const struct {
        const char* Name;
        const char* Caption;
    } Buttons[] = {{"ToolButton1", "    &New    "}, {"ToolButton2", "&Open"},     {"ToolButton10", "&Save as"},
                   {"ToolButton3", "&Add"},         {"ToolButton4", "&Extract"},  {"ToolButton5", "&View"},
                   {"ToolButton6", "Note&pad"},     {"ToolButton7", "Test &Zip"}, {"ToolButton8", "&Delete"}};
    int Left = -1;
    for (const auto& b : Buttons) {
        auto* Button = Form->findChild<QToolButton*>(QString::fromLatin1(b.Name));
        ASSERT_TRUE(Button) << b.Name;
        EXPECT_EQ(Button->text(), QString::fromLatin1(b.Caption));
        EXPECT_FALSE(Button->icon().pixmap(32, 32).isNull()) << b.Name;
        EXPECT_EQ(Button->iconSize(), QSize(32, 32));
        // 59 x 52, wider where the caption needs it to be read whole.
        EXPECT_EQ(Button->height(), 52);
        EXPECT_GE(Button->width(), 59);
        EXPECT_LT(Button->fontMetrics().horizontalAdvance(Button->text().trimmed().remove(u'&')), Button->width());
        const int At = Form->ToolBar1->layout()->indexOf(Button);
        EXPECT_GT(At, Left) << b.Name;  // left to right in table order
        Left = At;
    }
    EXPECT_EQ(Form->Label1->text(), QStringLiteral("Find Fi&le:"));
    EXPECT_EQ(Form->Label1->buddy(), Form->Edit2);
    EXPECT_EQ(Form->Label2->text(), QStringLiteral("&Wildcard: "));
    EXPECT_EQ(Form->Label2->buddy(), Form->Edit1);
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("*.*"));
    EXPECT_TRUE(Form->Edit2->text().isEmpty());
    EXPECT_EQ(Form->Button4->text(), QStringLiteral("Find"));
    EXPECT_EQ(Form->Button1->text(), QStringLiteral("Filter"));
    EXPECT_EQ(Form->Button2->text(), QStringLiteral("Select"));
    EXPECT_EQ(Form->Button3->text(), QStringLiteral("Deselect"));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Torva Demo Application"));
    EXPECT_EQ(Form->OpenDialog2.Filter, QStringLiteral("All Files (*.*)|*.*"));
    EXPECT_TRUE(Form->OpenDialog2.Options & ofAllowMultiSelect);
    EXPECT_TRUE(Form->OpenDialog2.DefaultExt.isEmpty());
}

// Each of this window's commands, run from its menu item, button and shortcut, shows its
// own first effect: a dialog of its kind, the folder browser, a shell call or a view change.
TEST_F(CommandTable, MenuItemsButtonsAndShortcutsRunTheirCommands) {
    WriteFile(QStringLiteral("src/top.txt"), "top");
    WriteFile(QStringLiteral("src/two.txt"), "two");
    const QString Archive = ZipTree(QStringLiteral("src"), QStringLiteral("t.zip"));
    Open(Archive);
    Form->show();
    QApplication::setActiveWindow(Form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));

    auto Dialogs = [&] { return Script->Dialogs.size(); };
    auto LastDialog = [&] { return Script->Dialogs.back().Dialog; };
    // Open: the open dialog with the archive filter.
    for (auto Run : std::vector<std::function<void()>>{
             [&] { Form->OpenZipArchive1->trigger(); }, [&] { Form->ToolButton2->click(); },
             [&] { QTest::keyClick(Form.get(), Qt::Key_O, Qt::ControlModifier); }}) {
        const size_t Before = Dialogs();
        Run();
        ASSERT_EQ(Dialogs(), Before + 1);
        EXPECT_EQ(LastDialog().Kind, TFileDialog::dkOpen);
        EXPECT_TRUE(LastDialog().Options & ofFileMustExist);
    }
    // New: the save dialog, wherever the focus is.
    for (auto Run : std::vector<std::function<void()>>{
             [&] { Form->NewZipArchive1->trigger(); }, [&] { Form->ToolButton1->click(); },
             [&] { QTest::keyClick(Form->Edit1, Qt::Key_N, Qt::ControlModifier); }}) {
        const size_t Before = Dialogs();
        Run();
        ASSERT_EQ(Dialogs(), Before + 1);
        EXPECT_EQ(LastDialog().Kind, TFileDialog::dkSave);
    }
    // Close (Ctrl+W), then open again.
    QTest::keyClick(Form.get(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Torva Demo"));
    Open(Archive);

    // Ctrl+Alt+A: all files, with the focus in the list (one file selected) as on the tree.
    List().ActiveView()->setFocus();
    SelectOnly({"top.txt"});
    size_t Before = Dialogs();
    QTest::keyClick(List().ActiveView(), Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Dialogs(), Before);
    ASSERT_EQ(Script->Browses.size(), 1u);  // Extract All Files
    Tree().setFocus();
    QTest::keyClick(&Tree(), Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(Script->Browses.size(), 2u);
    EXPECT_EQ(Dialogs(), Before);
    // The list's own "Extract All Files" item too.
    SelectOnly({"top.txt", "two.txt"});
    Form->MenuItem20->trigger();
    EXPECT_EQ(Script->Browses.size(), 3u);
    Form->ExtractSelectedFiles1->trigger();
    Form->ToolButton4->click();
    QTest::keyClick(List().ActiveView(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(Script->Browses.size(), 6u);
    Form->ExtractAllFiles1->trigger();
    EXPECT_EQ(Script->Browses.size(), 7u);

    // Open and View with Notepad from the list's menu; Save Selected File as from all three.
    SelectOnly({"top.txt"});
    Form->Open1->trigger();
    EXPECT_EQ(Script->ShellCalls.size(), 1u);
    Form->ViewwithNotepad1->trigger();
    EXPECT_EQ(Script->Programs.size(), 1u);
    Before = Dialogs();
    Form->SaveSelectedFileas1->trigger();
    Form->MenuItem17->trigger();
    QTest::keyClick(List().ActiveView(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Dialogs(), Before + 3);

    // View styles.
    const std::pair<QAction*, TTorvaListView::TViewStyle> Styles[] = {{Form->LargeIcons1, TTorvaListView::vsIcon},
                                                                      {Form->SmallIcons1, TTorvaListView::vsSmallIcon},
                                                                      {Form->List1, TTorvaListView::vsList},
                                                                      {Form->Report1, TTorvaListView::vsReport}};
    for (const auto& [Action, Style] : Styles) {
        Action->trigger();
        EXPECT_EQ(List().ViewStyle(), Style);
    }
    Form->hide();
}

// The editing, selection, find and test commands, from every menu item, button and key
// that carries them: each shows its own first effect.
TEST_F(CommandTable, EditingSelectionFindAndTestCommandsAreWired) {
    WriteFile(QStringLiteral("src/top.txt"), "top");
    WriteFile(QStringLiteral("src/two.txt"), "two");
    WriteFile(QStringLiteral("src/docs/d.txt"), "d");
    Open(ZipTree(QStringLiteral("src"), QStringLiteral("t.zip")));
    Form->show();
    QApplication::setActiveWindow(Form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    QWidget* ListView = List().ActiveView();
    using TRun = std::function<void()>;
    auto Key = [](QWidget* Target, Qt::Key K, Qt::KeyboardModifiers M = Qt::NoModifier) {
        return TRun([=] { QTest::keyClick(Target, K, M); });
    };
    auto Trigger = [](QAction* A) { return TRun([=] { A->trigger(); }); };
    auto Click = [](QAbstractButton* B) { return TRun([=] { B->click(); }); };

    // Dialogs: Save as runs the save dialog, Add and Insert the add dialog (all cancelled).
    const struct {
        std::vector<TRun> Runs;
        TFileDialog::TKind Kind;
        bool Multi;
    } DialogCommands[] = {
        {{Trigger(Form->Saveas1), Click(Form->ToolButton10), Key(ListView, Qt::Key_S, Qt::ControlModifier)},
         TFileDialog::dkSave,
         false},
        {{Trigger(Form->AddFiletoZip1), Trigger(Form->MenuItem15), Click(Form->ToolButton3),
          Key(ListView, Qt::Key_F, Qt::ControlModifier), Key(Form->Edit1, Qt::Key_F, Qt::ControlModifier)},
         TFileDialog::dkOpen,
         true},
    };
    for (const auto& c : DialogCommands)
        for (const TRun& Run : c.Runs) {
            const size_t Before = Script->Dialogs.size();
            Run();
            ASSERT_EQ(Script->Dialogs.size(), Before + 1);
            EXPECT_EQ(Script->Dialogs.back().Dialog.Kind, c.Kind);
            EXPECT_EQ(bool(Script->Dialogs.back().Dialog.Options & ofAllowMultiSelect), c.Multi);
        }
    // Add Folder: the folder browser, from both menus, the toolbar and Ctrl+Shift+F anywhere.
    for (const TRun& Run : {Trigger(Form->AddFolder1), Trigger(Form->MenuItem23), Click(Form->ToolButton12),
                            Key(ListView, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier),
                            Key(Form->Edit1, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier)}) {
        const size_t Browsed = Script->Browses.size();
        Run();
        ASSERT_EQ(Script->Browses.size(), Browsed + 1);
        EXPECT_EQ(Script->Browses.back().Title, QStringLiteral("Add Folder to Zip"));
    }
    Tree().SelectFolder(QString());
    size_t Before = Script->Dialogs.size();
    Form->Insertfileinselectedfolder1->trigger();
    EXPECT_EQ(Script->Dialogs.size(), Before + 1);

    // Deletions ask first (answered No: nothing is removed).
    const int Entries = Form->Torva1.Entries().Count();
    SelectOnly({"top.txt"});
    for (const TRun& Run : {Trigger(Form->DeleteSelectedFilesfrpmZip1), Trigger(Form->MenuItem22),
                            Click(Form->ToolButton8), Key(ListView, Qt::Key_Delete)}) {
        Script->MessageAnswers.push_back(QMessageBox::No);
        const size_t Asked = Script->Messages.size();
        Run();
        ASSERT_EQ(Script->Messages.size(), Asked + 1);
        EXPECT_EQ(Script->Messages.back().Text, QStringLiteral("Delete \"top.txt\" from the archive?"));
        EXPECT_EQ(Script->Messages.back().Caption, QStringLiteral("Question"));
    }
    Script->MessageAnswers.push_back(QMessageBox::No);
    Form->Deletefolder1->trigger();
    EXPECT_EQ(Script->Messages.back().Text, QStringLiteral("Are you sure to delete selected folder from archive?"));
    EXPECT_EQ(Form->Torva1.Entries().Count(), Entries);

    // Selection: all, none, inverted, from both menus and by key in the list.
    const int Count = List().Count();
    const struct {
        std::vector<TRun> Runs;
        int Selected;
    } Selections[] = {
        {{Trigger(Form->SelectAll1), Trigger(Form->MenuItem11), Key(ListView, Qt::Key_A, Qt::ControlModifier)}, Count},
        {{Trigger(Form->DelesectAll1), Trigger(Form->MenuItem12), Key(ListView, Qt::Key_D, Qt::ControlModifier)}, 0},
    };
    for (const auto& c : Selections)
        for (const TRun& Run : c.Runs) {
            SelectOnly({"top.txt"});
            Run();
            EXPECT_EQ(List().SelCount(), c.Selected);
        }
    for (const TRun& Run :
         {Trigger(Form->InvertSelection1), Trigger(Form->MenuItem13), Key(ListView, Qt::Key_I, Qt::ControlModifier)}) {
        SelectOnly({"top.txt"});
        Run();
        EXPECT_EQ(List().SelCount(), Count - 1);
        EXPECT_FALSE(List().IsSelected(Item("top.txt")));
    }

    // The bar: Select and Deselect by mask, Find (button and Enter), Filter (button and Enter).
    List().ClearSelection();
    Form->Edit1->setText(QStringLiteral("t*"));
    Form->Button2->click();
    EXPECT_EQ(List().SelCount(), 2);
    Form->Edit1->setText(QStringLiteral("two*"));
    Form->Button3->click();
    EXPECT_EQ(List().SelectedItems(), QList<int>{Item("top.txt")});
    Form->Edit2->setText(QStringLiteral("d.txt"));
    Form->Button4->click();
    EXPECT_EQ(List().FilterFolder(), QStringLiteral("docs\\"));
    Tree().SelectFolder(QString());
    QTest::keyClick(Form->Edit2, Qt::Key_Return);
    EXPECT_EQ(List().FilterFolder(), QStringLiteral("docs\\"));
    Tree().SelectFolder(QString());
    Form->Edit1->setText(QStringLiteral("two*"));
    Form->Button1->click();
    EXPECT_EQ(List().FilterWildcard(), QStringLiteral("two*"));
    Form->Edit1->setText(QStringLiteral("*.*"));
    QTest::keyClick(Form->Edit1, Qt::Key_Enter);
    EXPECT_EQ(List().FilterWildcard(), QStringLiteral("*.*"));

    // Find File (menu and F3) makes a new find window each time.
    const qsizetype Windows = Form->findChildren<TForm3*>().size();
    Form->Find1->trigger();
    QTest::keyClick(Form.get(), Qt::Key_F3);
    EXPECT_EQ(Form->findChildren<TForm3*>().size(), Windows + 2);
    for (TForm3* w : Form->findChildren<TForm3*>()) w->hide();

    // The integrity test (menu, button, Ctrl+T) shows the modal test window; close it.
    int Shown = 0;
    for (const TRun& Run : {Trigger(Form->TestZipIntegrity1), Click(Form->ToolButton7),
                            Key(Form.get(), Qt::Key_T, Qt::ControlModifier)}) {
        QTimer Closer;
        bool Seen = false;
        QObject::connect(&Closer, &QTimer::timeout, [&] {
            if (auto* Test = qobject_cast<TForm2*>(QApplication::activeModalWidget())) {
                Seen = true;
                Test->Button1->click();  // no lasting effect while the test still runs
            }
        });
        Closer.start(10);
        QApplication::setActiveWindow(Form.get());  // back from the previous modal window
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Run();
        Shown += Seen;
    }
    EXPECT_EQ(Shown, 3);
    Form->hide();
}

TEST_F(CommandTable, AnErrorInsideACommandIsShownAndTheProgramGoesOn) {
    // An archive that cannot be opened for reading and writing: the engine raises.
    const QString Missing = Path(QStringLiteral("missing/none.zip"));
    Open(Missing);
    ASSERT_EQ(Script->Messages.size(), 1u);
    EXPECT_EQ(Script->Messages[0].Caption, QStringLiteral("Error"));
    EXPECT_EQ(Script->Messages[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(Script->Messages[0].Text.startsWith(QStringLiteral("Cannot open file \"")))
        << Script->Messages[0].Text.toStdString();
    EXPECT_FALSE(Form->Torva1.IsZipFile());
    // The caption still shows the previous name.
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Torva Demo Application"));

    // The window goes on working.
    WriteFile(QStringLiteral("src/top.txt"), "top");
    Open(ZipTree(QStringLiteral("src"), QStringLiteral("ok.zip")));
    EXPECT_TRUE(Form->Torva1.IsZipFile());
    EXPECT_EQ(Captions(), QStringList{"top.txt"});

    // An error raised inside the refresh (a malformed filter) ends that command with one box.
    List().SetFiltered(true);
    try {
        List().SetFilterWildcard(QStringLiteral("[a"));
    } catch (const std::exception&) {}
    Form->CloseZipArchive1->trigger();
    Open(Path(QStringLiteral("ok.zip")));
    EXPECT_EQ(Script->Messages.size(), 2u);
    EXPECT_EQ(Script->Messages.back().Text, QStringLiteral("'[a' is an invalid mask at (3)"));

    // An error raised in a step that Qt delivers inside a command (the tree's selection
    // change during Find) is shown once, when that command ends.
    WriteFile(QStringLiteral("src/docs/d.txt"), "d");
    List().SetFilterWildcard(QString());
    Open(ZipTree(QStringLiteral("src"), QStringLiteral("docs.zip")));
    const size_t Before = Script->Messages.size();
    try {
        List().SetFilterWildcard(QStringLiteral("[a"));
    } catch (const std::exception&) {}
    Form->Edit2->setText(QStringLiteral("d.txt"));
    Form->Button4->click();
    ASSERT_EQ(Script->Messages.size(), Before + 1);
    EXPECT_EQ(Script->Messages.back().Text, QStringLiteral("'[a' is an invalid mask at (3)"));
    EXPECT_EQ(Tree().GetSelectedFolder(), QStringLiteral("docs\\"));
}

}  // namespace
