// The folder tree: building, folder merging and order, SelectFolder walks, GetSelectedFolder.
#include "TestPrinters.h"
#include "TorvaCollation.h"
#include "TorvaTreeView.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// Each value is the name's position in the list, so a dump shows where a node came from after
// sorting: {"b.txt", "c\\", "a.txt"} puts a.txt first with value 2.
TTreeInputList Names(std::initializer_list<QString> List) {
    TTreeInputList Result;
    int Index = 0;
    for (const QString& N : List) Result.push_back({N, Index++});
    return Result;
}

// The tree as text: one line per node, indented two blanks per level, "text=value".
QString Dump(const QTreeWidgetItem* Node, int Depth = 0) {
    // Children are taken in their order under the parent, so comparing dumps checks nesting,
    // sibling order and values at once. The expectations use -2 for the root, -1 for a folder and
    // the input's own number for a file.
    QString Out =
        QString(Depth * 2, u' ') + Node->text(0) + u'=' + QString::number(TTorvaTreeView::NodeValue(Node)) + u'\n';
    for (int I = 0; I < Node->childCount(); ++I) Out += Dump(Node->child(I), Depth + 1);
    return Out;
}

class TreeView : public ::testing::Test {
protected:
    // gtest makes a new fixture for every test, so the tree starts unbuilt. Repeated Built calls
    // within a test reuse this one widget and must each replace the earlier nodes.
    TTorvaTreeView Tree;
    QString Built(const TTreeInputList& Input, bool ShowFiles) {
        Tree.SetShowFiles(ShowFiles);
        Tree.BuildTree(Input);
        return Tree.RootNode() ? Dump(Tree.RootNode()) : QString("(no root)");
    }
    // The texts of the nodes each Change signal reported ("-" for no node).
    static QStringList Reported(const QSignalSpy& Spy) {
        // The spy keeps plain node pointers and the texts are read only here, so call this before
        // a rebuild or clear deletes the nodes.
        QStringList Out;
        for (const QList<QVariant>& Args : Spy) {
            auto* Node = Args.at(0).value<QTreeWidgetItem*>();
            Out << (Node ? Node->text(0) : QString("-"));
        }
        return Out;
    }
};

TEST_F(TreeView, EmptyListGivesTheExpandedRootAlone) {
    EXPECT_EQ(Built({}, true), "Archive=-2\n");
    EXPECT_EQ(Tree.topLevelItemCount(), 1);
    EXPECT_TRUE(Tree.RootNode()->isExpanded());
    EXPECT_EQ(Tree.Selected(), nullptr);  // BuildTree selects nothing
}

TEST_F(TreeView, FoldersAndFileNodes) {
    TTreeInputList Input{{"docs\\old\\a.txt", 4}};
    EXPECT_EQ(Built(Input, false), "Archive=-2\n  docs=-1\n    old=-1\n");
    EXPECT_EQ(Built(Input, true), "Archive=-2\n  docs=-1\n    old=-1\n      a.txt=4\n");
    EXPECT_EQ(Built({{"readme.txt", 0}}, true), "Archive=-2\n  readme.txt=0\n");
    // The piece after the last backslash is empty and makes no file node, so the value 7 appears
    // nowhere.
    EXPECT_EQ(Built({{"docs\\", 7}}, true), "Archive=-2\n  docs=-1\n");
    // An empty piece before a backslash still counts as a folder, here one with empty text.
    EXPECT_EQ(Built({{"\\x.txt", 3}}, true), "Archive=-2\n  =-1\n    x.txt=3\n");
    // Repeated names give repeated file nodes; folders merge.
    EXPECT_EQ(Built({{"d\\a.txt", 1}, {"d\\a.txt", 2}}, true), "Archive=-2\n  d=-1\n    a.txt=1\n    a.txt=2\n");
}

TEST_F(TreeView, FolderCaseComesFromTheLongestThenEarliestName) {
    // The second name has 20 characters against 10, so its spelling wins although it comes later.
    // In the next case both have 10 and the earlier one wins.
    EXPECT_EQ(Built(Names({"Docs\\x.txt", "docs\\longer-name.txt"}), false), "Archive=-2\n  docs=-1\n");
    EXPECT_EQ(Built(Names({"DOCS\\a.txt", "docs\\b.txt"}), false), "Archive=-2\n  DOCS=-1\n");
    EXPECT_EQ(Built(Names({"a\\B\\x", "A\\b\\yy"}), false), "Archive=-2\n  A=-1\n    b=-1\n");
}

