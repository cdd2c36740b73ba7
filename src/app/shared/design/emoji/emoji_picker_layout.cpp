/*
 * Cuts sections into one flat list of rows that share a height, so dividing a scroll offset by
 * that height gives a row, and multiplying a row by it gives an offset. Highlight moves, tab
 * marking and jumps all read the layout that build fills, where rowOfCell leads from a cell to its
 * row and firstCell back.
 */
#include "shared/design/emoji/emoji_picker_layout.h"

#include <algorithm>
#include <cmath>

namespace ravok::design {

PickerLayout PickerLayout::build(const std::vector<PickerSection>& sections, int columns) {
  PickerLayout layout;
  // A count below one would keep the loop over the entries from advancing.
  columns = std::max(1, columns);
  for (const PickerSection& section : sections) {
    if (!section.id.isEmpty()) {
      layout.sectionRow.insert(section.id, static_cast<int>(layout.rows.size()));
      layout.rows.push_back(PickerRow{true, section.id, 0, 0});
    }
    const int count = static_cast<int>(section.entries.size());
    // With 8 columns, a first section of 20 entries gives the heading as row 0, then rows of 8, 8
    // and 4.
    for (int at = 0; at < count; at += columns) {
      const int row = static_cast<int>(layout.rows.size());
      const int inRow = std::min(columns, count - at);
      layout.rows.push_back(PickerRow{false, {}, static_cast<int>(layout.cells.size()), inRow});
      for (int i = 0; i < inRow; ++i) {
        layout.cells.push_back(section.entries[at + i]);
        layout.rowOfCell.push_back(row);
      }
    }
  }
  return layout;
}

int pickerColumns(qreal bodyWidth, qreal extent) {
  // A width of 352 leaves 336, which is 8 columns at extent 40 and 7 at 44.
  return std::max(1, static_cast<int>(std::floor((bodyWidth - 16) / extent)));
}

qreal pickerCellWidth(qreal bodyWidth, int columns) { return (bodyWidth - 16) / std::max(1, columns); }

namespace {

// The nearest cells row from `row` in `step` direction, or -1.
int nearestCellsRow(const PickerLayout& layout, int row, int step) {
  for (int r = row + step; r >= 0 && r < static_cast<int>(layout.rows.size()); r += step) {
    if (!layout.rows[r].heading) return r;
  }
  return -1;
}

}  // namespace

int movedHighlight(const PickerLayout& layout, int highlight, int key) {
  const int last = static_cast<int>(layout.cells.size()) - 1;
  if (last < 0) return 0;
  highlight = std::clamp(highlight, 0, last);
  switch (key) {
    case Qt::Key_Left:
      return std::max(0, highlight - 1);
    case Qt::Key_Right:
      return std::min(last, highlight + 1);
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const int row = layout.rowOfCell[highlight];
      const int column = highlight - layout.rows[row].firstCell;
      const int target = nearestCellsRow(layout, row, key == Qt::Key_Up ? -1 : 1);
      if (target < 0) return highlight;
      const PickerRow& to = layout.rows[target];
      // A shorter row takes its last cell: column 6 moved into a row of 4 lands on column 3.
      return to.firstCell + std::min(column, to.cellCount - 1);
    }
    default:
      return highlight;
  }
}

qreal offsetShowingRow(int row, qreal extent, qreal offset, qreal viewport) {
  const qreal top = row * extent;
  const qreal bottom = top + extent;
  if (top < offset) return top;
  if (bottom > offset + viewport) return bottom - viewport;
  return offset;
}

QString sectionAt(const PickerLayout& layout, qreal offset, qreal extent) {
  const int topRow = static_cast<int>(std::floor(offset / extent));
  QString marked;
  int best = -1;
  // The hash has no useful order, so the whole map is scanned for the highest row that qualifies.
  for (auto it = layout.sectionRow.constBegin(); it != layout.sectionRow.constEnd(); ++it) {
    if (it.value() <= topRow && it.value() > best) {
      best = it.value();
      marked = it.key();
    }
  }
  return marked;
}

qreal jumpOffset(const PickerLayout& layout, const QString& sectionId, qreal extent, qreal maxOffset) {
  // An unknown id reads as row 0 and so jumps to the top.
  return std::min(layout.sectionRow.value(sectionId) * extent, std::max<qreal>(0, maxOffset));
}

}  // namespace ravok::design
