#pragma once
// The command form that stands in the composer's place once a command is picked: one field per
// shown blank over a CommandDraft (typed kinds edit text, the others pick from a sheet), the
// optional blanks behind "More", the send button while the draft is ready, and the form's keys:
// Escape closes; on the Enter-sends platforms Enter (without Shift, outside an input-method
// composition, with the focus in the form) sends a ready draft, else walks to the first missing
// blank (the first given but invalid, or required without a value) and focuses it, or opens its
// picker when that picker box already holds the focus.
//
// Main thread. The view reports edits, focus and keys; the model tells the view where the focus
// goes (`focusRequested`) and which picker to open (`pickerRequested`). `changed` carries every new
// draft (the composer session keeps it), `sendRequested` a ready one, `closeRequested` the close.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QAbstractListModel>

#include "shared/bots/blank_picker_model.h"
#include "shared/bots/blank_sources.h"
#include "shared/composer/command_draft.h"

namespace ravok::bots {

// Where the keyboard focus is when a key arrives.
enum class FormFocus { form, blank, outside };

enum class FormKeyOutcome { ignored, closed, sent, focused, pickerOpened, nothing };

class CommandFormModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the channel view")
  Q_PROPERTY(QString commandName READ commandName CONSTANT)
  Q_PROPERTY(QString botName READ botName CONSTANT)
  Q_PROPERTY(bool ready READ ready NOTIFY draftChanged)
  Q_PROPERTY(bool more READ more NOTIFY moreChanged)
  // The names of the optional blanks, joined by ", ", while "More" is offered; else empty.
  Q_PROPERTY(QString moreNames READ moreNames NOTIFY moreChanged)
  Q_PROPERTY(bool hasBlanks READ hasBlanks CONSTANT)
  Q_PROPERTY(bool enterSends READ enterSends CONSTANT)
  Q_PROPERTY(qreal maxHeight READ maxHeight CONSTANT)
  Q_PROPERTY(bool wide READ wide CONSTANT)

 public:
  enum Role {
    NameRole = Qt::UserRole + 1,
    KindRole,   // BlankKind as an int
    TypedRole,  // a text field (text, whole number, number); else a picker box
    RequiredRole,
    TextRole,    // the typed text
    PickedRole,  // the picked label
    HintRole,    // the blank's description
    InvalidRole,
    ClearableRole,     // picked and optional: a clear button instead of the arrow
    InputPatternRole,  // what a number field lets in; empty for any text
  };

  struct Setting {
    BlankSources sources;
    qreal maxHeight = 400;
    bool wide = false;
    bool enterSends = true;
  };

  CommandFormModel(composer::CommandDraft draft, Setting setting, QObject* parent = nullptr);

  const composer::CommandDraft& draft() const { return draft_; }
  QString commandName() const { return draft_.command().name; }
  QString botName() const;
  bool ready() const { return draft_.ready(); }
  bool more() const { return more_; }
  QString moreNames() const;
  bool hasBlanks() const { return !draft_.command().blanks.isEmpty(); }
  bool enterSends() const { return setting_.enterSends; }
  qreal maxHeight() const { return setting_.maxHeight; }
  bool wide() const { return setting_.wide; }
  // The blanks shown, in the command's order.
  QList<CommandBlank> shownBlanks() const;

  Q_INVOKABLE void setText(const QString& blankName, const QString& text);
  Q_INVOKABLE void pickValue(const QString& blankName, const QVariant& value, const QString& label);
  Q_INVOKABLE void clear(const QString& blankName);
  Q_INVOKABLE void showMore();
  Q_INVOKABLE void send();
  Q_INVOKABLE void close() { emit closeRequested(); }
  // The sheet for a picked blank; the caller owns it. Its choice is picked into the draft.
  Q_INVOKABLE ravok::bots::BlankPickerModel* pickerFor(const QString& blankName);
  // The first blank whose input takes the focus when the form shows; empty: the form itself.
  Q_INVOKABLE QString firstFocus() const;

  FormKeyOutcome handleKey(int key, Qt::KeyboardModifiers modifiers, bool pressed, bool autoRepeat, FormFocus focus,
                           const QString& focusedBlank, bool composing);
  // From the view: `focusedBlank` names the focused blank, "" the form's own node, and
  // `inForm` false anywhere else. True when the key was handled.
  Q_INVOKABLE bool handleKeyEvent(int key, int modifiers, bool autoRepeat, bool inForm, const QString& focusedBlank,
                                  bool composing);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void draftChanged(const ravok::composer::CommandDraft& draft);
  void moreChanged();
  void sendRequested(const ravok::composer::CommandDraft& draft);
  void closeRequested();
  void focusRequested(const QString& blankName);
  void pickerRequested(const QString& blankName);

 private:
  void set(composer::CommandDraft next);
  std::optional<CommandBlank> blankNamed(const QString& name) const;
  std::optional<CommandBlank> firstMissing() const;
  void resetRows();

  composer::CommandDraft draft_;
  Setting setting_;
  bool more_ = false;
  QList<CommandBlank> shown_;
};

// Text fields take the typed kinds; the others are picked from a sheet.
bool isTypedKind(BlankKind kind);

}  // namespace ravok::bots
