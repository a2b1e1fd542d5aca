// TTorvaListView: the file list of an open archive, in four view styles.
//
// The list never sees the engine or raw bytes. Its owner hands it one view row per entry
// (LoadRows), as decoded text:
//   key "=" field0 TAB field1 TAB ... TAB field9
// key: the entry's folder in backslash form ('docs\old\', "" at the top; a row without "="
// has the key "" and is all fields). Fields: 0 file name, 1 path, 2 date, 3 uncompressed
// size, 4 compressed size, 5 ratio, 6 comment, 7 CRC (hex), 8 encryption mark, 9 attributes.
// Field n goes to the column whose Tag is n, wherever that column stands.
//
// The list shows all rows, or (Filtered) only those of FilterFolder, further narrowed by
// FilterWildcard on the file name, with the sub-folders of FilterFolder as folder items and
// ".." for the parent when ShowFolders is true.
//
// Items are addressed by their position (0 .. Count()-1) in display order. Every item has a
// caption (column 0), sub-items (sub-item k shows in column k + 1) and a data value:
//   file item: the position of its row in the list given to LoadRows (the entry index);
//   folder item and "..": -1.
// Each LoadRows (and every reload caused by a setter) replaces all items: selection, focus
// and scroll position are lost, the list is sorted by the first column ascending.
//
// The four view styles show the same items and one selection: vsIcon, vsSmallIcon, vsList
// through a QListView, vsReport through a QTreeView with a header; both share one model and
// one selection model.
//
// Errors raised (std::exception subclasses; the caller shows the message):
//   EMaskError "'%s' is an invalid mask at (%d)" from LoadRows and the reloading setters when
//   FilterWildcard is invalid (items stay as they were);
//   EListConvertError "'%s' is not a valid integer value" from a sort by a CRC column with a
//   cell that is no hex number of at most eight digits (the order stays as it was).
// A header click (ColClick) runs inside the event loop: its errors are reported through the
// ErrorRaised signal, or in a message box when nothing is connected to it.
#pragma once

#include "TorvaImageList.h"

#include <QFlags>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <stdexcept>
#include <vector>

class QAbstractItemModel;
class QAbstractItemView;
class QItemSelectionModel;
class QKeyEvent;
class QListView;
class QStackedLayout;
class QTreeView;
class TTorvaHeaderView;
class TTorvaListModel;

class EListConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// View rows read on demand: a list loaded from a source keeps the text of the rows it shows,
// not of every row. The rows are those of LoadRows(QStringList), in the same order; their keys
// (the text before the first "=") are numbered, so that the list tests each key once.
// The list reads the source only inside LoadRows and the reloads of its setters.
class TViewRowSource {
public:
    virtual ~TViewRowSource() = default;
    virtual int RowCount() const = 0;
    // The number of distinct keys, the text of key K, and the key of row Row.
    virtual int KeyCount() const = 0;
    virtual QString KeyText(int Key) const = 0;
    virtual int KeyOf(int Row) const = 0;
    // Row's view row, whole.
    virtual QString Row(int Row) const = 0;
    // Row's file name (field 0: after the first "=" up to the first tab); a null string when no
    // tab follows.
    virtual QString FileName(int Row) const;
};

// One column of the list: Tag names the view-row field it shows (0 the file name, which
// must be the first column; 1-9 the fields).
struct TListColumn {
    QString Caption;
    int Width = 50;
    int Tag = 0;
    Qt::Alignment Alignment = Qt::AlignLeft;
};

class TTorvaListView : public QWidget {
    Q_OBJECT

public:
    enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
    Q_ENUM(TViewStyle)

