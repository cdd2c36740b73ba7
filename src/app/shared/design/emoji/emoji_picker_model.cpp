/*
 * Turns the emoji catalogue, the search query and the chosen tone into list rows of headings and
 * cells, and answers keys, hovering, scrolling and picks on them. Changes to the catalogue, the
 * query or the column count go through rebuild, which replaces the layout inside a model reset and
 * then brings the highlight back into range. Cells are addressed by their index in that layout, so
 * an index is good only until the next rebuild. Scrolling is never done here: the model emits
 * scrollRequested and hears of the new position through scrolled.
 */
#include "shared/design/emoji/emoji_picker_model.h"

#include <QPointer>

#include "core/base/task.h"
#include "shared/text/text_helpers.h"

namespace ravok::design {

using emoji::EmojiEntry;
using settings::SkinTone;

namespace {

// Must equal the first id in kSections, or the recent section would show its raw id as its name
// and the fallback icon.
const QString kRecent = QStringLiteral("recent");
const QString kRaisedHand = QStringLiteral("✋");

struct SectionInfo {
  const char* id;
  const char* textId;
  const char* icon;
};
constexpr SectionInfo kSections[] = {
    {"recent", "emojiSectionRecent", "schedule"},
    {"smileys_emotion", "emojiSectionSmileys", "sentiment_satisfied_alt"},
    {"people_body", "emojiSectionPeople", "emoji_people"},
    {"animals_nature", "emojiSectionAnimals", "eco"},
    {"food_drink", "emojiSectionFood", "local_cafe"},
    {"travel_places", "emojiSectionTravel", "directions_car"},
    {"activities", "emojiSectionActivities", "emoji_events"},
    {"objects", "emojiSectionObjects", "lightbulb"},
    {"symbols", "emojiSectionSymbols", "emoji_symbols"},
    {"flags", "emojiSectionFlags", "flag"},
};

const SectionInfo* sectionInfo(const QString& id) {
  for (const SectionInfo& info : kSections) {
    if (id == QLatin1String(info.id)) return &info;
  }
  return nullptr;
}

// Indexed by the number of the skin tone, 0 to 5; toneLabel clamps to that range before reading.
constexpr const char* kToneTexts[] = {"emojiToneNone",   "emojiToneLight",      "emojiToneMediumLight",
                                      "emojiToneMedium", "emojiToneMediumDark", "emojiToneDark"};

// The load may finish after the picker is gone. `take` captures the bare model pointer, so it runs
// only while the QPointer still holds. The loader is a plain pointer and has to outlive the load.
QCoro::Task<void> loadInto(QPointer<EmojiPickerModel> model, emoji::EmojiCatalogueLoader* loader,
                           std::function<void(std::shared_ptr<const emoji::EmojiCatalogue>)> take) {
  try {
    auto catalogue = co_await loader->load();
    if (model) take(std::move(catalogue));
  } catch (const std::exception&) {
    // The picker stays without emoji; the next picker tries again.
  }
}

}  // namespace

EmojiPickerModel::EmojiPickerModel(emoji::EmojiCatalogueLoader& loader, settings::EmojiPrefsService* prefs,
                                   QString language, bool desktop, QObject* parent)
    : QAbstractListModel(parent),
      prefs_(prefs),
      language_(std::move(language)),
      desktop_(desktop),
      catalogue_(loader.loaded()) {
  // extent() reads desktop_, which the initializer list has already set. The starting width of 352
  // gives 8 columns on desktop surfaces and 7 elsewhere, until the view reports its own width.
  columns_ = pickerColumns(bodyWidth_, extent());
  rebuild();
  if (!catalogue_) {
    runDetached(QStringLiteral("loading the emoji catalogue"),
                loadInto(this, &loader, [this](std::shared_ptr<const emoji::EmojiCatalogue> catalogue) {
                  catalogue_ = std::move(catalogue);
                  rebuild();
                  // The hand on the tone button is looked up in the catalogue, so it has to be
                  // read again once that arrives.
                  emit toneChanged();
                }));
  }
}

SkinTone EmojiPickerModel::currentTone() const { return prefs_ ? prefs_->tone() : ownTone_; }

// The entries are pointers into the catalogue, which stay good because catalogue_ shares its
// ownership. A search gives a single section without an id, hence no heading and no tab.
std::vector<PickerSection> EmojiPickerModel::sections() const {
  std::vector<PickerSection> sections;
  if (!catalogue_) return sections;
  if (searching()) {
    PickerSection result;
    for (const EmojiEntry* entry : catalogue_->search(query_, language_)) result.entries.push_back(entry);
    sections.push_back(std::move(result));
    return sections;
  }
  if (prefs_) {
    PickerSection recent{kRecent, {}};
    for (const QString& emoji : prefs_->recent()) {
      // A recent emoji the catalogue doesn't know is dropped; if none is left, the section and its
      // tab are left out.
      if (const EmojiEntry* entry = catalogue_->entryFor(emoji)) recent.entries.push_back(entry);
    }
    if (!recent.entries.empty()) sections.push_back(std::move(recent));
  }
  for (const emoji::EmojiGroup& group : catalogue_->groups()) {
    PickerSection section{group.id, {}};
    for (int i : group.entries) section.entries.push_back(&catalogue_->entries()[i]);
    sections.push_back(std::move(section));
  }
  return sections;
}

void EmojiPickerModel::rebuild() {
  beginResetModel();
  layout_ = PickerLayout::build(sections(), columns_);
  endResetModel();
  // The new layout may have fewer cells: highlight 30 over 12 cells becomes 11, and over none 0.
  // The signal below goes out even when the number stays the same, because another emoji may now
  // sit under it.
  highlight_ = layout_.cells.empty() ? 0 : std::clamp(highlight_, 0, static_cast<int>(layout_.cells.size()) - 1);
  emit layoutChanged();
  emit highlightChanged();
}

int EmojiPickerModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(layout_.rows.size());
}

