/*
 * Turns the composer's text and caret into a short list of mention candidates and moves a keyboard
 * highlight over them. Each value change of the controller runs follow(), which works out the
 * query again and calls rebuild() only when it differs; a new directory or permission goes
 * straight to rebuild(). The highlight is not stored as a row but worked out on each read from a
 * saved key and index, so it lapses once the query's key no longer matches.
 */
#include "features/servers/channel_chat/channel_mention_picker.h"

#include <QColor>
#include <algorithm>

namespace ravok::servers {

using mentions::MentionCandidate;
using mentions::MentionCandidateKind;

namespace {

// True only for a member whose handle is not its label: the label is then shown bare with
// "@handle" on a second line. In the other cases the label itself gets the "@".
bool handleDiffers(const MentionCandidate& candidate) {
  return candidate.kind == MentionCandidateKind::member && candidate.handle && *candidate.handle != candidate.label;
}

}  // namespace

ChannelMentionPickerState::ChannelMentionPickerState(bool enterSends, QObject* parent)
    : QAbstractListModel(parent), enterSends_(enterSends) {}

void ChannelMentionPickerState::setController(composer::ComposerController* controller) {
  if (controller == controller_) return;
  // Without this the replaced controller would go on driving follow().
  disconnect(listener_);
  controller_ = controller;
  if (controller_)
    listener_ = connect(controller_, &composer::ComposerController::valueChanged, this, [this] { follow(); });
  // Also needed when the controller is null: the query becomes none and the rows empty.
  follow();
}

void ChannelMentionPickerState::setDirectory(QHash<QString, QString> names, QHash<QString, QString> handles,
                                             QList<network::Role> roles, QSet<QString> bots) {
  names_ = std::move(names);
  handles_ = std::move(handles);
  roles_ = std::move(roles);
  bots_ = std::move(bots);
  rebuild();
}

void ChannelMentionPickerState::setMayMentionEveryone(bool may) {
  if (may == mayMentionEveryone_) return;
  mayMentionEveryone_ = may;
  rebuild();
}

std::optional<QString> ChannelMentionPickerState::key() const {
  if (!query_) return std::nullopt;
  // A query at offset 5 with the text "an" gives "5:an", so the same text elsewhere in the message
  // is a different key.
  return QString::number(query_->start) + QLatin1Char(':') + query_->text;
}

void ChannelMentionPickerState::follow() {
  std::optional<mentions::MentionQuery> query;
  if (controller_) {
    const composer::ComposerValue& value = controller_->value();
    if (value.selectionStart >= 0 && value.selectionStart == value.selectionEnd) {
      query = mentions::activeMentionQuery(value.text, value.selectionStart);
    }
  }
  if (!query) {
    highlightKey_.reset();
    dismissedKey_.reset();
  }
  // Caret moves and edits that leave the query equal end here, before any matching.
  if (query == query_) return;
  query_ = std::move(query);
  rebuild();
}

void ChannelMentionPickerState::rebuild() {
  QList<MentionCandidate> rows;
  if (query_ && dismissedKey_ != key()) {
    rows = mentions::mentionCandidates(bots_, handles_, mayMentionEveryone_, names_, query_->text, roles_);
    if (rows.size() > kMaxRows) rows.resize(kMaxRows);
  }
  // Equal rows skip the model reset, so the view keeps its delegates and only reads the highlight
  // again.
  if (rows == rows_) {
    emit changed();  // the highlight may follow the new query
    if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1), {HighlightedRole});
    return;
  }
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
  emit changed();
}

int ChannelMentionPickerState::highlighted() const {
  const int n = int(rows_.size());
  if (!enterSends_ || n == 0 || !query_) return -1;
  // The list may have shrunk since the index was saved: index 5 with 3 rows left gives 2.
  if (highlightKey_ == key()) return std::clamp(highlightIndex_, 0, n - 1);
  return query_->text.isEmpty() ? -1 : 0;
}

void ChannelMentionPickerState::move(int row) {
  if (!query_) return;
  // The highlight is derived, so it is read before and after the write to announce only the rows
  // whose state changed.
  const int before = highlighted();
  highlightKey_ = key();
  highlightIndex_ = row;
  const int after = highlighted();
  if (before == after) return;
  if (before >= 0) emit dataChanged(index(before), index(before), {HighlightedRole});
  if (after >= 0) emit dataChanged(index(after), index(after), {HighlightedRole});
  emit changed();
}

bool ChannelMentionPickerState::handleKey(int key, Qt::KeyboardModifiers, bool pressed) {
  if (!pressed || !enterSends_ || !query_) return false;
  const int n = int(rows_.size());
  if (n == 0) return false;
  const int h = highlighted();
  switch (key) {
    case Qt::Key_Down:
      // Both directions wrap: with 3 rows, Down from 2 gives 3 % 3 = 0 and Up from 0 gives (0 + 3
      // - 1) % 3 = 2.
      move(h < 0 ? 0 : (h + 1) % n);
      return true;
    case Qt::Key_Up:
      move(h < 0 ? n - 1 : (h + n - 1) % n);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
      if (h < 0) return false;  // Enter reaches the field and sends
      pick(h);
      return true;
    case Qt::Key_Escape:
      // The parameter hides the method of the same name, hence this->. With the key marked,
      // rebuild() empties the rows, and a second Escape is no longer taken here.
      dismissedKey_ = this->key();
      rebuild();
      return true;
    default:
      return false;
  }
}

void ChannelMentionPickerState::hover(int row) {
  if (enterSends_ && row >= 0 && row < rows_.size()) move(row);
}

void ChannelMentionPickerState::pick(int row) {
  if (!controller_ || row < 0 || row >= rows_.size()) return;
  const MentionCandidate candidate = rows_[row];  // the pick rebuilds the rows
  controller_->pick(candidate);
}

int ChannelMentionPickerState::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ChannelMentionPickerState::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const MentionCandidate& row = rows_[index.row()];
  switch (role) {
    case TokenRole:
      return row.token;
    case LabelRole:
      return handleDiffers(row) ? row.label : QLatin1Char('@') + row.label;
    case HandleLineRole:
      return handleDiffers(row) ? QLatin1Char('@') + *row.handle : QString();
    case KindRole:
      switch (row.kind) {
        case MentionCandidateKind::member:
          return QStringLiteral("member");
        case MentionCandidateKind::role:
          return QStringLiteral("role");
        case MentionCandidateKind::everyone:
          return QStringLiteral("everyone");
      }
      return {};
    case UserIdRole:
      return row.kind == MentionCandidateKind::member ? row.id.value_or(QString()) : QString();
    case ColorRole:
      // Only the low 24 bits are used, so the colour is opaque whatever the upper byte holds.
      return row.color ? QColor::fromRgb(QRgb(*row.color & 0xFFFFFF)) : QColor();
    case IsBotRole:
      return row.isBot;
    case HighlightedRole:
      return index.row() == highlighted();
    default:
      return {};
  }
}

QHash<int, QByteArray> ChannelMentionPickerState::roleNames() const {
  return {{TokenRole, "token"},           {LabelRole, "label"},
          {HandleLineRole, "handleLine"}, {KindRole, "kind"},
          {UserIdRole, "userId"},         {ColorRole, "roleColor"},
          {IsBotRole, "isBot"},           {HighlightedRole, "highlighted"}};
}

}  // namespace ravok::servers
