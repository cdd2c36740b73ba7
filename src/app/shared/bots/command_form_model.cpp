/*
 * Runs the form for one bot command as a list model: the rows are the blanks in shown_, and their
 * values are read from draft_. Edits arrive through setText, pickValue and clear, which each
 * derive a new draft and hand it to set(), the one place after construction that replaces draft_
 * and announces it. more_ decides whether optional blanks belong to shown_, so a change to it has
 * to be followed by resetRows(). Keys go through handleKey, which sends a ready draft or uses
 * firstMissing() to steer the user to the blank that holds it up.
 */
#include "shared/bots/command_form_model.h"

#include "core/identity/user_label.h"

namespace ravok::bots {

// Splits the kinds in two for the whole form: these three are filled through setText, while
// pickerFor refuses them and builds a sheet for the rest. A kind added to BlankKind counts as
// picked until it is listed here, and without its own case it would land in pickerFor's default.
bool isTypedKind(BlankKind kind) {
  return kind == BlankKind::text || kind == BlankKind::wholeNumber || kind == BlankKind::number;
}

CommandFormModel::CommandFormModel(composer::CommandDraft draft, Setting setting, QObject* parent)
    : QAbstractListModel(parent), draft_(std::move(draft)), setting_(std::move(setting)) {
  bool anyRequired = false;
  bool optionalGiven = false;
  for (const CommandBlank& blank : draft_.command().blanks) {
    anyRequired = anyRequired || blank.required;
    optionalGiven = optionalGiven || (!blank.required && draft_.isGiven(blank));
  }
  // Optional blanks start hidden only if the command has a required blank and the draft gives no
  // optional one, so a value already given is in view. With one required and one optional blank,
  // neither given, one row shows; with two optional blanks both show. more_ must be set before
  // shownBlanks() reads it.
  more_ = !anyRequired || optionalGiven;
  shown_ = shownBlanks();
}

QString CommandFormModel::botName() const {
  const CommandBot& bot = draft_.bot();
  return identity::resolveUserName(bot.displayName, bot.userId, bot.username);
}

QString CommandFormModel::moreNames() const {
  if (more_) return {};
  QStringList names;
  for (const CommandBlank& blank : draft_.command().blanks) {
    if (!blank.required) names << blank.name;
  }
  return names.join(QStringLiteral(", "));
}

QList<CommandBlank> CommandFormModel::shownBlanks() const {
  QList<CommandBlank> shown;
  for (const CommandBlank& blank : draft_.command().blanks) {
    if (blank.required || more_) shown.append(blank);
  }
  return shown;
}

std::optional<CommandBlank> CommandFormModel::blankNamed(const QString& name) const {
  for (const CommandBlank& blank : draft_.command().blanks) {
    if (blank.name == name) return blank;
  }
  return std::nullopt;
}

QString CommandFormModel::firstFocus() const {
  const QList<CommandBlank>& blanks = draft_.command().blanks;
  if (blanks.isEmpty()) return {};
  return shown_.contains(blanks.first()) ? blanks.first().name : QString();
}

// An equal draft stops here, so an edit that changes nothing emits no signal, and a view that
// writes back the value it was just given does not start a loop.
void CommandFormModel::set(composer::CommandDraft next) {
  if (next == draft_) return;
  draft_ = std::move(next);
  // The rows keep their fields (and the focus): only their values change.
  if (!shown_.isEmpty()) emit dataChanged(index(0), index(int(shown_.size()) - 1));
  // Emitted once draft_ is replaced, so a slot that reads ready() or data() finds the new state.
  emit draftChanged(draft_);
}

void CommandFormModel::setText(const QString& blankName, const QString& text) {
  if (!blankNamed(blankName)) return;
  const std::optional<composer::BlankEntry> entry = draft_.entryOf(blankName);
  const auto* typed = entry ? std::get_if<composer::TypedEntry>(&*entry) : nullptr;
  // Without a typed entry the blank counts as holding empty text, so an empty field that reports
  // "" puts no entry into the draft. Deleting a typed "a" does go through, because the entry still
  // holds "a" at that moment.
  if (typed ? typed->text == text : text.isEmpty()) return;
  set(draft_.withText(blankName, text));
}

void CommandFormModel::pickValue(const QString& blankName, const QVariant& value, const QString& label) {
  if (blankNamed(blankName)) set(draft_.withPick(blankName, value, label));
}

void CommandFormModel::clear(const QString& blankName) { set(draft_.cleared(blankName)); }

// The number of rows changes, which is announced as a full reset; shown_ may only be swapped
// between the begin and end calls.
void CommandFormModel::resetRows() {
  beginResetModel();
  shown_ = shownBlanks();
  endResetModel();
}

// One way: nothing sets more_ back to false. The rows are rebuilt before moreChanged, so a slot
// already finds the optional blanks in the model.
void CommandFormModel::showMore() {
  if (more_) return;
  more_ = true;
  resetRows();
  emit moreChanged();
}

void CommandFormModel::send() {
  if (draft_.ready()) emit sendRequested(draft_);
}

BlankPickerModel* CommandFormModel::pickerFor(const QString& blankName) {
  const std::optional<CommandBlank> blank = blankNamed(blankName);
  // Typed kinds leave here, so the default case below is reached only by picked kinds that have no
  // case of their own.
  if (!blank || isTypedKind(blank->kind)) return nullptr;
  const QString title = blank->description.isEmpty() ? blank->name : blank->description;
  BlankPickerModel* picker = nullptr;
  switch (blank->kind) {
    case BlankKind::choice: {
      QList<BlankOption> options;
      for (const QString& choice : blank->choices) options.append(BlankOption{choice, choice, std::nullopt, {}, false});
      picker = new BlankPickerModel(blankName, title, options);
      break;
    }
    case BlankKind::yesNo:
      picker = new BlankPickerModel(blankName, title,
                                    QList<BlankOption>{BlankOption{true, qtTrId("botYes"), std::nullopt, {}, false},
                                                       BlankOption{false, qtTrId("botNo"), std::nullopt, {}, false}});
      break;
    case BlankKind::member:
      picker = new BlankPickerModel(blankName, title, setting_.sources.members);
      break;
    case BlankKind::role:
      picker = new BlankPickerModel(blankName, title, setting_.sources.roles);
      break;
    default:
      picker = new BlankPickerModel(blankName, title, BlankPickerModel::Loader(setting_.sources.loadChannels));
      break;
  }
  // The form is the connection's context object: once it is destroyed, a sheet that still exists
  // no longer reaches pickValue.
  connect(picker, &BlankPickerModel::chosen, this,
          [this](const QString& name, const QVariant& value, const QString& label) { pickValue(name, value, label); });
  return picker;
}

// Invalid input counts on optional blanks too, a lacking value only on required ones. The search
// covers the whole command and not just shown_, so the result can be a blank that is still hidden.
std::optional<CommandBlank> CommandFormModel::firstMissing() const {
  for (const CommandBlank& blank : draft_.command().blanks) {
    if (draft_.isInvalid(blank) || (blank.required && !draft_.valueOf(blank))) return blank;
  }
  return std::nullopt;
}

FormKeyOutcome CommandFormModel::handleKey(int key, Qt::KeyboardModifiers modifiers, bool pressed, bool autoRepeat,
                                           FormFocus focus, const QString& focusedBlank, bool composing) {
  // Auto-repeat is dropped so that holding Enter down cannot send the command more than once.
  if (!pressed || autoRepeat) return FormKeyOutcome::ignored;
  if (key == Qt::Key_Escape) {
    emit closeRequested();
    return FormKeyOutcome::closed;
  }
  if (!setting_.enterSends || (key != Qt::Key_Return && key != Qt::Key_Enter)) return FormKeyOutcome::ignored;
  if (modifiers.testFlag(Qt::ShiftModifier) || focus == FormFocus::outside || composing) {
    return FormKeyOutcome::ignored;
  }
  if (draft_.ready()) {
    emit sendRequested(draft_);
    return FormKeyOutcome::sent;
  }
  const std::optional<CommandBlank> missing = firstMissing();
  // Neither ready nor missing a blank: the key does nothing, yet handleKeyEvent still reports it
  // as handled.
  if (!missing) return FormKeyOutcome::nothing;
  // Requesting the focus for a picker box that already has it would get the user nowhere, so Enter
  // opens its sheet instead.
  if (focus == FormFocus::blank && focusedBlank == missing->name && !isTypedKind(missing->kind)) {
    emit pickerRequested(missing->name);
    return FormKeyOutcome::pickerOpened;
  }
  // The row has to exist before the view is asked to focus it, hence showMore() ahead of the
  // signal.
  if (!shown_.contains(*missing)) showMore();
  emit focusRequested(missing->name);
  return FormKeyOutcome::focused;
}

bool CommandFormModel::handleKeyEvent(int key, int modifiers, bool autoRepeat, bool inForm, const QString& focusedBlank,
                                      bool composing) {
  const FormFocus focus = !inForm ? FormFocus::outside : focusedBlank.isEmpty() ? FormFocus::form : FormFocus::blank;
  return handleKey(key, Qt::KeyboardModifiers(modifiers), true, autoRepeat, focus, focusedBlank, composing) !=
         FormKeyOutcome::ignored;
}

int CommandFormModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(shown_.size()); }