TEST_F(TreeView, SiblingsSortAlphabeticallyBeforeCase) {
    // A comparison by character codes would put Banana first, since 'B' is below 'a'.
    EXPECT_EQ(Built(Names({"Banana\\", "apple\\", "cherry\\"}), false),
              "Archive=-2\n  apple=-1\n  Banana=-1\n  cherry=-1\n");
    // Folders and files interleave by text.
    EXPECT_EQ(Built(Names({"b.txt", "c\\", "a.txt"}), true), "Archive=-2\n  a.txt=2\n  b.txt=0\n  c=-1\n");
}

TEST_F(TreeView, FindOrAddKeepsTheFirstMatchInChildOrder) {
    // After the sort the file 'docs' stands before the folder 'Docs': a scan in order finds it.
    Built(Names({"docs", "Docs\\a.txt"}), true);
    QTreeWidgetItem* Root = Tree.RootNode();
    ASSERT_EQ(Root->childCount(), 2);
    // Both children match with case ignored, so only their order decides, and the result can be a
    // file node.
    EXPECT_EQ(Tree.FindOrAddRootChild("DOCS", false), Root->child(0));
    EXPECT_EQ(Tree.FindOrAddRootChild("missing", false), nullptr);
    QTreeWidgetItem* Added = Tree.FindOrAddRootChild("New", true);
    ASSERT_NE(Added, nullptr);
    EXPECT_EQ(Root->child(Root->childCount() - 1), Added);  // appended as the last child
    EXPECT_EQ(TTorvaTreeView::NodeValue(Added), -1);
    EXPECT_EQ(Tree.FindOrAddRootChild("NEW", true), Added);
    EXPECT_EQ(Tree.FindOrAddChild(nullptr, "x", true), nullptr);
}

TEST_F(TreeView, ManySiblingsMergeCaseInsensitively) {
    TTreeInputList Input;
    for (int I = 0; I < 5000; ++I) Input.push_back({QString("big\\F%1\\a.txt").arg(I), I});
    // These names repeat the first 5000 folders in the other case. Each pair has equal length, so
    // the earlier spelling stays, which is why looking up f4999 yields F4999.
    for (int I = 0; I < 5000; ++I) Input.push_back({QString("BIG\\f%1\\b.txt").arg(I), 5000 + I});
    Built(Input, false);
    ASSERT_EQ(Tree.RootNode()->childCount(), 1);
    QTreeWidgetItem* Big = Tree.RootNode()->child(0);
    EXPECT_EQ(Big->childCount(), 5000);
    EXPECT_EQ(Tree.FindOrAddChild(Big, "f4999", false)->text(0), "F4999");
}

TEST_F(TreeView, SelectFolderWalksStepByStep) {
    Built(Names({"docs\\old\\a.txt", "docs\\b.txt", "other\\c.txt"}), false);
    QSignalSpy Spy(&Tree, &TTorvaTreeView::Change);

    Tree.SelectFolder("docs\\old\\");
    EXPECT_EQ(Reported(Spy), QStringList({"docs", "old"}));
    QTreeWidgetItem* Old = Tree.Selected();
    ASSERT_NE(Old, nullptr);
    EXPECT_EQ(Old->text(0), "old");
    EXPECT_TRUE(Old->isExpanded());
    EXPECT_TRUE(Old->parent()->isExpanded());
    EXPECT_EQ(Tree.GetSelectedFolder(), "docs\\old\\");

    Spy.clear();
    Tree.SelectFolder("docs\\missing\\old\\");  // a missing piece after a found one: root, stop
    EXPECT_EQ(Reported(Spy), QStringList({"docs", "Archive"}));
    EXPECT_EQ(Tree.Selected(), Tree.RootNode());
    EXPECT_EQ(Tree.GetSelectedFolder(), "");

    // The last walk ended on the root. Moving away first makes the return to Archive below a real
    // change of selection.
    Tree.SelectFolder("other\\");
    Spy.clear();
    Tree.SelectFolder("C:\\docs\\");  // a missing first piece: root, and the walk goes on
    EXPECT_EQ(Reported(Spy), QStringList({"Archive", "docs"}));
    EXPECT_EQ(Tree.GetSelectedFolder(), "docs\\");

    Tree.SelectFolder("DOCS\\OLD\\ignored");  // case ignored, text after the last "\" ignored
    EXPECT_EQ(Tree.GetSelectedFolder(), "docs\\old\\");

    for (const QString& Path : {QString(""), QString("no backslash")}) {
        Tree.SelectFolder(Path);
        EXPECT_EQ(Tree.Selected(), Tree.RootNode()) << Path.toStdString();
        EXPECT_TRUE(Tree.RootNode()->isExpanded());
    }
}