QVariant EmojiPickerModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(layout_.rows.size())) return {};
  const PickerRow& row = layout_.rows[index.row()];
  switch (role) {
    case HeadingRole:
      return row.heading;
    case SectionNameRole:
      return row.heading ? sectionName(row.sectionId) : QString();
    case SectionLabelRole:
      return row.heading ? text::upperFor(sectionName(row.sectionId), language_) : QString();
    case CellsRole: {
      QVariantList cells;
      const SkinTone tone = currentTone();
      for (int i = row.firstCell; i < row.firstCell + row.cellCount; ++i) {
        const EmojiEntry* entry = layout_.cells[i];
        const QString emoji = entry->inTone(tone);
        // This index counts through the whole layout, not within the row; it is the number that
        // hover and pick expect.
        cells.append(QVariantMap{{QStringLiteral("index"), i},
                                 {QStringLiteral("emoji"), emoji},
                                 {QStringLiteral("glyph"), emoji::emojiKey(emoji)},
                                 {QStringLiteral("name"), entry->nameIn(language_)}});
      }
      return cells;
    }
    case PickerRole:
      // data() is const, but delegates need a mutable pointer to call the picker's invokable
      // methods.
      return QVariant::fromValue(const_cast<EmojiPickerModel*>(this));
    default:
      return {};
  }
}

QHash<int, QByteArray> EmojiPickerModel::roleNames() const {
  return {{HeadingRole, "heading"},
          {SectionNameRole, "sectionName"},
          {SectionLabelRole, "sectionLabel"},
          {CellsRole, "cells"},
          {PickerRole, "picker"}};
}

void EmojiPickerModel::setQuery(const QString& query) {
  if (query == query_) return;
  query_ = query;
  // Reset before rebuild, which would otherwise carry the old position over into the new results.
  highlight_ = 0;
  emit queryChanged();
  rebuild();
  emit scrollRequested(0);
}

QStringList EmojiPickerModel::tabs() const {
  QStringList ids;
  if (!catalogue_ || searching()) return ids;
  for (const PickerRow& row : layout_.rows) {
    if (row.heading) ids.append(row.sectionId);
  }
  return ids;
}

QString EmojiPickerModel::markedSection() const {
  // Until a scroll or a jump has marked a section, the first tab counts as marked.
  if (!section_.isEmpty()) return section_;
  const QStringList ids = tabs();
  return ids.isEmpty() ? QString() : ids.constFirst();
}

QString EmojiPickerModel::previewEmoji() const {
  // The highlight is used as an index unchecked below, so whatever sets it has to keep it within
  // the cells.
  if (layout_.cells.empty()) return {};
  return emoji::emojiKey(layout_.cells[highlight_]->inTone(currentTone()));
}

QString EmojiPickerModel::previewName() const {
  if (layout_.cells.empty()) return {};
  return layout_.cells[highlight_]->nameIn(language_);
}

qreal EmojiPickerModel::panelHeight(qreal windowHeight, qreal bottomInset) const {
  if (desktop_) return 420;
  // In a window 800 high with a 300 keyboard, 480 is cut to 404; in one 500 high with the same
  // keyboard, 104 is raised to 240.
  return std::max<qreal>(240, std::min(windowHeight * 0.6, windowHeight - bottomInset - 96));
}