QVariant CommandFormModel::data(const QModelIndex& index, int role) const {
  // Turns away an index that is out of range or has a parent, which keeps the access to shown_
  // below within bounds.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const CommandBlank& blank = shown_[index.row()];
  // An entry is either typed or picked, so at most one of TextRole and PickedRole gives a
  // non-empty text for a row.
  const std::optional<composer::BlankEntry> entry = draft_.entryOf(blank.name);
  switch (role) {
    case NameRole:
      return blank.name;
    case KindRole:
      return int(blank.kind);
    case TypedRole:
      return isTypedKind(blank.kind);
    case RequiredRole:
      return blank.required;
    case TextRole: {
      const auto* typed = entry ? std::get_if<composer::TypedEntry>(&*entry) : nullptr;
      return typed ? typed->text : QString();
    }
    case PickedRole: {
      const auto* picked = entry ? std::get_if<composer::PickedEntry>(&*entry) : nullptr;
      return picked ? picked->label : QString();
    }
    case HintRole:
      return blank.description;
    case InvalidRole:
      return draft_.isInvalid(blank);
    case ClearableRole:
      return !blank.required && entry && std::holds_alternative<composer::PickedEntry>(*entry);
    case InputPatternRole:
      // Limits the characters and not the shape: "-1,5" and "--" both fit, "1e3" does not.
      return blank.kind == BlankKind::wholeNumber || blank.kind == BlankKind::number ? QStringLiteral("[-+0-9.,]*")
                                                                                     : QString();
    default:
      return {};
  }
}

QHash<int, QByteArray> CommandFormModel::roleNames() const {
  return {{NameRole, "name"},           {KindRole, "kind"},
          {TypedRole, "typed"},         {RequiredRole, "required"},
          {TextRole, "text"},           {PickedRole, "picked"},
          {HintRole, "hint"},           {InvalidRole, "invalid"},
          {ClearableRole, "clearable"}, {InputPatternRole, "inputPattern"}};
}

}  // namespace ravok::bots
