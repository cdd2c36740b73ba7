#pragma once
// The picker sheet of one blank: its options (given, or read once from a loader when it opens),
// the search above more than 8 of them, and its notes. The search is trimmed and folded for search;
// an option stays when a word of its folded label begins with it, or a word of its folded detail
// with the first "@" taken off does (so "@ada" finds nobody by their detail).
//
// Main thread. A load that fails shows its note; the sheet stays until dismissed.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QAbstractListModel>
#include <QPointer>

#include "shared/bots/blank_sources.h"

namespace ravok::bots {

// Whether an option stays for a search already folded and trimmed.
bool pickerMatches(const BlankOption& option, const QString& foldedSearch);

class BlankPickerModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the command form")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString blankName READ blankName CONSTANT)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  // Loaded, and nothing to pick at all.
  Q_PROPERTY(bool empty READ empty NOTIFY changed)
  Q_PROPERTY(bool searchable READ searchable NOTIFY changed)
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)

 public:
  enum Role { LabelRole = Qt::UserRole + 1, DetailRole, IconRole, IsBotRole, KeyRole };
  using Loader = std::function<QCoro::Task<QList<BlankOption>>()>;

  BlankPickerModel(QString blankName, QString title, QList<BlankOption> options, QObject* parent = nullptr);
  // Reads its options from `loader` at once (none: no options).
  BlankPickerModel(QString blankName, QString title, Loader loader, QObject* parent = nullptr);

  QString title() const { return title_; }
  QString blankName() const { return blankName_; }
  bool loading() const { return loading_; }
  bool failed() const { return failed_; }
  bool empty() const { return !loading_ && !failed_ && all_.isEmpty(); }
  bool searchable() const { return all_.size() > 8; }
  QString search() const { return search_; }
  void setSearch(const QString& search);
  const QList<BlankOption>& shownOptions() const { return shown_; }

  // The row's option is chosen: `chosen` fires with it.
  Q_INVOKABLE void choose(int row);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void changed();
  void chosen(const QString& blankName, const QVariant& value, const QString& label);

 private:
  QCoro::Task<void> load(Loader loader);
  void refilter();

  QString blankName_;
  QString title_;
  QList<BlankOption> all_;
  QList<BlankOption> shown_;
  QString search_;
  bool loading_ = false;
  bool failed_ = false;
};

}  // namespace ravok::bots
