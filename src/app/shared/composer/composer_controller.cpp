/*
 * Holds the field's value and its mention picks in step. Edits and insertions end in setValue,
 * which shifts the picks and signals a change, while restore, clear and pick end in takeWhole,
 * which replaces text and picks together. The text and the picks must be read as a pair, because
 * body and runs combine them by position.
 */
#include "shared/composer/composer_controller.h"

namespace ravok::composer {

ComposerController::ComposerController(bool mayMentionEveryone, QObject* parent)
    : QObject(parent), mayMentionEveryone_(mayMentionEveryone) {
  // An empty field has its caret at 0; the default of -1 would mean no valid selection.
  value_.selectionStart = value_.selectionEnd = 0;
}

void ComposerController::setValue(const ComposerValue& value) {
  // Must run before value_ is overwritten, as the shift compares the old text with the new.
  if (value.text != value_.text) picks_ = mentions::shiftPicks(picks_, value_.text, value.text);
  // An unchanged value sends no signal, so a field that echoes its state back through edit does
  // not start a loop.
  if (value == value_) return;
  value_ = value;
  emit valueChanged();
}

void ComposerController::edit(const QString& text, int selectionStart, int selectionEnd) {
  ComposerValue next = value_;
  next.text = text;
  next.selectionStart = selectionStart;
  next.selectionEnd = selectionEnd;
  // The old composing range points into the old text. A range for the new text therefore has to be
  // set after the edit, through setComposing.
  if (text != value_.text) next.composingStart = next.composingEnd = -1;
  setValue(next);
}

void ComposerController::setComposing(int start, int end) {
  ComposerValue next = value_;
  next.composingStart = start;
  next.composingEnd = end;
  setValue(next);
}

void ComposerController::takeWhole(const QString& text, const QList<MentionPick>& picks, int caret) {
  // The picks belong to the new text as given: no shifting.
  picks_ = picks;
  value_ = ComposerValue{text, caret, caret, -1, -1};
  // Sent even when the value is equal, so that a change of picks alone still reaches listeners.
  emit valueChanged();
}

void ComposerController::restore(const QString& text, const QList<MentionPick>& picks) {
  takeWhole(text, picks, static_cast<int>(text.size()));
}

void ComposerController::clear() { takeWhole(QString(), {}, 0); }

QString ComposerController::body() const { return mentions::mentionBody(value_.text, picks_); }

void ComposerController::pick(const MentionCandidate& candidate) {
  // Without a valid selection the query is looked for at the end of the text.
  const int caret = value_.selectionEnd >= 0 ? value_.selectionEnd : static_cast<int>(value_.text.size());
  const std::optional<mentions::MentionQuery> query = mentions::activeMentionQuery(value_.text, caret);
  if (!query) return;
  const mentions::MentionInsertion inserted = mentions::insertMention(candidate, picks_, *query, value_.text);
  takeWhole(inserted.text, inserted.picks, inserted.caret);
}

void ComposerController::insertAtSelection(const QString& inserted) {
  const int size = static_cast<int>(value_.text.size());
  int from = std::min(value_.selectionStart, value_.selectionEnd);
  int to = std::max(value_.selectionStart, value_.selectionEnd);
  // If either end is -1 or lies past the text, both move to the end. With "hello" and 1 to 3
  // selected, inserting "XY" gives "hXYlo" and the caret at 3.
  if (from < 0 || to > size) from = to = size;
  QString text = value_.text;
  text.replace(from, to - from, inserted);
  const int caret = from + static_cast<int>(inserted.size());
  setValue(ComposerValue{text, caret, caret, -1, -1});
}

void ComposerController::setMayMentionEveryone(bool may) {
  if (may == mayMentionEveryone_) return;
  mayMentionEveryone_ = may;
  emit mayMentionEveryoneChanged();
}

QList<MentionRun> ComposerController::runs() const {
  return mentions::draftRuns(value_.text, mayMentionEveryone_, picks_);
}

}  // namespace ravok::composer
