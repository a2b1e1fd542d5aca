// TTorvaTreeView: the folder tree of an open archive, rooted in a node "Archive".
//
// The tree never sees the engine or raw bytes: its owner hands it the entry names as decoded
// text in backslash form ('docs\old\a.txt', a folder entry 'docs\'), each paired with the
// entry's index, and reads folder paths ('docs\old\', "" for the root) back.
//
// Every node's data value (a signed 32-bit integer, NodeValue()) tells its kind:
//   -2 the root "Archive", -1 a folder, 0 or more a file node (the entry index).
// The component assigns no images; the owner picks them from the data value (for example
// through a QStyledItemDelegate or by setting each node's icon after BuildTree).
#pragma once

#include <QIcon>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <QTreeWidget>

#include <functional>

// One line of the folder-tree input list: an entry name in backslash form and its index in
// the archive's entry collection.
struct TTreeInputItem {
    QString Name;
    qint32 Index = 0;
};
using TTreeInputList = QList<TTreeInputItem>;

// The folder-tree input list read on demand, so that its owner need not hold every name as
// text: name I in backslash form and its entry index. Read only while BuildTree runs.
class TTreeNameSource {
public:
    virtual ~TTreeNameSource() = default;
    virtual int NameCount() const = 0;
    virtual QString Name(int I) const = 0;
    virtual qint32 Index(int I) const = 0;
    // The length of Name(I) in UTF-16 units.
    virtual qsizetype NameLength(int I) const { return Name(I).size(); }
};

class TTorvaTreeView : public QTreeWidget {
    Q_OBJECT
    // Whether BuildTree adds file nodes. Initially false; takes effect at the next BuildTree.
    Q_PROPERTY(bool ShowFiles READ ShowFiles WRITE SetShowFiles)

public:
    // The role under which every node keeps its data value.
    static constexpr int ValueRole = Qt::UserRole;

    explicit TTorvaTreeView(QWidget* Parent = nullptr);
    ~TTorvaTreeView() override;

    bool ShowFiles() const { return FShowFiles; }
    void SetShowFiles(bool Value) { FShowFiles = Value; }

    // Removes every node and builds the tree anew from FileNames (read, not changed):
    // one node per distinct folder (folders merge with case ignored; the form of the longest
    // name shows, among equally long names the earliest), and with ShowFiles one node per file.
    // Siblings are sorted alphabetically by the locale ('apple' before 'Banana'); the root is
    // expanded one level. Selects no node. Drawing is suspended for the whole build.
    void BuildTree(const TTreeInputList& FileNames);
    // The same from names read on demand.
    void BuildTree(const TTreeNameSource& FileNames);

    // The icon of every node the tree made, asked for when the node is drawn (the owner's
    // image events): the nodes hold no icon of their own. Nodes are drawn again when they
    // expand or collapse.
    void SetNodeIcons(std::function<QIcon(const QTreeWidgetItem* Node)> IconOf);

    // Selects, step by step, each folder of Path ('docs\old\'; "" or a text without "\" selects
    // the root), expanding it one level and scrolling it into view. Every step is a separate
    // selection change (the Change signal fires for each). A piece that names no folder selects
    // the root; before the first piece was found the walk goes on among the root's children
    // (so 'C:\docs\' still reaches 'docs'), after that it ends there.
    // Without a root (before the first BuildTree, or after the owner cleared the tree) it does
    // nothing.
    void SelectFolder(const QString& Path);

    // The path of the selected node: each node's text followed by "\", from below the root
    // down to the node ('docs\old\'); "" for the root or no selection. A selected file node adds
    // its own text too ('docs\readme.txt\').
    QString GetSelectedFolder() const;

    // The first child of RootNode whose text equals Name with case ignored; when there is none,
    // a new folder node (data value -1) appended as the last child when Add is true, else
    // nullptr. nullptr as well when there is no root.
    QTreeWidgetItem* FindOrAddRootChild(const QString& Name, bool Add);
    // The same among the children of Parent (nullptr gives nullptr).
    QTreeWidgetItem* FindOrAddChild(QTreeWidgetItem* Parent, const QString& Name, bool Add);

    // The "Archive" node of the last BuildTree; nullptr before the first one and after the tree
    // was cleared.
    QTreeWidgetItem* RootNode() const;

    // The selected node, or nullptr.
    QTreeWidgetItem* Selected() const;
    // Makes Node the current and only selected node (nullptr clears the selection).
    void SelectNode(QTreeWidgetItem* Node);

    // The data value of a node (see the table above); 0 for nullptr.
    static qint32 NodeValue(const QTreeWidgetItem* Node);

signals:
    // The selection changed (OnChange): Node is the newly selected node, or nullptr when no
    // node is selected any more.
    void Change(QTreeWidgetItem* Node);

private:
    friend class TTreeNode;
    QTreeWidgetItem* AddFolderNode(QTreeWidgetItem* Parent, const QString& Name);
    QTreeWidgetItem* FindChild(QTreeWidgetItem* Parent, QStringView Name);
    void SortChildren(QTreeWidgetItem* Node);
    void SelectAndShow(QTreeWidgetItem* Node);

    bool FShowFiles = false;
    std::function<QIcon(const QTreeWidgetItem*)> FIconOf;
    QPersistentModelIndex FRoot;            // the root once it is in the widget
    QTreeWidgetItem* FBuildRoot = nullptr;  // the root while BuildTree fills it, before it is shown
};
