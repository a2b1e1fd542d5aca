// The item model behind TTorvaListView: items in display order, columns from the list.
#pragma once

#include "TorvaListView.h"

#include <QAbstractTableModel>

#include <functional>
#include <vector>

struct TListItem {
  QString Caption;
  QStringList SubItems;
  qint32 Value = 0;
  int Image = -1;
};

class TTorvaListModel : public QAbstractTableModel {
  Q_OBJECT

public:
  static constexpr int ValueRole = Qt::UserRole;

  TTorvaListModel(const QList<TListColumn>& Columns, QObject* Parent)
      : QAbstractTableModel(Parent), FColumns(Columns) {}

  // Gives the image of an item's image index in the current view style.
  std::function<QPixmap(int Image)> ImageOf;

  int rowCount(const QModelIndex& Parent = {}) const override {
    return Parent.isValid() ? 0 : int(FItems.size());
  }
  int columnCount(const QModelIndex& Parent = {}) const override {
    return Parent.isValid() ? 0 : std::max<int>(1, int(FColumns.size()));
  }
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

  const std::vector<TListItem>& Items() const { return FItems; }
  std::vector<TListItem>& MutableItems() { return FItems; }
  // Replaces every item (the views drop selection and focus).
  void SetItems(std::vector<TListItem> Items);
  int Append(TListItem Item);
  // Puts the items in the order Order (Order[k] = old position of the item now at k);
  // selection and focus follow their items.
  void Reorder(const std::vector<int>& Order);
  // The columns changed: the views re-read them.
  void ColumnsChanged();
  // Item images changed.
  void ImagesChanged();

private:
  const QList<TListColumn>& FColumns;
  std::vector<TListItem> FItems;
};
