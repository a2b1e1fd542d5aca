#include "TorvaTreeView.h"

#include "TorvaCollation.h"
#include "TorvaItemStyle.h"

#include <QCollatorSortKey>
#include <QHash>

#include <algorithm>
#include <exception>
#include <numeric>
#include <vector>

namespace {

constexpr qint32 RootValue = -2;
constexpr qint32 FolderValue = -1;

// A node of the tree with an index of its children by case-folded text, so that looking a
// name up among tens of thousands of siblings costs one hash probe. The index keeps, for
// every key, the first child in child order, which is the child a scan in order would find.
class TTreeNode : public QTreeWidgetItem {
public:
    static constexpr int NodeType = QTreeWidgetItem::UserType + 1;
    TTreeNode(const QString& Text, qint32 Value) : QTreeWidgetItem(NodeType) {
        setText(0, Text);
        setData(0, TTorvaTreeView::ValueRole, Value);
    }

    QTreeWidgetItem* Find(const QString& Key) {
        if (FIndexed != childCount()) Reindex();  // children were added or taken outside of us
        return FIndex.value(Key, nullptr);
    }
    void Added(QTreeWidgetItem* Child) {
        if (FIndexed + 1 != childCount()) {
            Reindex();
            return;
        }
        const QString Key = TorvaFoldKey(Child->text(0));
        if (!FIndex.contains(Key))
            FIndex.insert(Key, Child);
        else
            FShared = true;
        ++FIndexed;
    }
    // The children were reordered: only where two of them share a key can the first one change.
    void Reordered() {
        if (FShared || FIndexed != childCount()) Reindex();
    }
    void Reindex() {
        FIndex.clear();
        FShared = false;
        const int N = childCount();
        FIndex.reserve(N);
        for (int I = 0; I < N; ++I) {
            const QString Key = TorvaFoldKey(child(I)->text(0));
            if (!FIndex.contains(Key))
                FIndex.insert(Key, child(I));
            else
                FShared = true;
        }
        FIndexed = N;
    }

private:
    QHash<QString, QTreeWidgetItem*> FIndex;
    int FIndexed = 0;      // how many children the index has seen
    bool FShared = false;  // two children share a key
};

TTreeNode* AsNode(QTreeWidgetItem* Item) {
    return Item && Item->type() == TTreeNode::NodeType ? static_cast<TTreeNode*>(Item) : nullptr;
}

}  // namespace

TTorvaTreeView::TTorvaTreeView(QWidget* Parent) : QTreeWidget(Parent) {
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    TTorvaItemStyle::Apply(this);
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { emit Change(Selected()); });
}

TTorvaTreeView::~TTorvaTreeView() { delete FBuildRoot; }

qint32 TTorvaTreeView::NodeValue(const QTreeWidgetItem* Node) { return Node ? Node->data(0, ValueRole).toInt() : 0; }

QTreeWidgetItem* TTorvaTreeView::RootNode() const {
    if (FBuildRoot) return FBuildRoot;
    return FRoot.isValid() ? itemFromIndex(FRoot) : nullptr;
}

QTreeWidgetItem* TTorvaTreeView::AddFolderNode(QTreeWidgetItem* Parent, const QString& Name) {
    auto* Node = new TTreeNode(Name, FolderValue);
    Parent->addChild(Node);
    if (TTreeNode* P = AsNode(Parent)) P->Added(Node);
    return Node;
}

QTreeWidgetItem* TTorvaTreeView::FindOrAddChild(QTreeWidgetItem* Parent, const QString& Name, bool Add) {
    if (!Parent) return nullptr;
    const QString Key = TorvaFoldKey(Name);
    QTreeWidgetItem* Found = nullptr;
    if (TTreeNode* P = AsNode(Parent)) {
        Found = P->Find(Key);
    } else {  // a node the owner made itself: scan in order
        for (int I = 0, N = Parent->childCount(); I < N && !Found; ++I)
            if (TorvaFoldKey(Parent->child(I)->text(0)) == Key) Found = Parent->child(I);
    }
    if (Found || !Add) return Found;
    return AddFolderNode(Parent, Name);
}

QTreeWidgetItem* TTorvaTreeView::FindOrAddRootChild(const QString& Name, bool Add) {
    return FindOrAddChild(RootNode(), Name, Add);
}