    // Which fields are stored into their columns; member n stands for view-row field n + 1.
    enum TColumn {
        scPath = 0x001,
        scDate = 0x002,
        scUnCompressedSize = 0x004,
        scCompressedSize = 0x008,
        scRatio = 0x010,
        scComment = 0x020,
        scCRC = 0x040,
        scEncryption = 0x080,
        scAttributes = 0x100,
    };
    Q_DECLARE_FLAGS(TShowColumns, TColumn)
    Q_FLAG(TShowColumns)
    static constexpr TShowColumns AllColumns = TShowColumns(0x1FF);
    // The member for view-row field Field (1-9).
    static TColumn ColumnOfField(int Field) { return TColumn(1 << (Field - 1)); }

private:
    Q_PROPERTY(bool ShowIcons READ ShowIcons WRITE SetShowIcons)
    Q_PROPERTY(bool ShowSortGlyph READ ShowSortGlyph WRITE SetShowSortGlyph)
    Q_PROPERTY(bool ShowFolders READ ShowFolders WRITE SetShowFolders)
    Q_PROPERTY(TShowColumns ShowColumns READ ShowColumns WRITE SetShowColumns)
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
    Q_PROPERTY(bool AutoSizeColumns READ AutoSizeColumns WRITE SetAutoSizeColumns)
    Q_PROPERTY(QString FilterFolder READ FilterFolder WRITE SetFilterFolder)
    Q_PROPERTY(QString FilterWildcard READ FilterWildcard WRITE SetFilterWildcard)
    Q_PROPERTY(bool Filtered READ Filtered WRITE SetFiltered)
    Q_PROPERTY(TViewStyle ViewStyle READ ViewStyle WRITE SetViewStyle)

public:
    explicit TTorvaListView(QWidget* Parent = nullptr);
    ~TTorvaListView() override;