TEST_F(TreeView, GetSelectedFolderOfRootNoneAndFileNodes) {
    Built(Names({"docs\\readme.txt"}), true);
    EXPECT_EQ(Tree.GetSelectedFolder(), "");  // no selection
    Tree.SelectNode(Tree.RootNode());
    EXPECT_EQ(Tree.GetSelectedFolder(), "");
    QTreeWidgetItem* File = Tree.RootNode()->child(0)->child(0);
    ASSERT_EQ(File->text(0), "readme.txt");
    // The result joins the texts from below the root down to the selected node, each followed by a
    // backslash, and a file node gets no special treatment.
    Tree.SelectNode(File);
    EXPECT_EQ(Tree.GetSelectedFolder(), "docs\\readme.txt\\");
}

TEST_F(TreeView, SelectFolderWithoutRootDoesNothing) {
    QSignalSpy Spy(&Tree, &TTorvaTreeView::Change);
    Tree.SelectFolder("docs\\");  // before the first BuildTree
    Built(Names({"docs\\a"}), false);
    // The items go away here without a BuildTree call, so RootNode must stop returning the old
    // root.
    Tree.clear();  // the owner clears the tree
    EXPECT_EQ(Tree.RootNode(), nullptr);
    Spy.clear();
    Tree.SelectFolder("docs\\");
    Tree.SelectFolder("");
    EXPECT_EQ(Spy.count(), 0);
    EXPECT_EQ(Tree.Selected(), nullptr);
    EXPECT_EQ(Tree.FindOrAddRootChild("docs", true), nullptr);
}

TEST_F(TreeView, RebuildReplacesTheTreeAndClearsTheSelection) {
    Built(Names({"a\\x", "b\\y"}), false);
    // Gives the rebuild a selected node to remove; Selected must then be null, not a pointer to
    // it.
    Tree.SelectFolder("a\\");
    Built(Names({"c\\z"}), false);
    EXPECT_EQ(Dump(Tree.RootNode()), "Archive=-2\n  c=-1\n");
    EXPECT_EQ(Tree.Selected(), nullptr);
    EXPECT_EQ(Tree.topLevelItemCount(), 1);
}

TEST_F(TreeView, VeryDeepNamesBuild) {
    QString Deep;
    for (int I = 0; I < 3000; ++I) Deep += "d\\";
    Built({{Deep + "f", 0}}, false);
    int Depth = 0;
    // Files are hidden, so f adds no level and the walk along first children counts exactly the
    // 3000 folders.
    for (QTreeWidgetItem* N = Tree.RootNode(); N->childCount() > 0; N = N->child(0)) ++Depth;
    EXPECT_EQ(Depth, 3000);
}

// The views sort texts of printable ASCII by the collator's own weights: the order must be the
// collator's, for either case rule, in both directions, equal texts kept in their order.
TEST(TreeCollation, SortByTextOrdersAsTheCollator) {
    // "a" stands at positions 2 and 27, so the sort has equal texts to keep in order even when
    // case counts.
    const QStringList Ascii{"b",  "B", "a", "A",  "ab",  "aB", "Ab", "a b", "a-b", "a_b", "a.b", "a~b", "10", "9", "_x",
                            "-x", "x", "X", "x1", "x10", "x2", "zZ", "Zz",  "zz",  "$1",  "(a)", "[a]", "a",  "",  " "};
    // One text outside 0x20 to 0x7E sends the whole call to the collator's sort keys. The accented
    // texts do that, and so does the tab, though it is ASCII.
    QStringList Mixed = Ascii;
    Mixed << "\u00c4pfel"
          << "apple"
          << "\u00e9lan"
          << "Elan"
          << "tab\there";
    for (const QStringList& Texts : {Ascii, Mixed})
        for (const Qt::CaseSensitivity Case : {Qt::CaseSensitive, Qt::CaseInsensitive})
            for (const bool Descending : {false, true}) {
                const QCollator& Collator = Case == Qt::CaseSensitive ? TorvaCollator() : TorvaCollatorIgnoreCase();
                std::vector<int> Expected(Texts.size());
                std::iota(Expected.begin(), Expected.end(), 0);
                // Descending flips the comparison instead of reversing the result, so equal texts
                // keep rising positions: with case ignored, "b" (0) stays before "B" (1) both
                // ways.
                std::stable_sort(Expected.begin(), Expected.end(), [&](int A, int B) {
                    const int C = Collator.compare(Texts[A], Texts[B]);
                    return Descending ? C > 0 : C < 0;
                });
                std::vector<int> Order(Texts.size());
                std::iota(Order.begin(), Order.end(), 0);
                TorvaSortByText(
                    Order, [&](int I) { return QStringView(Texts[I]); }, Case, Descending);
                // Positions are compared, not texts, so swapping two equal texts fails too.
                EXPECT_EQ(Order, Expected) << (Texts.size() == Ascii.size() ? "ascii" : "mixed") << " case "
                                           << int(Case) << " descending " << Descending;
            }
}

}  // namespace
