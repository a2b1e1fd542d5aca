// The item model behind TTorvaListView: items in display order, columns from the list.
#pragma once

#include "TorvaListView.h"

#include <QAbstractTableModel>

#include <functional>
#include <vector>

// An item keeps its texts as places in one string: for a loaded item that string is its view
// row, shared with the list's stored rows, so loading copies no text and an item costs no
// allocation of its own.
struct TTextSpan {
    qint32 Pos = 0;
    qint32 Len = 0;
};

struct TListItem {
    QString Text;          // the texts of the item
    TTextSpan Caption;     // the caption's place in Text
    qint32 Value = 0;      // the data value
    qint32 Image = -1;     // the image index, -1 for none
    qint32 FirstSpan = 0;  // its sub-items: the model's spans FirstSpan .. FirstSpan + SubCount - 1
    qint32 SubCount = 0;
};

class TTorvaListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int ValueRole = Qt::UserRole;

    TTorvaListModel(const QList<TListColumn>& Columns, QObject* Parent)
        : QAbstractTableModel(Parent), FColumns(Columns) {}

    // Gives the image of an item's image index in the current view style.
    std::function<QPixmap(int Image)> ImageOf;
    // The size of every item in the icon and list styles (their views lay items out by the
    // first item's size); invalid in report style. Captions are centred when CentredCaptions.
    QSize ItemSize;
    bool CentredCaptions = false;

    int rowCount(const QModelIndex& Parent = {}) const override { return Parent.isValid() ? 0 : int(FItems.size()); }
    int columnCount(const QModelIndex& Parent = {}) const override {
        return Parent.isValid() ? 0 : std::max<int>(1, int(FColumns.size()));
    }
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    // An edited caption is not taken: CaptionEdited tells the owner, whose refresh shows it.
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
    // The row whose caption an editor may open on now (-1: none).
    int EditableRow = -1;

    const std::vector<TListItem>& Items() const { return FItems; }
    std::vector<TListItem>& MutableItems() { return FItems; }
    QStringView CaptionOf(const TListItem& Item) const {
        return QStringView(Item.Text).mid(Item.Caption.Pos, Item.Caption.Len);
    }
    // Sub-item Index of Item; empty when the item has no such sub-item.
    QStringView SubItemOf(const TListItem& Item, int Index) const {
        if (Index < 0 || Index >= Item.SubCount) return {};
        const TTextSpan& S = FSpans[Item.FirstSpan + Index];
        return QStringView(Item.Text).mid(S.Pos, S.Len);
    }
    // Replaces every item and the spans they refer to (the views drop selection and focus).
    void SetItems(std::vector<TListItem> Items, std::vector<TTextSpan> Spans);
    // Appends an item made of these texts; returns its position.
    int Append(const QString& Caption, qint32 Value, const QStringList& SubItems);
    // Puts the items in the order Order (Order[k] = old position of the item now at k);
    // selection and focus follow their items.
    void Reorder(const std::vector<int>& Order);
    // The columns changed: the views re-read them.
    void ColumnsChanged();
    // Item images changed.
    void ImagesChanged();

signals:
    // The caption of the item at Row was edited to Text (another text than it had).
    void CaptionEdited(int Row, const QString& Text);

private:
    const QList<TListColumn>& FColumns;
    std::vector<TListItem> FItems;
    std::vector<TTextSpan> FSpans;
};
