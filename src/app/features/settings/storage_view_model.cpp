/*
 * Shows the stored media files in two sections, those that can be fetched again and those that are
 * the only copy, and frees them one at a time. `reload()` starts a listing; its result becomes an
 * immutable vector shared with the row model, and `rebuild()` derives sections and rows that refer
 * to it by index. A row's menu leads back to `free()`, which removes the file, after a question
 * for an only copy, and a successful removal lists again. The coroutines check after each wait
 * that the model still exists before they touch it.
 */
#include "features/settings/storage_view_model.h"

#include <QPointer>
#include <QVariantMap>

#include "core/base/task.h"

namespace ravok::settings_screens {

StorageSettingsModel::StorageSettingsModel(SettingsEnv env, StoredMedia& media, QObject* parent)
    : SettingsBodyModel(std::move(env), "settingsStorage", parent),
      media_(media),
      list_([this](const QString& section, const QString& storageKey) { free(section, storageKey); }) {
  // A new language needs new texts but no new listing, so the rows are rebuilt from the files at
  // hand.
  connect(&env_.translations, &l10n::Translations::changed, this, &StorageSettingsModel::rebuild);
  reload();
}

QString StorageSettingsModel::phase() const {
  // A failure wins over rows from an earlier listing, and "loading" is seen just before the first
  // result; a later reload leaves the current phase in place until it ends.
  if (!rows_) return failed_ ? QStringLiteral("failed") : QStringLiteral("loading");
  if (failed_) return QStringLiteral("failed");
  return rows_->empty() ? QStringLiteral("empty") : QStringLiteral("list");
}

void StorageRows::reset(Files files, std::vector<Section> sections, std::vector<Row> rows, QString freeLabel) {
  // Rows hold indexes into the sections and the files, so all of them are replaced within one
  // model reset; a view reading between would follow an index into the wrong listing. `files` may
  // be null, provided there are no rows.
  beginResetModel();
  files_ = std::move(files);
  sections_ = std::move(sections);
  rows_ = std::move(rows);
  freeLabel_ = std::move(freeLabel);
  // A view may still hold a menu of the rows it takes down.
  for (design::RowActionList* menu : std::as_const(menus_)) menu->deleteLater();
  // The menus are cached by row number, which means another file after the reset.
  menus_.clear();
  endResetModel();
}

// Made when first asked for and then reused, so repeated reads of the role give the same object.
// Valid for file rows alone, as the row's index is looked up in the files.
design::RowActionList* StorageRows::menuOf(int row) const {
  design::RowActionList*& menu = menus_[row];
  if (menu) return menu;
  const Row& at = rows_[std::size_t(row)];
  design::RowAction entry;
  entry.label = freeLabel_;
  entry.icon = QStringLiteral("delete_outline");
  entry.key = QStringLiteral("storage-free-up-space");
  // The action copies the section and storage keys, not the row number, so it still names the same
  // file after the list has been rebuilt. The guard turns it into a no-op once the list is gone.
  entry.onSelected = [alive = QPointer<QObject>(&menuOwner_), free = free_,
                      section = sections_[std::size_t(at.section)].key,
                      key = (*files_)[std::size_t(at.index)].storageKey] {
    if (alive) free(section, key);
  };
  menu = new design::RowActionList({entry}, &menuOwner_);
  return menu;
}

// A flat list: a valid parent has no children.
int StorageRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant StorageRows::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const Row& row = rows_[std::size_t(index.row())];
  const Section& section = sections_[std::size_t(row.section)];
  // Just a file row has an index into the listing; for headers and rules the pointer stays null
  // and the roles below choose by it.
  const storage::MediaFile* file = row.kind == Row::file ? &(*files_)[std::size_t(row.index)] : nullptr;
  switch (role) {
    case KindRole:
      return row.kind == Row::header ? QStringLiteral("header")
             : row.kind == Row::file ? QStringLiteral("file")
                                     : QStringLiteral("rule");
    case SectionRole:
      return section.key;
    case StorageKeyRole:
      return file ? file->storageKey : QString();
    case TitleRole:
      return file ? file->filename : row.kind == Row::header ? section.title : QString();
    case SubtitleRole:
      return file ? humanBytes(file->sizeBytes) : row.kind == Row::header ? section.total : QString();
    case DescriptionRole:
      return row.kind == Row::header ? section.description : QString();
    case ActionsRole:
      return file ? QVariant::fromValue(menuOf(index.row())) : QVariant();
    default:
      return {};
  }
}

QHash<int, QByteArray> StorageRows::roleNames() const {
  return {{KindRole, "kind"},         {SectionRole, "section"},   {StorageKeyRole, "storageKey"},
          {TitleRole, "title"},       {SubtitleRole, "subtitle"}, {DescriptionRole, "description"},
          {ActionsRole, "rowActions"}};
}

