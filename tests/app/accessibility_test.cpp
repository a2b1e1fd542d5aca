// The windows through Qt's accessibility interface, as a screen reader sees them: every
// control has a name, the window's own controls a description too, and the toolbar's buttons
// take the keyboard focus like the other buttons.
#include "AppTestSupport.h"

#include "Unit2.h"
#include "Unit3.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

// What a screen reader finds without a name: the visible elements below Root that are
// controls, in the form "role objectName (class)". Spoken gets the names it finds.
QStringList Nameless(QWidget* Root, QStringList* Spoken = nullptr) {
    QStringList Found;
    std::function<void(QAccessibleInterface*, int)> Walk = [&](QAccessibleInterface* Node, int Depth) {
        // Covers children for which the interface tree returns null or an entry that is no longer
        // valid; the depth limit of 40 ends the recursion if the hierarchy should refer back to
        // itself.
        if (!Node || !Node->isValid() || Depth > 40) return;
        const QAccessible::State State = Node->state();
        // Returning here drops the whole subtree, not just this node, so neither Found nor Spoken
        // learns anything of hidden parts. Callers therefore show the window and wait until it is
        // exposed before they walk it.
        if (State.invisible || State.offscreen) return;
        const QAccessible::Role Role = Node->role();
        // Containers and the rows and cells of the views are spoken through their contents.
        const bool Container =
            Role == QAccessible::Client || Role == QAccessible::Pane || Role == QAccessible::Grouping ||
            Role == QAccessible::Separator || Role == QAccessible::Row || Role == QAccessible::Cell ||
            Role == QAccessible::TreeItem || Role == QAccessible::ListItem || Role == QAccessible::ColumnHeader ||
            Role == QAccessible::RowHeader || Role == QAccessible::Graphic || Role == QAccessible::Border;
        // Recorded before the container test, so Spoken also holds the names of tree items and
        // cells, which are exempt from the check below. That is how a caller can look for a folder
        // such as "docs" in it.
        if (Spoken) *Spoken << Node->text(QAccessible::Name);
        // A name of blanks alone counts as none, since nothing would be spoken for it.
        if (!Container && Node->text(QAccessible::Name).trimmed().isEmpty()) {
            // An accessible element need not be backed by a QObject; such an element is reported
            // by its role number with empty name and class.
            QObject* Object = Node->object();
            Found << QStringLiteral("role %1 %2 (%3)")
                         .arg(int(Role))
                         .arg(Object ? Object->objectName() : QString())
                         .arg(Object ? QString::fromLatin1(Object->metaObject()->className()) : QString());
        }
        // Children are walked whatever the verdict on their parent, so controls inside an exempt
        // container are still checked.
        for (int i = 0; i < Node->childCount(); ++i) Walk(Node->child(i), Depth + 1);
    };
    // Root itself is checked too, at depth 0. If it is not visible the walk ends at once and the
    // result is empty.
    Walk(QAccessible::queryAccessibleInterface(Root), 0);
    return Found;
}

// The window's named controls that have no accessible description.
QStringList Undescribed(QWidget* Root, const QStringList& Names) {
    QStringList Found;
    for (const QString& Name : Names) {
        // findChild searches only below Root, so Root is compared by itself first; this lets a
        // list include the window, as "TForm1" does.
        auto* Widget = Root->objectName() == Name ? Root : Root->findChild<QWidget*>(Name);
        if (!Widget) {
            // A name that matches no widget is a finding as well, so a renamed or removed control
            // makes the test fail instead of silently leaving the check.
            Found << Name + QStringLiteral(" (missing)");
            continue;
        }
        QAccessibleInterface* Node = QAccessible::queryAccessibleInterface(Widget);
        // A description without a name is reported too: both texts have to be there.
        if (!Node || Node->text(QAccessible::Description).isEmpty() || Node->text(QAccessible::Name).isEmpty())
            Found << Name;
    }
    return Found;
}

// Adds nothing to AppTest but the suite's name; each test still gets its own scratch folder,
// scripted interaction and main window from SetUp.
class Accessibility : public AppTest {};