    // ---- published properties ---------------------------------------------------------------
    // Setting one of these runs what its comment says; "reloads" means LoadRows(StoredRows()).
    bool ShowIcons() const { return FShowIcons; }
    void SetShowIcons(bool Value);  // on a change: LoadIcons (true) or ClearIcons (false)
    bool ShowSortGlyph() const { return FShowSortGlyph; }
    void SetShowSortGlyph(bool Value);  // stores only; the header follows at its next repaint
    bool ShowFolders() const { return FShowFolders; }
    void SetShowFolders(bool Value);  // reloads when Filtered
    TShowColumns ShowColumns() const { return FShowColumns; }
    void SetShowColumns(TShowColumns Value);  // reloads when changed; never rebuilds the columns
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool Value);  // switches the views between single and extended selection
    bool AutoSizeColumns() const { return FAutoSizeColumns; }
    void SetAutoSizeColumns(bool Value) { FAutoSizeColumns = Value; }  // applied at each LoadRows
    QString FilterFolder() const { return FFilterFolder; }
    void SetFilterFolder(const QString& Value);  // reloads when Filtered
    QString FilterWildcard() const { return FFilterWildcard; }
    void SetFilterWildcard(const QString& Value);  // always reloads ("" and "*.*": no filter)
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool Value);  // always reloads
    TViewStyle ViewStyle() const { return FViewStyle; }
    void SetViewStyle(TViewStyle Value);  // on a change with ShowIcons: LoadIcons at the new size

    // ---- loading ------------------------------------------------------------------------------
    // Replaces all items from Rows (copied into StoredRows, not kept): see the file comment.
    // Sorts by the first column, loads icons (ShowIcons), widens columns (AutoSizeColumns).
    void LoadRows(const QStringList& Rows);
    // The same from rows read on demand; the source is kept for the reloads (nullptr: no rows).
    void LoadRowsFrom(std::shared_ptr<const TViewRowSource> Rows);
    // The rows given to the last LoadRows(QStringList): the source of every reload. Empty when
    // the list was loaded through LoadRowsFrom.
    const QStringList& StoredRows() const { return FStoredRows; }
    // The folder names of the last LoadRows: ordered by the locale with case ignored, each name
    // once (the first form seen stays); ".." included when FilterFolder is not empty.
    const QStringList& FolderNames() const { return FFolderNames; }

    // Call once after the widget has been set up from a form (.ui) or by the owner's code:
    // creates the default columns when there is none, loads icons when ShowIcons is true and
    // applies MultiSelect. A list on which Loaded never runs gets no default columns.
    void Loaded();
    // Removes all columns and adds the default ones for the current ShowColumns:
    // "File Name" 150 (Tag 0), "File Path" 150 (1), "File Date" 120 (2), "File Size" 100 (3),
    // "Compressed Size" 100 (4), "Ratio" 100 (5), "Comment" 100 (6), "CRC" 100 (7),
    // "Encrypted" 100 (8), "Attributes" 50 (9); members absent from ShowColumns are skipped.
    void BuildColumns();
    // The position of the first column whose Tag equals Tag, minus one (the sub-item shown
    // there); -1 when no column has that Tag (and for the caption column).
    int SubItemIndexOfTag(int Tag) const;

    // ---- columns ------------------------------------------------------------------------------
    int ColumnCount() const { return int(FColumns.size()); }
    const TListColumn& Column(int Index) const { return FColumns.at(Index); }
    const QList<TListColumn>& Columns() const { return FColumns; }
    void AddColumn(const TListColumn& Column);
    void SetColumns(const QList<TListColumn>& Columns);
    void ClearColumns();
    void SetColumnWidth(int Index, int Width);

    // ---- items --------------------------------------------------------------------------------
    int Count() const;
    QString Caption(int Item) const;
    qint32 Value(int Item) const;                // the data value: row position, or -1 for folder items
    QString SubItem(int Item, int Index) const;  // "" when the item has no such sub-item
    int SubItemCount(int Item) const;
    int ImageIndex(int Item) const;  // -1: no image
    bool IsFolderItem(int Item) const { return Value(Item) == -1; }
    // Appends an item (not sorted in until the next sort); returns its position.
    int AddItem(const QString& Caption, qint32 Value, const QStringList& SubItems = {});
    // Removes all items.
    void Clear();

    // ---- selection and focus (one selection for all four view styles) --------------------------
    bool IsSelected(int Item) const;
    void SetSelected(int Item, bool Selected);
    int SelCount() const;
    int Selected() const;              // the first selected item in display order, or -1
    QList<int> SelectedItems() const;  // every selected item, in display order
    void ClearSelection();
    void SelectAll();               // every item (in single-selection mode: the first one)
    void InvertSelection();         // every item's selected state reversed
    int ItemFocused() const;        // the item with the focus mark, or -1
    void SetItemFocused(int Item);  // puts the focus mark on Item without selecting it (-1: none)
    void MakeVisible(int Item);     // scrolls Item fully into view

    // ---- sorting ------------------------------------------------------------------------------
    // What a header click does: fires ColumnClick, sorts by Column (ascending, or reversed on a
    // second click on the same column) and moves the glyph.
    void ColClick(int Column);
    // Sorts all items once by SortColumn / SortDescending. Folder items stay on top (".." keeps
    // its place when sorting by the first column), file items by the column's kind: Tag 3, 4, 5
    // as numbers, Tag 7 as unsigned hex, the rest by the locale (case-sensitive). Stable.
    void SortItems();
    // Numbers by which the column tagged Tag sorts instead of its texts: Keys[i] belongs to
    // row i of the rows given to LoadRows (the owner gives the entries' times for the date
    // field, whose texts do not sort by time). Kept until replaced; empty Keys removes them.
    void SetFieldSortKeys(int Tag, std::vector<double> Keys);
    int SortColumn() const { return FSortColumn; }
    bool SortDescending() const { return FSortDescending; }
    int LastClickedColumn() const { return FLastClickedColumn; }

    // ---- images -------------------------------------------------------------------------------
    // The image lists drawn from: LargeImages in vsIcon, SmallImages in the other styles. Not
    // owned; the owner may give one list for both. Without both, LoadIcons does nothing.
    void SetLargeImages(TImageList* List);
    void SetSmallImages(TImageList* List);
    TImageList* LargeImages() const { return FLargeImages; }
    TImageList* SmallImages() const { return FSmallImages; }
    TImageList* ActiveImages() const { return FActiveImages; }  // the list LoadIcons filled last
    // Fills the active image list (32 x 32 in vsIcon, else 16 x 16): image 0 the folder bitmap,
    // then one image per file item; gives every item its image.
    void LoadIcons();
    // Takes every item's image away.
    void ClearIcons();
    // The desktop theme's icon for files of Name's type (by MIME type), with a generic file icon
    // when the theme has none; Small: 16 x 16, else 32 x 32. Looked up once per type.
    static QIcon GetFileIcon(const QString& Name, bool Small);

    // Widens every column (never narrows) to fit its caption and cell texts with a "W" on each
    // side, plus 16 pixels for the glyph when ShowSortGlyph is true; applied only when
    // AutoSizeColumns is true.
    void ResizeColumns();

    // The bitmaps of the resources "LVUP", "LVDOWN", "FOLDER_SMALL", "FOLDER_BIG".
    const QPixmap& UpGlyph() const { return FUpGlyph; }
    const QPixmap& DownGlyph() const { return FDownGlyph; }
    const QPixmap& SmallFolderBitmap() const { return FSmallFolderBitmap; }
    const QPixmap& LargeFolderBitmap() const { return FLargeFolderBitmap; }

    // ---- the parts ----------------------------------------------------------------------------
    QAbstractItemModel* Model() const;
    QItemSelectionModel* SelectionModel() const;
    QTreeView* ReportView() const { return FReportView; }  // vsReport
    QListView* IconView() const { return FIconView; }      // vsIcon, vsSmallIcon, vsList
    QAbstractItemView* ActiveView() const;                 // the one shown now
    TTorvaHeaderView* Header() const { return FHeader; }

