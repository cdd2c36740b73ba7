/*
 * Holds a blank's full option list and the filtered copy that the rows show. Options arrive with
 * the constructor or from a loader coroutine; from then on each change of the search rebuilds the
 * filtered copy from the full list. Row numbers refer to the filtered copy, so a pick reads from
 * there and goes out as a signal carrying the blank's name.
 */
#include "shared/bots/blank_picker_model.h"

#include "shared/bots/slash_query.h"
#include "shared/text/text_helpers.h"

namespace ravok::bots {

bool pickerMatches(const BlankOption& option, const QString& foldedSearch) {
  if (foldedSearch.isEmpty()) return true;
  if (anyWordBegins(text::foldForSearch(option.label), foldedSearch)) return true;
  if (!option.detail) return false;
  QString detail = text::foldForSearch(*option.detail);
  // Only the first "@" goes: "@ada" is matched as "ada", so the search "ada" finds it.
  const qsizetype at = detail.indexOf(QLatin1Char('@'));
  if (at >= 0) detail.remove(at, 1);
  return anyWordBegins(detail, foldedSearch);
}

BlankPickerModel::BlankPickerModel(QString blankName, QString title, QList<BlankOption> options, QObject* parent)
    : QAbstractListModel(parent), blankName_(std::move(blankName)), title_(std::move(title)), all_(std::move(options)) {
  shown_ = all_;
}

BlankPickerModel::BlankPickerModel(QString blankName, QString title, Loader loader, QObject* parent)
    : QAbstractListModel(parent), blankName_(std::move(blankName)), title_(std::move(title)) {
  // Without a loader both flags stay false and the list stays empty, which `empty` reports as
  // nothing to pick.
  if (loader) {
    loading_ = true;
    load(std::move(loader));
  }
}

// The loader is taken by value, so it and its captures live in the coroutine until the read ends.
QCoro::Task<void> BlankPickerModel::load(Loader loader) {
  QPointer<BlankPickerModel> self(this);
  std::optional<QList<BlankOption>> options;
  try {
    options = co_await loader();
  } catch (...) {
  }
  // The sheet may be destroyed during the wait; no member may be touched before this check.
  if (!self) co_return;
  loading_ = false;
  // `options` is still unset only when the loader threw. A loader that returns an empty list
  // counts as loaded, not failed.
  failed_ = !options;
  beginResetModel();
  all_ = options.value_or(QList<BlankOption>());
  endResetModel();
  // A search typed while the options were loading takes effect here.
  refilter();
  emit changed();
}

void BlankPickerModel::setSearch(const QString& search) {
  if (search == search_) return;
  // The text is kept as typed and trimmed only for matching, so the search field keeps its spaces.
  search_ = search;
  refilter();
  emit changed();
}

void BlankPickerModel::refilter() {
  const QString q = text::foldForSearch(search_.trimmed());
  QList<BlankOption> shown;
  for (const BlankOption& option : all_) {
    if (pickerMatches(option, q)) shown.append(option);
  }
  // When a longer search leaves the same rows, the model is not reset and the view keeps its
  // place.
  if (shown == shown_) return;
  beginResetModel();
  shown_ = std::move(shown);
  endResetModel();
}

void BlankPickerModel::choose(int row) {
  if (row < 0 || row >= shown_.size()) return;
  // The copy keeps value and label valid even if a listener of `chosen` changes the rows.
  const BlankOption option = shown_[row];
  emit chosen(blankName_, option.value, option.label);
}

int BlankPickerModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(shown_.size()); }

QVariant BlankPickerModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const BlankOption& option = shown_[index.row()];
  switch (role) {
    case LabelRole:
      return option.label;
    case DetailRole:
      return option.detail.value_or(QString());
    case IconRole:
      return option.icon;
    case IsBotRole:
      return option.isBot;
    case KeyRole:
      return QStringLiteral("command-pick-") + option.keyText();
    default:
      return {};
  }
}

QHash<int, QByteArray> BlankPickerModel::roleNames() const {
  return {{LabelRole, "label"}, {DetailRole, "detail"}, {IconRole, "glyph"}, {IsBotRole, "isBot"}, {KeyRole, "key"}};
}

}  // namespace ravok::bots
