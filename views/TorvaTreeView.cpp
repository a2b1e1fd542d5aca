#include "TorvaTreeView.h"

#include "TorvaCollation.h"
#include "TorvaItemStyle.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr qint32 RootValue = -2;
constexpr qint32 FolderValue = -1;

}  // namespace

// A node the tree made. It keeps its text and data value itself (a plain item keeps them in
// lists of variants, several allocations a node) and takes its icon from the tree's owner, and
// it indexes its children by case-folded text, so that looking a name up among a million
// siblings costs one probe. The index keeps, for every key, the first child in child order,
// which is the child a scan in order would find.
class TTreeNode : public QTreeWidgetItem {
public:
    static constexpr int NodeType = QTreeWidgetItem::UserType + 1;
    TTreeNode(const QString& Text, qint32 Value) : QTreeWidgetItem(NodeType), FText(Text), FValue(Value) {}

    QVariant data(int Column, int Role) const override {
        if (Column == 0) {
            if (Role == Qt::DisplayRole || Role == Qt::EditRole) return FText;
            if (Role == TTorvaTreeView::ValueRole) return FValue;
            if (Role == Qt::DecorationRole && !FOwnIcon)
                if (auto* Tree = qobject_cast<TTorvaTreeView*>(treeWidget()); Tree && Tree->FIconOf)
                    return Tree->FIconOf(this);
        }
        return QTreeWidgetItem::data(Column, Role);
    }
    void setData(int Column, int Role, const QVariant& Value) override {
        if (Column == 0 && (Role == Qt::DisplayRole || Role == Qt::EditRole)) {
            FText = Value.toString();
            if (parent() && parent()->type() == NodeType)
                static_cast<TTreeNode*>(parent())->FIndexed = -1;  // its key changed
            emitDataChanged();
        } else if (Column == 0 && Role == TTorvaTreeView::ValueRole) {
            FValue = Value.toInt();
            emitDataChanged();
        } else {
            if (Column == 0 && Role == Qt::DecorationRole) FOwnIcon = true;  // set by hand: it wins
            QTreeWidgetItem::setData(Column, Role, Value);
        }
    }

    const QString& Text() const { return FText; }

    QTreeWidgetItem* Find(QStringView Name) {
        if (FIndexed != childCount()) Reindex();  // children were added or taken outside of us
        if (!FSlots) return nullptr;
        const std::vector<QTreeWidgetItem*>& Slots = *FSlots;
        const size_t Mask = Slots.size() - 1;
        for (size_t S = TorvaFoldedHash(Name) & Mask;; S = (S + 1) & Mask) {
            QTreeWidgetItem* Child = Slots[S];
            if (!Child) return nullptr;
            if (TorvaFoldedEqual(TextOf(Child), Name)) return Child;
        }
    }
    void Added(QTreeWidgetItem* Child) {
        if (FIndexed + 1 != childCount()) {
            Reindex();
            return;
        }
        Insert(Child);
        ++FIndexed;
    }
    // The children were reordered: only where two of them share a key can the first one change.
    void Reordered() {
        if (FShared || FIndexed != childCount()) Reindex();
    }

private:
    static QStringView TextOf(const QTreeWidgetItem* Item) {
        return Item->type() == NodeType ? QStringView(static_cast<const TTreeNode*>(Item)->FText)
                                        : QStringView(Item->text(0));
    }
    void Reindex() {
        FSlots.reset();
        FUsed = 0;
        FShared = false;
        const int N = childCount();
        for (int I = 0; I < N; ++I) Insert(child(I));
        FIndexed = N;
    }
    // Adds Child unless a child of the same key is there already (the first one stays).
    void Insert(QTreeWidgetItem* Child) {
        if (!FSlots || size_t(2 * (FUsed + 1)) > FSlots->size()) Grow();
        std::vector<QTreeWidgetItem*>& Slots = *FSlots;
        const QString Kept = Child->type() == NodeType ? QString() : Child->text(0);  // alive while probing
        const QStringView Name = Child->type() == NodeType ? TextOf(Child) : QStringView(Kept);
        const size_t Mask = Slots.size() - 1;
        for (size_t S = TorvaFoldedHash(Name) & Mask;; S = (S + 1) & Mask) {
            if (!Slots[S]) {
                Slots[S] = Child;
                ++FUsed;
                return;
            }
            if (TorvaFoldedEqual(TextOf(Slots[S]), Name)) {
                FShared = true;
                return;
            }
        }
    }
    void Grow() {
        auto Old = std::move(FSlots);
        FSlots =
            std::make_unique<std::vector<QTreeWidgetItem*>>(std::max<size_t>(8, Old ? Old->size() * 2 : 0), nullptr);
        std::vector<QTreeWidgetItem*>& Slots = *FSlots;
        const size_t Mask = Slots.size() - 1;
        if (!Old) return;
        for (QTreeWidgetItem* Child : *Old) {
            if (!Child) continue;
            size_t S = TorvaFoldedHash(TextOf(Child)) & Mask;
            while (Slots[S]) S = (S + 1) & Mask;
            Slots[S] = Child;
        }
    }

    QString FText;
    qint32 FValue;
    bool FOwnIcon = false;
    bool FShared = false;  // two children share a key
    int FIndexed = 0;      // how many children the index has seen
    int FUsed = 0;
    std::unique_ptr<std::vector<QTreeWidgetItem*>> FSlots;  // open addressing; none until the first child
};