signals:
    // An item changed its selected or focused state (OnChange); Item is the focused item or -1.
    void Change(int Item);
    // An item was double-clicked (OnDblClick).
    void DblClick();
    // A key was pressed in the list (OnKeyPress). The event arrives not accepted; a receiver
    // that accepts it swallows the key (the list does not handle it).
    void KeyPress(QKeyEvent* Event);
    // A column header was clicked, before the list sorts (OnColumnClick).
    void ColumnClick(int Column);
    // An error raised inside the event loop (a header click); see the file comment.
    void ErrorRaised(const QString& Message);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Reload() { LoadFrom(FStoredSource); }
    void LoadFrom(std::shared_ptr<const TViewRowSource> Rows);
    void ApplyColumnsToViews();
    void ApplyViewStyle();
    // The size of every item in the icon and list styles, from the widest captions.
    void UpdateItemSize();
    void HeaderClicked(int Column);
    QPixmap GlyphFor() const;

    bool FShowIcons = true;
    bool FShowSortGlyph = true;
    bool FShowFolders = false;
    TShowColumns FShowColumns = AllColumns;
    bool FMultiSelect = false;
    bool FAutoSizeColumns = false;
    QString FFilterFolder;
    QString FFilterWildcard;
    bool FFiltered = false;
    TViewStyle FViewStyle = vsIcon;

    QStringList FStoredRows;
    std::shared_ptr<const TViewRowSource> FStoredSource;  // what reloads read: over FStoredRows, or the owner's
    QStringList FFolderNames;
    QList<TListColumn> FColumns;
    QHash<int, std::vector<double>> FFieldSortKeys;
    int FSortColumn = -1;
    int FLastClickedColumn = -1;
    bool FSortDescending = false;

    TImageList* FLargeImages = nullptr;
    TImageList* FSmallImages = nullptr;
    TImageList* FActiveImages = nullptr;
    QPixmap FUpGlyph, FDownGlyph, FSmallFolderBitmap, FLargeFolderBitmap;

    TTorvaListModel* FModel = nullptr;
    QItemSelectionModel* FSelection = nullptr;
    QStackedLayout* FStack = nullptr;
    QListView* FIconView = nullptr;
    QTreeView* FReportView = nullptr;
    TTorvaHeaderView* FHeader = nullptr;
    bool FApplyingColumns = false;

    friend class TTorvaHeaderView;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TTorvaListView::TShowColumns)