TEST_F(Accessibility, EveryControlOfTheMainWindowHasANameAndADescription) {
    WriteFile(QStringLiteral("src/docs/a.txt"), "a");
    WriteFile(QStringLiteral("src/b.txt"), "b");
    Open(ZipTree(QStringLiteral("src"), QStringLiteral("a.zip")));
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    for (const auto Style : {TTorvaListView::vsReport, TTorvaListView::vsIcon}) {
        List().SetViewStyle(Style);
        // Lets the events posted by the change of style be handled before the tree of controls is
        // read.
        QApplication::processEvents();
        QStringList Spoken;
        // The findings are compared as one string with "", so a failure prints the offending
        // controls, one to a line.
        EXPECT_EQ(Nameless(Form.get(), &Spoken).join(u'\n').toStdString(), "") << "view style " << int(Style);
        // The walk reaches the controls, the views and their items.
        for (const char* Name : {"New", "Find file", "Wildcard", "Archive folders", "Archive files", "b.txt", "docs"})
            EXPECT_TRUE(Spoken.contains(QLatin1String(Name))) << Name << " in view style " << int(Style);
    }
    EXPECT_EQ(
        Undescribed(Form.get(),
                    {QStringLiteral("TForm1"),         QStringLiteral("ToolBar1"),     QStringLiteral("ToolButton1"),
                     QStringLiteral("ToolButton2"),    QStringLiteral("ToolButton10"), QStringLiteral("ToolButton3"),
                     QStringLiteral("ToolButton4"),    QStringLiteral("ToolButton5"),  QStringLiteral("ToolButton6"),
                     QStringLiteral("ToolButton7"),    QStringLiteral("ToolButton8"),  QStringLiteral("Panel2"),
                     QStringLiteral("Label1"),         QStringLiteral("Edit2"),        QStringLiteral("Button4"),
                     QStringLiteral("Label2"),         QStringLiteral("Edit1"),        QStringLiteral("Button1"),
                     QStringLiteral("Button2"),        QStringLiteral("Button3"),      QStringLiteral("TorvaTreeView1"),
                     QStringLiteral("TorvaListView1"), QStringLiteral("StatusBar1"),   QStringLiteral("ProgressBar"),
                     QStringLiteral("MainMenu1"),      QStringLiteral("File1"),        QStringLiteral("File2"),
                     QStringLiteral("ools1"),          QStringLiteral("PopupMenu2"),   QStringLiteral("PopupMenu3")})
            .join(u'\n')
            .toStdString(),
        "");
    EXPECT_EQ(Form->ToolButton1->accessibleName(), QStringLiteral("New"));  // the caption without "&" and blanks
    EXPECT_EQ(Form->Edit1->accessibleName(), QStringLiteral("Wildcard"));
}

TEST_F(Accessibility, TheMenusAndTheirItemsHaveNames) {
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    for (QMenu* Menu : {Form->File1, Form->File2, Form->ools1, Form->PopupMenu2, Form->PopupMenu3}) {
        // popup returns at once, unlike exec, so the menu can be inspected while it is open; it is
        // hidden again before the next one is shown.
        Menu->popup(Form->mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Menu));
        EXPECT_EQ(Nameless(Menu).join(u'\n').toStdString(), "") << Menu->objectName().toStdString();
        EXPECT_FALSE(Menu->accessibleDescription().isEmpty()) << Menu->objectName().toStdString();
        Menu->hide();
    }
}

TEST_F(Accessibility, TheTestAndFindWindowsNameEveryControl) {
    WriteFile(QStringLiteral("src/b.txt"), "b");
    Open(ZipTree(QStringLiteral("src"), QStringLiteral("a.zip")));
    QStringList TestNameless, TestUndescribed;
    bool Seen = false;
    // The test window is modal and runs inside the trigger call below, so the checks are made from
    // a timer that fires in that window's own event loop. With interval 0 it fires whenever the
    // loop has no other events waiting.
    QTimer Poll;
    Poll.setInterval(0);
    QObject::connect(&Poll, &QTimer::timeout, [&] {
        auto* Window = qobject_cast<TForm2*>(QApplication::activeModalWidget());
        // Passes over the rounds in which the window is not up yet, is still testing, or has not
        // shown its StaticText1. The walk skips hidden controls, so an earlier look would miss
        // that one.
        if (!Window || Window->Testing() || !Window->StaticText1->isVisible()) return;
        Seen = true;
        TestNameless = Nameless(Window);
        TestUndescribed = Undescribed(
            Window, {QStringLiteral("StringGrid1"), QStringLiteral("Button1"), QStringLiteral("StaticText1")});
        // Stopped before the click, so that no further round runs while the window handles it.
        Poll.stop();
        Window->Button1->click();
    });
    Poll.start();
    Form->TestZipIntegrity1->trigger();
    // Without this, the two lists would be empty, and the checks below would pass, even if the
    // window had never been looked at.
    ASSERT_TRUE(Seen);
    EXPECT_EQ(TestNameless.join(u'\n').toStdString(), "");
    EXPECT_EQ(TestUndescribed.join(u'\n').toStdString(), "");

    Form->Find1->trigger();
    ASSERT_TRUE(Form3);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form3));
    EXPECT_EQ(Nameless(Form3).join(u'\n').toStdString(), "");
    EXPECT_EQ(Undescribed(Form3, {QStringLiteral("Label1"), QStringLiteral("Edit1"), QStringLiteral("Button1"),
                                  QStringLiteral("Button2")})
                  .join(u'\n')
                  .toStdString(),
              "");
    delete Form3;
}

