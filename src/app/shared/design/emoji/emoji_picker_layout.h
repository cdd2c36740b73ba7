#pragma once
// The emoji picker's grid as pure functions: sections cut into rows of a column count (each section
// with an id under a heading row), the column count of a body width, moving the highlight by the
// arrow keys across short rows and headings, bringing a row into view, the section marked at a
// scroll offset and the offset of a jump to a section.
//
// Pure; any thread.

#include <QHash>
#include <QString>
#include <vector>

#include "shared/emoji/emoji_catalogue.h"

namespace ravok::design {

struct PickerSection {
  QString id;  // empty for the search result, which has no heading
  std::vector<const emoji::EmojiEntry*> entries;
};

struct PickerRow {
  bool heading = false;
  QString sectionId;  // heading rows
  int firstCell = 0;  // cells rows
  int cellCount = 0;
};

struct PickerLayout {
  std::vector<const emoji::EmojiEntry*> cells;
  std::vector<PickerRow> rows;
  std::vector<int> rowOfCell;
  QHash<QString, int> sectionRow;

  static PickerLayout build(const std::vector<PickerSection>& sections, int columns);
};

// Whole extents in the body's width less 16, at least one; each cell that width divided by them.
int pickerColumns(qreal bodyWidth, qreal extent);
qreal pickerCellWidth(qreal bodyWidth, int columns);

// The highlight after an arrow key (Qt::Key_Left, _Right, _Up, _Down); unchanged at the ends.
int movedHighlight(const PickerLayout& layout, int highlight, int key);

// The scroll offset that brings `row` into view: its top at the top when above, its bottom at the
// bottom when below, else `offset` unchanged.
qreal offsetShowingRow(int row, qreal extent, qreal offset, qreal viewport);

// The last section whose heading row is at or above the row at the top of `offset`; empty when
// none is.
QString sectionAt(const PickerLayout& layout, qreal offset, qreal extent);

// The offset of a jump to the section: its heading row, no further than `maxOffset`.
qreal jumpOffset(const PickerLayout& layout, const QString& sectionId, qreal extent, qreal maxOffset);

}  // namespace ravok::design
