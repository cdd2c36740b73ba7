#pragma once
// The storage body: the media this device keeps, split into files the service still holds
// (freed at once) and only copies (freed once confirmed), each with its size; a failed listing
// shows "Try again", a failed removal a failure toast with the list kept, a removal done a toast
// of the freed size and a reload. While a reload runs the body shows what it showed before.
//
// Main thread. A removal that ends after the body went shows nothing.

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/storage/tables.h"
#include "features/settings/media_storage.h"
#include "features/settings/preference_view_models.h"
#include "shared/design/widgets/row_actions.h"

namespace ravok::settings_screens {

// The media store's listing and removal (`MediaStore::allFiles`, `removeFile`).
class StoredMedia {
 public:
  virtual ~StoredMedia() = default;
  virtual QCoro::Task<std::vector<storage::MediaFile>> allFiles() = 0;
  virtual QCoro::Task<void> removeFile(storage::MediaFile row) = 0;
};

// The list as its rows: per section a header (title, total, description), its files, and a rule.
// A file row points into the listing, and its size and menu ("rowActions") are made when the row
// first shows: a list of thousands of files shows a few at a time.
class StorageRows : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the storage body")
 public:
  enum Role {
    KindRole = Qt::UserRole + 1,
    SectionRole,
    StorageKeyRole,
    TitleRole,
    SubtitleRole,
    DescriptionRole,
    ActionsRole
  };
  // What a file row's one entry does: free the file of (section, storage key).
  using FreeFile = std::function<void(const QString& section, const QString& storageKey)>;
  explicit StorageRows(FreeFile free, QObject* parent = nullptr) : QAbstractListModel(parent), free_(std::move(free)) {}

  using Files = std::shared_ptr<const std::vector<storage::MediaFile>>;
  struct Section {
    QString key;  // "refetchable" or "only_copy"
    QString title;
    QString total;
    QString description;
  };
  struct Row {
    enum Kind { header, file, rule } kind;
    int section = 0;  // into the sections
    int index = -1;   // into the listing, for a file
  };
  // `freeLabel` names the file rows' entry.
  void reset(Files files, std::vector<Section> sections, std::vector<Row> rows, QString freeLabel);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  design::RowActionList* menuOf(int row) const;

  FreeFile free_;
  Files files_;
  std::vector<Section> sections_;
  std::vector<Row> rows_;
  QString freeLabel_;
  // Holds the menus made so far.
  mutable QObject menuOwner_;
  mutable QHash<int, design::RowActionList*> menus_;
};

class StorageSettingsModel final : public ravok::settings_screens::SettingsBodyModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings screens")
  // "loading", "failed", "empty" or "list"
  Q_PROPERTY(QString phase READ phase NOTIFY changed)
  Q_PROPERTY(ravok::settings_screens::StorageRows* rows READ listRows CONSTANT)
 public:
  StorageSettingsModel(SettingsEnv env, StoredMedia& media, QObject* parent = nullptr);

  QString phase() const;
  StorageRows* listRows() { return &list_; }
  Q_INVOKABLE void reload();
  // The section's action with the file of that storage key.
  Q_INVOKABLE void free(const QString& sectionKey, const QString& storageKey);

 signals:
  // A listing ended (for tests and the benchmark).
  void listed();

 private:
  QCoro::Task<void> list();
  QCoro::Task<void> freeOnlyCopy(storage::MediaFile row);
  QCoro::Task<void> remove(storage::MediaFile row);
  std::optional<storage::MediaFile> rowOf(const QString& storageKey) const;
  void rebuild();

  StoredMedia& media_;
  // The listing, none before the first one.
  StorageRows::Files rows_;
  StorageRows list_;
  bool failed_ = false;
  quint64 generation_ = 0;
};

}  // namespace ravok::settings_screens