// Tab reaches the toolbar's buttons as it reaches the other buttons, and Space on one runs
// its command.
TEST_F(Accessibility, TheToolbarButtonsTakeTheKeyboardFocus) {
    WriteFile(QStringLiteral("src/b.txt"), "b");
    Open(ZipTree(QStringLiteral("src"), QStringLiteral("a.zip")));
    // Open has already recorded one dialog, so the later check counts from here: 1 before the key
    // press, 2 after it.
    const size_t Before = Script->Dialogs.size();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    QSet<QWidget*> Reached;
    QWidget* Start = Form->Edit2;
    Start->setFocus();
    QWidget* Now = Start;
    // Start is not put in Reached, so the focus may come round to it once. The loop ends when a
    // widget is met a second time, when nothing has the focus, or after 40 presses.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(Now, Qt::Key_Tab);
        Now = QApplication::focusWidget();
        if (!Now || Reached.contains(Now)) break;
        Reached.insert(Now);
    }
    for (QToolButton* Button : Form->ToolBar1->findChildren<QToolButton*>())
        EXPECT_TRUE(Reached.contains(Button)) << Button->objectName().toStdString();

    // Open has used up the only queued answer, so the dialog opened by Space is recorded and then
    // cancelled.
    Form->ToolButton2->setFocus();
    QTest::keyClick(Form->ToolButton2, Qt::Key_Space);
    ASSERT_EQ(Script->Dialogs.size(), Before + 1);
    EXPECT_EQ(Script->Dialogs.back().Dialog.Title, QStringLiteral("Open Zip Archive"));
}

}  // namespace

namespace {

// The commands found only in the views' own menus (the view styles, Insert file, Delete
// folder) are reached from the keyboard too: the Menu key (or Shift+F10) opens the menu of
// the view that has the focus.
TEST_F(Accessibility, TheMenuKeyOpensTheViewsMenus) {
    WriteFile(QStringLiteral("src/docs/a.txt"), "a");
    Open(ZipTree(QStringLiteral("src"), QStringLiteral("a.zip")));
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    const struct {
        QWidget* View;
        QMenu* Menu;
    } Cases[] = {{List().ActiveView(), Form->PopupMenu2}, {Form->TorvaTreeView1, Form->PopupMenu3}};
    for (const auto& Case : Cases) {
        Case.View->setFocus();
        // What the desktop sends for the Menu key or Shift+F10.
        QContextMenuEvent Key(QContextMenuEvent::Keyboard, QPoint(5, 5), Case.View->mapToGlobal(QPoint(5, 5)));
        // sendEvent delivers the event before it returns, but the menu may appear later, hence the
        // wait of up to 2000 ms.
        QApplication::sendEvent(Case.View, &Key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Case.Menu->isVisible(); }, 2000))
            << Case.Menu->objectName().toStdString();
        Case.Menu->hide();
    }
}

}  // namespace

namespace {

// The Properties window and the repair report name every control too.
TEST_F(Accessibility, ThePropertiesAndRepairWindowsNameEveryControl) {
    WriteFile(QStringLiteral("src/one.txt"), QByteArray(5000, '1'));
    WriteFile(QStringLiteral("src/two.txt"), QByteArray(5000, '2'));
    const QString Whole = ZipTree(QStringLiteral("src"), QStringLiteral("whole.zip"));
    Open(Whole);
    Form->Properties1->trigger();
    // The window is still open after trigger returns and is found by its object name among the
    // form's children.
    auto* Properties = Form->findChild<QDialog*>(QStringLiteral("PropertiesDialog"));
    ASSERT_NE(Properties, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Properties));
    EXPECT_EQ(Nameless(Properties).join(u'\n').toStdString(), "");
    Properties->close();

    QFile File(Whole);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    QByteArray Bytes = File.readAll();
    // Cuts at the first central directory header. The local headers and file data before it stay,
    // while the directory and the end record after it go, so the repair has to work from the
    // entries themselves.
    Bytes.truncate(Bytes.indexOf("PK\x01\x02"));  // the directory is gone
    WriteFile(QStringLiteral("cut.zip"), Bytes);
    // Answers are taken in the order queued: first the damaged archive to read, then the path for
    // the repaired one.
    Script->FileAnswers.push_back(QStringList{Path(QStringLiteral("cut.zip"))});
    Script->FileAnswers.push_back(QStringList{Path(QStringLiteral("fixed.zip"))});
    Form->RepairArchive1->trigger();
    auto* Report = Form->findChild<QDialog*>(QStringLiteral("RepairReportDialog"));
    ASSERT_NE(Report, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Report));
    EXPECT_EQ(Nameless(Report).join(u'\n').toStdString(), "");
    EXPECT_EQ(Undescribed(Report, {QStringLiteral("RepairEntries")}).join(u'\n').toStdString(), "");
    Report->close();
}

}  // namespace
