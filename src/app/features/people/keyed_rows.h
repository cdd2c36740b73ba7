#pragma once
// A list model over rows replaced as a whole: while the rows' keys stay in the same order each row
// that changed signals dataChanged (delegates stay and only rebind), otherwise the model resets.
//
// Main thread.

#include <QAbstractListModel>
#include <vector>

namespace ravok::people {

class KeyedRowsModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

 protected:
  template <typename Row, typename SameKey>
  void replaceRows(std::vector<Row>& rows, std::vector<Row> next, SameKey sameKey) {
    bool sameOrder = next.size() == rows.size();
    for (size_t i = 0; sameOrder && i < next.size(); ++i) sameOrder = sameKey(next[i], rows[i]);
    if (!sameOrder) {
      beginResetModel();
      rows = std::move(next);
      endResetModel();
      return;
    }
    for (size_t i = 0; i < next.size(); ++i) {
      if (next[i] == rows[i]) continue;
      rows[i] = std::move(next[i]);
      emit dataChanged(index(int(i)), index(int(i)));
    }
  }
};

}  // namespace ravok::people
