/*
 * Keeps what the user entered and works out its meaning on demand. withText and withPick store
 * without checking; valueOf later sends typed entries to typedBlankValue and picked ones to
 * pickedValue. An entry that is given but has no value counts as invalid, which blocks ready. Both
 * ready and wireBlanks walk the command's blanks, so an entry under a name the command lacks has
 * no effect on them.
 */
#include "shared/composer/command_draft.h"

#include <QRegularExpression>
#include <cmath>

namespace ravok::composer {

namespace {

// Compiled once on first use; initialisation of a local static is thread-safe, which callers on
// any thread rely on.
const QRegularExpression& wholeNumberRe() {
  static const QRegularExpression re(QStringLiteral("^[+-]?\\d+$"));
  return re;
}

const QRegularExpression& numberRe() {
  static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
  return re;
}

// Expects text that already matched numberRe, so there is at most one separator to replace. "7"
// becomes the integer 7, "3,25" the floating-point 3.25, and "7." is read as "7.0".
std::optional<BlankValue> numberValue(QString text) {
  const qsizetype comma = text.indexOf(QLatin1Char(','));
  if (comma >= 0) text[comma] = QLatin1Char('.');
  bool ok = false;
  if (!text.contains(QLatin1Char('.'))) {
    const qint64 whole = text.toLongLong(&ok);
    if (ok) return BlankValue(whole);
  }
  // A point, or a whole number beyond 64 bits: a floating-point value. toDouble reads neither ".5"
  // nor "5." reliably, so a bare point gets its zero.
  if (text.endsWith(QLatin1Char('.'))) text.append(QLatin1Char('0'));
  const double value = text.toDouble(&ok);
  // A number too large for a double ends here and gives no value.
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return BlankValue(value);
}

// A pick is checked against the blank again when it is read, since withPick accepts any QVariant.
// A choice that is not in the blank's list, or a value of the wrong type, yields none and so makes
// the blank invalid.
std::optional<BlankValue> pickedValue(const CommandBlank& blank, const QVariant& value) {
  const bool isString = value.typeId() == QMetaType::QString;
  switch (blank.kind) {
    case BlankKind::yesNo:
      if (value.typeId() == QMetaType::Bool) return BlankValue(value.toBool());
      return std::nullopt;
    case BlankKind::choice:
      if (isString && blank.choices.contains(value.toString())) return BlankValue(value.toString());
      return std::nullopt;
    case BlankKind::member:
    case BlankKind::channel:
    case BlankKind::role:
      if (isString && !value.toString().isEmpty()) return BlankValue(value.toString());
      return std::nullopt;
    case BlankKind::text:
    case BlankKind::wholeNumber:
    case BlankKind::number:
      // A picked text or number follows the same trimming and parsing as a typed one.
      if (isString) return typedBlankValue(blank, value.toString());
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<BlankValue> typedBlankValue(const CommandBlank& blank, const QString& typed) {
  const QString text = typed.trimmed();
  if (text.isEmpty()) return std::nullopt;
  switch (blank.kind) {
    case BlankKind::text:
      return BlankValue(text);
    case BlankKind::wholeNumber: {
      if (!wholeNumberRe().match(text).hasMatch()) return std::nullopt;
      bool ok = false;
      const qint64 value = text.toLongLong(&ok);
      // "9223372036854775808" passes the pattern but is one above the 64-bit maximum, so it is
      // refused here. A number blank would take it as floating point instead.
      if (!ok) return std::nullopt;
      return BlankValue(value);
    }
    case BlankKind::number:
      if (!numberRe().match(text).hasMatch()) return std::nullopt;
      return numberValue(text);
    case BlankKind::choice:
      if (blank.choices.contains(text)) return BlankValue(text);
      return std::nullopt;
    case BlankKind::yesNo:
    case BlankKind::member:
    case BlankKind::channel:
    case BlankKind::role:
      // These kinds need a real pick: typed words cannot stand for an id, and a typed "true" is
      // not a yes.
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<BlankEntry> CommandDraft::entryOf(const QString& blankName) const {
  for (const auto& [name, entry] : entries_) {
    if (name == blankName) return entry;
  }
  return std::nullopt;
}

// An existing entry is replaced in place, so editing a blank keeps its position; a new name goes
// to the end. Position matters to equality too: the same blanks given in another order make a
// different draft.
CommandDraft CommandDraft::withEntry(const QString& blankName, BlankEntry entry) const {
  CommandDraft copy = *this;
  for (auto& [name, existing] : copy.entries_) {
    if (name == blankName) {
      existing = std::move(entry);
      return copy;
    }
  }
  copy.entries_.append({blankName, std::move(entry)});
  return copy;
}

CommandDraft CommandDraft::withText(const QString& blankName, const QString& text) const {
  return withEntry(blankName, TypedEntry{text});
}

CommandDraft CommandDraft::withPick(const QString& blankName, const QVariant& value, const QString& label) const {
  return withEntry(blankName, PickedEntry{value, label});
}

CommandDraft CommandDraft::cleared(const QString& blankName) const {
  CommandDraft copy = *this;
  // Giving the blank again afterwards puts it at the end of the order.
  copy.entries_.removeIf([&](const auto& entry) { return entry.first == blankName; });
  return copy;
}

CommandDraft CommandDraft::withFirstBlank(const QString& typed) const {
  const QString text = typed.trimmed();
  if (command_.blanks.isEmpty() || text.isEmpty()) return *this;
  const CommandBlank& first = command_.blanks.constFirst();
  switch (first.kind) {
    case BlankKind::text:
    case BlankKind::wholeNumber:
    case BlankKind::number:
      return withText(first.name, text);
    case BlankKind::choice:
      // Stored as a pick, with the choice serving as both value and label.
      if (first.choices.contains(text)) return withPick(first.name, text, text);
      return *this;
    default:
      return *this;
  }
}

bool CommandDraft::isGiven(const CommandBlank& blank) const {
  const std::optional<BlankEntry> entry = entryOf(blank.name);
  if (!entry) return false;
  // Typed white space counts as not given, so it leaves an optional blank empty rather than
  // invalid.
  if (const auto* typed = std::get_if<TypedEntry>(&*entry)) return !typed->text.trimmed().isEmpty();
  return true;
}

std::optional<BlankValue> CommandDraft::valueOf(const CommandBlank& blank) const {
  const std::optional<BlankEntry> entry = entryOf(blank.name);
  if (!entry) return std::nullopt;
  if (const auto* typed = std::get_if<TypedEntry>(&*entry)) return typedBlankValue(blank, typed->text);
  return pickedValue(blank, std::get<PickedEntry>(*entry).value);
}

bool CommandDraft::ready() const {
  for (const CommandBlank& blank : command_.blanks) {
    // Applies to optional blanks as well: "abc" in an optional whole-number blank holds the
    // command back instead of being silently left out.
    if (isInvalid(blank)) return false;
    if (blank.required && !valueOf(blank)) return false;
  }
  return true;
}

QJsonObject CommandDraft::wireBlanks() const {
  QJsonObject blanks;
  for (const CommandBlank& blank : command_.blanks) {
    const std::optional<BlankValue> value = valueOf(blank);
    if (!value) continue;
    // The visitor builds the JSON value from the concrete alternative, so a bool goes out as a
    // boolean and a number as a number, not as text.
    std::visit([&](const auto& v) { blanks.insert(blank.name, QJsonValue(v)); }, *value);
  }
  return blanks;
}

}  // namespace ravok::composer