void EmojiPickerModel::setBodyWidth(qreal width) {
  bodyWidth_ = width;
  const int columns = pickerColumns(width, extent());
  if (columns != columns_) {
    columns_ = columns;
    rebuild();
  } else {
    // The column count held, so the rows stand and no reset is needed, but the cell width still
    // follows the body: at extent 40, widths 352 and 370 both give 8 columns.
    emit layoutChanged();
  }
}

void EmojiPickerModel::setHighlight(int cell) {
  if (cell == highlight_) return;
  highlight_ = cell;
  emit highlightChanged();
}

bool EmojiPickerModel::keyPressed(int key, bool autoRepeat, bool composing, qreal offset, qreal viewport) {
  // While an input method is composing, the keys belong to it, so they are left unconsumed.
  if (!desktop_ || layout_.cells.empty() || composing) return false;
  setHighlight(std::clamp(highlight_, 0, static_cast<int>(layout_.cells.size()) - 1));
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
      setHighlight(movedHighlight(layout_, highlight_, key));
      const qreal next = offsetShowingRow(layout_.rowOfCell[highlight_], extent(), offset, viewport);
      if (next != offset) emit scrollRequested(next);
      // Arrows are consumed even when the highlight can't move any further.
      return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // A held Enter is consumed too, but its repeats pick nothing.
      if (!autoRepeat) pick(highlight_);
      return true;
    default:
      return false;
  }
}

void EmojiPickerModel::hover(int cell) {
  if (cell >= 0 && cell < static_cast<int>(layout_.cells.size())) setHighlight(cell);
}

void EmojiPickerModel::pick(int cell) {
  if (cell < 0 || cell >= static_cast<int>(layout_.cells.size())) return;
  const EmojiEntry* entry = layout_.cells[cell];
  const QString chosen = entry->inTone(currentTone());
  // Recording runs detached, and the grid isn't rebuilt here, so the cells keep their places after
  // a pick.
  if (prefs_) runDetached(QStringLiteral("recording a used emoji"), prefs_->recordUse(entry->e));
  emit picked(chosen);
}

void EmojiPickerModel::setMarked(const QString& section) {
  if (section == section_) return;
  section_ = section;
  emit markedSectionChanged();
}

void EmojiPickerModel::jumpTo(const QString& sectionId, qreal maxOffset) {
  // jumpOffset would take an unknown id for row 0 and scroll to the top, so such an id stops here.
  if (!layout_.sectionRow.contains(sectionId)) return;
  setMarked(sectionId);
  emit scrollRequested(jumpOffset(layout_, sectionId, extent(), maxOffset));
}

void EmojiPickerModel::scrolled(qreal offset) {
  if (searching() || layout_.rows.empty()) return;
  const QString at = sectionAt(layout_, offset, extent());
  // An offset above the first heading, such as -10, finds no section and leaves the mark as it
  // was.
  if (!at.isEmpty()) setMarked(at);
}

void EmojiPickerModel::toggleTones() {
  tonesOpen_ = !tonesOpen_;
  emit tonesOpenChanged();
}

void EmojiPickerModel::chooseTone(int tone) {
  // The number comes from the view, so it is clamped before the cast: 9 becomes 5.
  const auto chosen = static_cast<SkinTone>(std::clamp(tone, 0, 5));
  tonesOpen_ = false;
  emit tonesOpenChanged();
  if (prefs_) {
    runDetached(QStringLiteral("storing the skin tone"), prefs_->setTone(chosen));
  } else {
    ownTone_ = chosen;
  }
  // The cells redraw in the new tone.
  beginResetModel();
  endResetModel();
  emit toneChanged();
  // The highlighted cell is the same, but its preview is drawn in the tone and must be read again.
  emit highlightChanged();
}

QString EmojiPickerModel::sectionName(const QString& id) const {
  const SectionInfo* info = sectionInfo(id);
  // A catalogue group that kSections doesn't list still gets a heading, with its id as the name.
  return info ? qtTrId(info->textId) : id;
}

QString EmojiPickerModel::tabIcon(const QString& id) const {
  const SectionInfo* info = sectionInfo(id);
  return info ? QString::fromLatin1(info->icon) : QStringLiteral("circle");
}

QString EmojiPickerModel::toneLabel(int tone) const { return qtTrId(kToneTexts[std::clamp(tone, 0, 5)]); }

QString EmojiPickerModel::toneName(int tone) const {
  return settings::skinToneName(static_cast<SkinTone>(std::clamp(tone, 0, 5)));
}

QString EmojiPickerModel::toneEmoji(int tone) const {
  const EmojiEntry* hand = catalogue_ ? catalogue_->entryFor(kRaisedHand) : nullptr;
  return hand ? hand->inTone(static_cast<SkinTone>(std::clamp(tone, 0, 5))) : kRaisedHand;
}

}  // namespace ravok::design