namespace {

TTreeNode* AsNode(QTreeWidgetItem* Item) {
    return Item && Item->type() == TTreeNode::NodeType ? static_cast<TTreeNode*>(Item) : nullptr;
}

// The input list as a name source.
class TInputListNames final : public TTreeNameSource {
public:
    explicit TInputListNames(const TTreeInputList& List) : FList(List) {}
    int NameCount() const override { return int(FList.size()); }
    QString Name(int I) const override { return FList[I].Name; }
    qint32 Index(int I) const override { return FList[I].Index; }
    qsizetype NameLength(int I) const override { return FList[I].Name.size(); }

private:
    const TTreeInputList& FList;
};

}  // namespace

TTorvaTreeView::TTorvaTreeView(QWidget* Parent) : QTreeWidget(Parent) {
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    TTorvaItemStyle::Apply(this);
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { emit Change(Selected()); });
    // A node's icon may depend on whether it is expanded.
    const auto Redraw = [this](QTreeWidgetItem*) {
        if (FIconOf) viewport()->update();  // not update(node): that lays out every row at once
    };
    connect(this, &QTreeWidget::itemExpanded, this, Redraw);
    connect(this, &QTreeWidget::itemCollapsed, this, Redraw);
}

TTorvaTreeView::~TTorvaTreeView() { delete FBuildRoot; }

void TTorvaTreeView::SetNodeIcons(std::function<QIcon(const QTreeWidgetItem* Node)> IconOf) {
    FIconOf = std::move(IconOf);
    viewport()->update();
}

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

QTreeWidgetItem* TTorvaTreeView::FindChild(QTreeWidgetItem* Parent, QStringView Name) {
    if (TTreeNode* P = AsNode(Parent)) return P->Find(Name);
    // A node the owner made itself: scan in order.
    for (int I = 0, N = Parent->childCount(); I < N; ++I)
        if (TorvaFoldedEqual(Parent->child(I)->text(0), Name)) return Parent->child(I);
    return nullptr;
}

QTreeWidgetItem* TTorvaTreeView::FindOrAddChild(QTreeWidgetItem* Parent, const QString& Name, bool Add) {
    if (!Parent) return nullptr;
    QTreeWidgetItem* Found = FindChild(Parent, Name);
    if (Found || !Add) return Found;
    return AddFolderNode(Parent, Name);
}

QTreeWidgetItem* TTorvaTreeView::FindOrAddRootChild(const QString& Name, bool Add) {
    return FindOrAddChild(RootNode(), Name, Add);
}

// Sorts the children of Node and of all its descendants by the locale, case-sensitive,
// keeping equal texts in their order. Iterative: archive names can nest very deep.
void TTorvaTreeView::SortChildren(QTreeWidgetItem* Node) {
    std::vector<QTreeWidgetItem*> Pending{Node};
    std::vector<QString> Texts;
    while (!Pending.empty()) {
        QTreeWidgetItem* Parent = Pending.back();
        Pending.pop_back();
        if (Parent->childCount() == 0) continue;
        QList<QTreeWidgetItem*> Children = Parent->takeChildren();
        if (Children.size() > 1) {
            Texts.clear();
            Texts.reserve(Children.size());
            for (QTreeWidgetItem* C : Children) Texts.push_back(AsNode(C) ? AsNode(C)->Text() : C->text(0));
            std::vector<int> Order(Children.size());
            std::iota(Order.begin(), Order.end(), 0);
            TorvaSortByText(
                Order, [&](int I) { return QStringView(Texts[size_t(I)]); }, Qt::CaseSensitive);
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

void TTorvaTreeView::BuildTree(const TTreeInputList& FileNames) { BuildTree(TInputListNames(FileNames)); }

void TTorvaTreeView::BuildTree(const TTreeNameSource& FileNames) {
    // Taking the old tree out of the widget first makes its deletion a plain walk, without a
    // model notice per node.
    while (topLevelItemCount() > 0) delete takeTopLevelItem(topLevelItemCount() - 1);
    clear();
    const bool WasEnabled = updatesEnabled();
    setUpdatesEnabled(false);

    // Longest names first, equal lengths in input order: the first name that holds a folder
    // decides the letter case its node shows.
    const int Count = FileNames.NameCount();
    std::vector<int> Order(size_t(std::max(0, Count)));
    {
        std::vector<qsizetype> Lengths(Order.size());
        for (int I = 0; I < Count; ++I) Lengths[size_t(I)] = FileNames.NameLength(I);
        std::iota(Order.begin(), Order.end(), 0);
        std::stable_sort(Order.begin(), Order.end(), [&](int A, int B) { return Lengths[A] > Lengths[B]; });
    }

    // The tree is built apart from the widget and handed to it at the end: no model signal per
    // node, and one sort over the finished tree.
    FBuildRoot = new TTreeNode(tr("Archive"), RootValue);
    std::exception_ptr Failure;
    try {
        for (int Index : Order) {
            const QString Name = FileNames.Name(Index);
            QTreeWidgetItem* Parent = FBuildRoot;
            qsizetype Start = 0;
            for (qsizetype Slash = Name.indexOf(u'\\'); Slash >= 0; Slash = Name.indexOf(u'\\', Start)) {
                const QStringView Component = QStringView(Name).mid(Start, Slash - Start);
                QTreeWidgetItem* Found = FindChild(Parent, Component);
                Parent = Found ? Found : AddFolderNode(Parent, Component.toString());
                Start = Slash + 1;
            }
            if (FShowFiles && Start < Name.size()) {
                auto* File = new TTreeNode(Name.mid(Start), FileNames.Index(Index));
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
