/*
 * Answers the views' queries from the items and spans that the list hands over, and moves rows
 * without losing selection. The items, their shared span array and the column list, which is held
 * by reference, are read together, so a change to one has to keep the others in step. Changes are
 * announced through the matching begin and end calls or signals, which the attached views rely on.
 */
#include "TorvaListModel.h"

QVariant TTorvaListModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.row() >= int(FItems.size())) return {};
    const TListItem& Item = FItems[Index.row()];
    const int Column = Index.column();
    switch (Role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            if (Column == 0) return CaptionOf(Item).toString();
            // Column 0 is the caption, so column 3 shows sub-item 2; a missing sub-item gives an
            // empty string.
            return SubItemOf(Item, Column - 1).toString();
        case Qt::DecorationRole:
            if (Column == 0 && Item.Image >= 0 && ImageOf) {
                QPixmap Image = ImageOf(Item.Image);
                if (!Image.isNull()) return Image;
            }
            return {};
        case Qt::SizeHintRole:
            if (Column == 0 && ItemSize.isValid()) return ItemSize;
            return {};
        case Qt::TextAlignmentRole:
            if (CentredCaptions && Column == 0) return int(Qt::AlignHCenter | Qt::AlignTop);
            if (Column < FColumns.size()) return int(FColumns[Column].Alignment | Qt::AlignVCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        case ValueRole:
            return Item.Value;
        default:
            return {};
    }
}

QVariant TTorvaListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= FColumns.size()) return {};
    if (Role == Qt::DisplayRole) return FColumns[Section].Caption;
    if (Role == Qt::TextAlignmentRole) return int(FColumns[Section].Alignment | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags TTorvaListModel::flags(const QModelIndex& Index) const {
    return Index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

void TTorvaListModel::SetItems(std::vector<TListItem> Items, std::vector<TTextSpan> Spans) {
    // Items find their sub-items by position in the span array, so both are swapped inside one
    // reset and no view sees a mixed pair.
    beginResetModel();
    FItems = std::move(Items);
    FSpans = std::move(Spans);
    endResetModel();
}

int TTorvaListModel::Append(const QString& Caption, qint32 Value, const QStringList& SubItems) {
    TListItem Item;
    Item.Text = Caption;
    Item.Caption = {0, qint32(Caption.size())};
    Item.Value = Value;
    Item.FirstSpan = qint32(FSpans.size());
    Item.SubCount = qint32(SubItems.size());
    for (const QString& Sub : SubItems) {
        // The place is taken before the text is added: caption "ab" with sub-items "x" and "yz"
        // gives "abxyz" and the spans {2,1} and {3,2}.
        FSpans.push_back({qint32(Item.Text.size()), qint32(Sub.size())});
        Item.Text += Sub;
    }
    const int Row = int(FItems.size());
    beginInsertRows({}, Row, Row);
    FItems.push_back(std::move(Item));
    endInsertRows();
    return Row;
}

void TTorvaListModel::Reorder(const std::vector<int>& Order) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The inverse of Order, which must name each row exactly once: {2,0,1} gives {1,2,0}, so the
    // item from row 0 is now at row 1.
    std::vector<int> NewRowOf(Order.size());
    for (size_t K = 0; K < Order.size(); ++K) NewRowOf[Order[K]] = int(K);
    // In place, cycle by cycle: a million items are not copied into a second vector.
    std::vector<bool> Placed(Order.size(), false);
    for (size_t Start = 0; Start < Order.size(); ++Start) {
        if (Placed[Start]) continue;
        // The first item of a cycle is held aside, which frees its slot. For {2,0,1}, slot 0 takes
        // item 2, slot 2 takes item 1 and slot 1 gets the held item.
        TListItem Held = std::move(FItems[Start]);
        for (size_t K = Start;;) {
            Placed[K] = true;
            const size_t From = size_t(Order[K]);
            if (From == Start) {
                FItems[K] = std::move(Held);
                break;
            }
            FItems[K] = std::move(FItems[From]);
            K = From;
        }
    }
    // Selection and focus live in persistent indexes, which have to be remapped between the two
    // layout signals.
    const QModelIndexList From = persistentIndexList();
    QModelIndexList To;
    To.reserve(From.size());
    for (const QModelIndex& I : From) To.push_back(index(NewRowOf[I.row()], I.column()));
    changePersistentIndexList(From, To);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TTorvaListModel::ColumnsChanged() {
    beginResetModel();
    endResetModel();
}

void TTorvaListModel::ImagesChanged() {
    // With no items the last row would be -1, which has no valid index.
    if (!FItems.empty()) emit dataChanged(index(0, 0), index(int(FItems.size()) - 1, 0), {Qt::DecorationRole});
}
