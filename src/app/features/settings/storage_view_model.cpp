#include "features/settings/storage_view_model.h"

#include <QPointer>
#include <QVariantMap>

#include "core/base/task.h"

namespace ravok::settings_screens {

StorageSettingsModel::StorageSettingsModel(SettingsEnv env, StoredMedia& media, QObject* parent)
    : SettingsBodyModel(std::move(env), "settingsStorage", parent), media_(media) {
  connect(&env_.translations, &l10n::Translations::changed, this, &StorageSettingsModel::rebuild);
  reload();
}

QString StorageSettingsModel::phase() const {
  if (!rows_) return failed_ ? QStringLiteral("failed") : QStringLiteral("loading");
  if (failed_) return QStringLiteral("failed");
  return rows_->empty() ? QStringLiteral("empty") : QStringLiteral("list");
}

void StorageRows::reset(std::vector<Row> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int StorageRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant StorageRows::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const Row& row = rows_[std::size_t(index.row())];
  switch (role) {
    case KindRole:
      return row.kind == Row::header ? QStringLiteral("header")
             : row.kind == Row::file ? QStringLiteral("file")
                                     : QStringLiteral("rule");
    case SectionRole:
      return row.section;
    case StorageKeyRole:
      return row.storageKey;
    case TitleRole:
      return row.title;
    case SubtitleRole:
      // Worded only for the rows a view shows: a list can hold thousands.
      return row.kind == Row::file ? humanBytes(row.bytes) : row.subtitle;
    case DescriptionRole:
      return row.description;
    default:
      return {};
  }
}

QHash<int, QByteArray> StorageRows::roleNames() const {
  return {{KindRole, "kind"},   {SectionRole, "section"},   {StorageKeyRole, "storageKey"},
          {TitleRole, "title"}, {SubtitleRole, "subtitle"}, {DescriptionRole, "description"}};
}

// The split is made with the time of this build: a file whose copy expired meanwhile moves. The
// rows point into the listing in one pass each way, without copying it into the split first.
void StorageSettingsModel::rebuild() {
  std::vector<StorageRows::Row> rows;
  if (rows_ && !failed_) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(env_.clock.nowMs(), Qt::UTC);
    std::vector<bool> refetchable;
    refetchable.reserve(rows_->size());
    qint64 totals[2] = {0, 0};
    for (const storage::MediaFile& file : *rows_) {
      refetchable.push_back(MediaStorageSplit::refetchableAt(file, now));
      totals[refetchable.back() ? 0 : 1] += file.sizeBytes;
    }
    const l10n::AppLocalizations texts = env_.texts();
    rows.reserve(rows_->size() + 6);
    const auto section = [&](bool wanted, const QString& key, const char* title, const char* description) {
      const qint64 total = totals[wanted ? 0 : 1];
      const std::size_t first = rows.size();
      rows.push_back(
          {StorageRows::Row::header, key, {}, texts.text(title), humanBytes(total), texts.text(description)});
      for (std::size_t i = 0; i < rows_->size(); ++i) {
        if (refetchable[i] != wanted) continue;
        const storage::MediaFile& file = (*rows_)[i];
        rows.push_back({StorageRows::Row::file, key, file.storageKey, file.filename, {}, {}, file.sizeBytes});
      }
      if (rows.size() == first + 1) {
        rows.pop_back();  // no file of this kind: no section
        return;
      }
      rows.push_back({StorageRows::Row::rule, key, {}, {}, {}, {}});
    };
    section(true, QStringLiteral("refetchable"), "storageRefetchable", "storageRefetchableBody");
    section(false, QStringLiteral("only_copy"), "storageOnlyCopy", "storageOnlyCopyBody");
  }
  list_.reset(std::move(rows));
}

void StorageSettingsModel::reload() { runDetached(QStringLiteral("listing stored media"), list()); }

QCoro::Task<void> StorageSettingsModel::list() {
  QPointer<StorageSettingsModel> self(this);
  const quint64 generation = ++generation_;
  std::optional<std::vector<storage::MediaFile>> rows;
  try {
    rows = co_await media_.allFiles();
  } catch (...) {
  }
  if (!self || generation != generation_) co_return;
  if (rows) {
    rows_ = std::move(rows);
    failed_ = false;
  } else {
    failed_ = true;
  }
  rebuild();
  emit changed();
  emit listed();
}

std::optional<storage::MediaFile> StorageSettingsModel::rowOf(const QString& storageKey) const {
  if (!rows_) return std::nullopt;
  for (const storage::MediaFile& row : *rows_) {
    if (row.storageKey == storageKey) return row;
  }
  return std::nullopt;
}

void StorageSettingsModel::free(const QString& sectionKey, const QString& storageKey) {
  const std::optional<storage::MediaFile> row = rowOf(storageKey);
  if (!row) return;
  if (sectionKey == QLatin1String("only_copy")) {
    runDetached(QStringLiteral("freeing an only copy"), freeOnlyCopy(*row));
  } else {
    runDetached(QStringLiteral("freeing a stored file"), remove(*row));
  }
}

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
  if (!yes || !self) co_return;
  co_await remove(std::move(row));
}

QCoro::Task<void> StorageSettingsModel::remove(storage::MediaFile row) {
  QPointer<StorageSettingsModel> self(this);
  bool removed = false;
  try {
    co_await media_.removeFile(row);
    removed = true;
  } catch (...) {
  }
  if (!self) co_return;
  const l10n::AppLocalizations texts = env_.texts();
  if (!removed) {
    env_.toast(texts.text("storageFreeFailed").arg(row.filename), true);
    co_return;
  }
  env_.toast(texts.text("storageFreed").arg(humanBytes(row.sizeBytes)));
  reload();
}

}  // namespace ravok::settings_screens
