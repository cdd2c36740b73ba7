#pragma once
// The text controller of the composer field: the field's text, selection and input-method
// composing range, plus the mention picks placed in the text, kept on their characters through
// every edit. The QML field reports each of its edits through `edit`; programmatic changes
// (`restore`, `clear`, `pick`, `insertAtSelection`) change the value here and the field follows
// `valueChanged`. Only the written body (`body`) carries mention tokens; the field's text never
// does (picks are painted by a highlighter on the field's document, in the design room).
//
// Every change of the value goes through `setValue`, which first moves the picks from the old text
// to the new one (picks the change touched are dropped); only a whole value restored together with
// its own picks (`restore`, `clear`, `pick`) takes them unshifted.
//
// Main thread.

#include <QList>
#include <QObject>
#include <QString>

#include "shared/mentions/mention_drafts.h"

namespace ravok::composer {

using mentions::MentionCandidate;
using mentions::MentionPick;
using mentions::MentionRun;

struct ComposerValue {
  QString text;
  // The selection (start == end for a caret); -1 for no valid selection.
  int selectionStart = -1;
  int selectionEnd = -1;
  // The input method's composing range; -1 while nothing is being composed.
  int composingStart = -1;
  int composingEnd = -1;

  bool composing() const { return composingStart >= 0 && composingEnd > composingStart; }
  bool operator==(const ComposerValue&) const = default;
};

class ComposerController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString text READ text NOTIFY valueChanged)
  Q_PROPERTY(int selectionStart READ selectionStart NOTIFY valueChanged)
  Q_PROPERTY(int selectionEnd READ selectionEnd NOTIFY valueChanged)
  Q_PROPERTY(
      bool mayMentionEveryone READ mayMentionEveryone WRITE setMayMentionEveryone NOTIFY mayMentionEveryoneChanged)

 public:
  explicit ComposerController(bool mayMentionEveryone = false, QObject* parent = nullptr);

  const ComposerValue& value() const { return value_; }
  const QString& text() const { return value_.text; }
  int selectionStart() const { return value_.selectionStart; }
  int selectionEnd() const { return value_.selectionEnd; }
  const QList<MentionPick>& picks() const { return picks_; }
  bool mayMentionEveryone() const { return mayMentionEveryone_; }

  void setValue(const ComposerValue& value);
  // An edit the user made in the field.
  Q_INVOKABLE void edit(const QString& text, int selectionStart, int selectionEnd);
  // The input method's composing range changed (-1, -1 when it ended).
  Q_INVOKABLE void setComposing(int start, int end);
  // The text with the given picks, unshifted, caret at the end.
  void restore(const QString& text, const QList<MentionPick>& picks);
  // No picks, no text, caret at 0.
  void clear();
  // The text with every pick written as its token.
  QString body() const;
  // Replaces the "@" query at the caret with the candidate (nothing without a query).
  void pick(const MentionCandidate& candidate);
  // Replaces the selection (or appends, without a valid one) and puts the caret after it.
  Q_INVOKABLE void insertAtSelection(const QString& inserted);
  void setMayMentionEveryone(bool may);
  // What the field paints: draftRuns of the text and picks.
  QList<MentionRun> runs() const;

 signals:
  void valueChanged();
  void mayMentionEveryoneChanged();

 private:
  void takeWhole(const QString& text, const QList<MentionPick>& picks, int caret);

  ComposerValue value_;
  QList<MentionPick> picks_;
  bool mayMentionEveryone_ = false;
};

}  // namespace ravok::composer