// Sorts the children of Node and of all its descendants by the locale, case-sensitive,
// keeping equal texts in their order. Iterative: archive names can nest very deep.
void TTorvaTreeView::SortChildren(QTreeWidgetItem* Node) {
    const QCollator& Collator = TorvaCollator();
    std::vector<QTreeWidgetItem*> Pending{Node};
    while (!Pending.empty()) {
        QTreeWidgetItem* Parent = Pending.back();
        Pending.pop_back();
        if (Parent->childCount() == 0) continue;
        QList<QTreeWidgetItem*> Children = Parent->takeChildren();
        if (Children.size() > 1) {
            std::vector<QCollatorSortKey> Keys;
            Keys.reserve(Children.size());
            for (QTreeWidgetItem* C : Children) Keys.push_back(Collator.sortKey(C->text(0)));
            std::vector<int> Order(Children.size());
            std::iota(Order.begin(), Order.end(), 0);
            std::stable_sort(Order.begin(), Order.end(), [&](int A, int B) { return Keys[A].compare(Keys[B]) < 0; });
            QList<QTreeWidgetItem*> Sorted;
            Sorted.reserve(Children.size());
            for (int I : Order) Sorted.push_back(Children[I]);
            Children.swap(Sorted);
        }
        Parent->addChildren(Children);
        if (TTreeNode* P = AsNode(Parent)) P->Reordered();
        for (QTreeWidgetItem* C : Children)
            if (C->childCount() > 0) Pending.push_back(C);
    }
}

void TTorvaTreeView::BuildTree(const TTreeInputList& FileNames) {
    // Taking the old tree out of the widget first makes its deletion a plain walk, without a
    // model notice per node.
    while (topLevelItemCount() > 0) delete takeTopLevelItem(topLevelItemCount() - 1);
    clear();
    const bool WasEnabled = updatesEnabled();
    setUpdatesEnabled(false);

    // Longest names first, equal lengths in input order: the first name that holds a folder
    // decides the letter case its node shows.
    std::vector<int> Order(FileNames.size());
    std::iota(Order.begin(), Order.end(), 0);
    std::stable_sort(Order.begin(), Order.end(),
                     [&](int A, int B) { return FileNames[A].Name.size() > FileNames[B].Name.size(); });

    // The tree is built apart from the widget and handed to it at the end: no model signal per
    // node, and one sort over the finished tree.
    FBuildRoot = new TTreeNode(tr("Archive"), RootValue);
    std::exception_ptr Failure;
    try {
        for (int Index : Order) {
            const TTreeInputItem& Entry = FileNames[Index];
            const QString& Name = Entry.Name;
            QTreeWidgetItem* Parent = FBuildRoot;
            qsizetype Start = 0;
            for (qsizetype Slash = Name.indexOf(u'\\'); Slash >= 0; Slash = Name.indexOf(u'\\', Start)) {
                Parent = FindOrAddChild(Parent, Name.mid(Start, Slash - Start), true);
                Start = Slash + 1;
            }
            if (FShowFiles && Start < Name.size()) {
                auto* File = new QTreeWidgetItem(QStringList{Name.mid(Start)});
                File->setData(0, ValueRole, Entry.Index);
                Parent->addChild(File);
                if (TTreeNode* P = AsNode(Parent)) P->Added(File);
            }
        }
    } catch (...) {
        Failure = std::current_exception();  // the partial tree is still sorted and shown below
    }

    QTreeWidgetItem* Root = FBuildRoot;
    SortChildren(Root);
    FBuildRoot = nullptr;
    addTopLevelItem(Root);
    FRoot = QPersistentModelIndex(indexFromItem(Root));
    if (!Failure) Root->setExpanded(true);
    setUpdatesEnabled(WasEnabled);
    if (Failure) std::rethrow_exception(Failure);
}

QTreeWidgetItem* TTorvaTreeView::Selected() const {
    const QList<QTreeWidgetItem*> Items = selectedItems();
    return Items.isEmpty() ? nullptr : Items.first();
}

void TTorvaTreeView::SelectNode(QTreeWidgetItem* Node) {
    if (!Node) {
        clearSelection();
        return;
    }
    setCurrentItem(Node);
    if (!Node->isSelected()) Node->setSelected(true);
}

void TTorvaTreeView::SelectAndShow(QTreeWidgetItem* Node) {
    SelectNode(Node);
    Node->setExpanded(true);
    for (QTreeWidgetItem* P = Node->parent(); P; P = P->parent()) P->setExpanded(true);
    scrollToItem(Node);
}

void TTorvaTreeView::SelectFolder(const QString& Path) {
    QTreeWidgetItem* Root = RootNode();
    if (!Root) return;  // nothing to select before the first BuildTree or after a clear
    if (!Path.contains(u'\\')) {
        SelectAndShow(Root);
        return;
    }
    QStringList Pieces = Path.split(u'\\');
    Pieces.removeLast();  // the text after the last backslash is no folder
    QTreeWidgetItem* Found = nullptr;
    for (const QString& Piece : Pieces) {
        QTreeWidgetItem* Node = Found ? FindOrAddChild(Found, Piece, false) : FindOrAddRootChild(Piece, false);
        if (Node) {
            SelectAndShow(Node);
            Found = Node;
        } else {
            SelectAndShow(Root);
            if (Found) return;  // a missing piece after a found one ends the walk at the root
        }
    }
}

QString TTorvaTreeView::GetSelectedFolder() const {
    QString Path;
    for (const QTreeWidgetItem* Node = Selected(); Node && Node->parent(); Node = Node->parent())
        Path.prepend(Node->text(0) + u'\\');
    return Path;
}