// The split is made with the time of this build: a file whose copy expired meanwhile moves. The
// rows point into the listing, one pass for each section.
void StorageSettingsModel::rebuild() {
  std::vector<StorageRows::Section> sections;
  std::vector<StorageRows::Row> rows;
  const l10n::AppLocalizations texts = env_.texts();
  if (rows_ && !failed_) {
    const std::vector<storage::MediaFile>& files = *rows_;
    // One moment for the whole build, so that two files with the same expiry cannot be judged
    // differently.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(env_.clock.nowMs(), Qt::UTC);
    // Each file is judged once and the verdict kept, so that the totals and both passes agree and
    // each file lands in exactly one section.
    std::vector<bool> refetchable;
    refetchable.reserve(files.size());
    // Index 0 sums the refetchable files, index 1 the only copies.
    qint64 totals[2] = {0, 0};
    for (const storage::MediaFile& file : files) {
      refetchable.push_back(MediaStorageSplit::refetchableAt(file, now));
      totals[refetchable.back() ? 0 : 1] += file.sizeBytes;
    }
    // At most two sections, each adding a header and a rule. Two refetchable files and one only
    // copy give 3 + 4 = 7 rows.
    rows.reserve(files.size() + 4);
    const auto section = [&](bool wanted, const QString& key, const char* title, const char* description) {
      // The index this section will get if it is kept. With no refetchable file nothing is pushed,
      // and the only copies become section 0.
      const int at = int(sections.size());
      const std::size_t first = rows.size();
      rows.push_back({StorageRows::Row::header, at});
      for (std::size_t i = 0; i < files.size(); ++i) {
        if (refetchable[i] == wanted) rows.push_back({StorageRows::Row::file, at, int(i)});
      }
      if (rows.size() == first + 1) {
        rows.pop_back();  // no file of this kind: no section
        return;
      }
      rows.push_back({StorageRows::Row::rule, at});
      sections.push_back({key, texts.text(title), humanBytes(totals[wanted ? 0 : 1]), texts.text(description)});
    };
    section(true, QStringLiteral("refetchable"), "storageRefetchable", "storageRefetchableBody");
    section(false, QStringLiteral("only_copy"), "storageOnlyCopy", "storageOnlyCopyBody");
  }
  // Without a usable listing the sections and rows are empty here, which clears the view.
  list_.reset(rows_, std::move(sections), std::move(rows), texts.text("storageFreeUp"));
}

void StorageSettingsModel::reload() { runDetached(QStringLiteral("listing stored media"), list()); }

QCoro::Task<void> StorageSettingsModel::list() {
  QPointer<StorageSettingsModel> self(this);
  // Marks this listing as the latest. If a second reload starts while the first waits, the first
  // finds 2 where it holds 1 and drops its result, even if it arrives last.
  const quint64 generation = ++generation_;
  std::optional<std::vector<storage::MediaFile>> rows;
  try {
    rows = co_await media_.allFiles();
  } catch (...) {
  }
  // `self` is tested first, because `generation_` is a member and cannot be read once the model is
  // gone.
  if (!self || generation != generation_) co_return;
  if (rows) {
    // A new vector replaces the old one, which the row model keeps alive through its own pointer
    // until it is reset.
    rows_ = std::make_shared<const std::vector<storage::MediaFile>>(std::move(*rows));
    failed_ = false;
  } else {
    // The earlier files are kept, but `rebuild()` shows none of them while the failure stands.
    failed_ = true;
  }
  // Before the signals, so that their receivers find the new rows in place.
  rebuild();
  emit changed();
  emit listed();
}

std::optional<storage::MediaFile> StorageSettingsModel::rowOf(const QString& storageKey) const {
  if (!rows_) return std::nullopt;
  // Returns a copy, which stays usable when a later listing replaces the vector.
  for (const storage::MediaFile& row : *rows_) {
    if (row.storageKey == storageKey) return row;
  }
  return std::nullopt;
}

void StorageSettingsModel::free(const QString& sectionKey, const QString& storageKey) {
  const std::optional<storage::MediaFile> row = rowOf(storageKey);
  // The file may have left the listing since the menu was made; then nothing happens.
  if (!row) return;
  if (sectionKey == QLatin1String("only_copy")) {
    runDetached(QStringLiteral("freeing an only copy"), freeOnlyCopy(*row));
  } else {
    runDetached(QStringLiteral("freeing a stored file"), remove(*row));
  }
}

// Takes the row by value: the coroutine is still waiting for the answer after `free()` and its
// local copy are gone.
QCoro::Task<void> StorageSettingsModel::freeOnlyCopy(storage::MediaFile row) {
  QPointer<StorageSettingsModel> self(this);
  const l10n::AppLocalizations texts = env_.texts();
  design::ConfirmSpec question;
  question.title = texts.text("storageOnlyCopyTitle");
  question.message = texts.text("storageOnlyCopyQuestion").arg(row.filename);
  question.confirmLabel = texts.text("storageDelete");
  question.cancelLabel = texts.text("storageKeep");
  question.confirmKey = QStringLiteral("storage_only_copy_confirm_delete");
  const bool yes = co_await env_.overlays.showConfirm(std::move(question));
  // A refusal leaves the file as it is, and so does an answer that comes after the model is
  // destroyed.
  if (!yes || !self) co_return;
  co_await remove(std::move(row));
}

QCoro::Task<void> StorageSettingsModel::remove(storage::MediaFile row) {
  QPointer<StorageSettingsModel> self(this);
  bool removed = false;
  try {
    co_await media_.removeFile(row);
    // Reached just when the removal did not throw, so the flag tells the two outcomes apart after
    // the try block.
    removed = true;
  } catch (...) {
  }
  // The removal itself does not depend on the model; without it just the message and the new
  // listing are skipped.
  if (!self) co_return;
  const l10n::AppLocalizations texts = env_.texts();
  if (!removed) {
    env_.toast(texts.text("storageFreeFailed").arg(row.filename), true);
    co_return;
  }
  env_.toast(texts.text("storageFreed").arg(humanBytes(row.sizeBytes)));
  // The row is not taken out by hand: it stays until the new listing arrives, which also renews
  // the totals. A failed removal returns above and leaves the list as it was.
  reload();
}

}  // namespace ravok::settings_screens
