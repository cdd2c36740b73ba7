#pragma once
// The half-filled form of one bot slash command in an ordinary channel: which bot, which command,
// and what the user typed or picked per blank. Immutable: every change returns a new draft. The
// composer keeps it with the channel's draft; the channel sends a ready one as the "blanks" of a
// "command_use" frame (`wireBlanks`).
//
// Values: a typed text is trimmed first; whole numbers match "^[+-]?\d+$" and must fit 64 bits;
// numbers match "^[+-]?(\d+([.,]\d*)?|[.,]\d+)$", read with the first comma as the point, an
// integer without a point and a finite floating-point value with one; a choice must equal one of
// the blank's choices exactly; yes/no, member, channel and role blanks take only picked values.
// Pure; any thread.

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>
#include <variant>

#include "core/values/bot_command.h"

namespace ravok::composer {

// The text typed for a blank, untrimmed.
struct TypedEntry {
  QString text;
  bool operator==(const TypedEntry&) const = default;
};

// A value picked from a list (a bool for yes/no, an id or a choice or a text as a string) and
// the label the form shows for it.
struct PickedEntry {
  QVariant value;
  QString label;
  bool operator==(const PickedEntry&) const = default;
};

using BlankEntry = std::variant<TypedEntry, PickedEntry>;
// What a blank sends: a JSON boolean, integer, number or string.
using BlankValue = std::variant<bool, qint64, double, QString>;

// The value of a typed text for a blank, or none.
std::optional<BlankValue> typedBlankValue(const CommandBlank& blank, const QString& text);

class CommandDraft {
 public:
  CommandDraft() = default;
  CommandDraft(CommandBot bot, BotCommand command) : bot_(std::move(bot)), command_(std::move(command)) {}

  const CommandBot& bot() const { return bot_; }
  const BotCommand& command() const { return command_; }
  // In the order in which the blanks were first given.
  const QList<std::pair<QString, BlankEntry>>& entries() const { return entries_; }
  std::optional<BlankEntry> entryOf(const QString& blankName) const;

  CommandDraft withText(const QString& blankName, const QString& text) const;
  CommandDraft withPick(const QString& blankName, const QVariant& value, const QString& label) const;
  CommandDraft cleared(const QString& blankName) const;
  // Fills the first blank from the text typed after the command: a text or number blank takes it
  // as typed (trimmed, valid or not), a choice blank only an exact choice; otherwise unchanged.
  CommandDraft withFirstBlank(const QString& text) const;

  // A typed text that is not blank, or any pick.
  bool isGiven(const CommandBlank& blank) const;
  std::optional<BlankValue> valueOf(const CommandBlank& blank) const;
  bool isInvalid(const CommandBlank& blank) const { return isGiven(blank) && !valueOf(blank); }
  // No blank invalid and every required blank with a value.
  bool ready() const;
  // Blank name to value for the blanks that have one.
  QJsonObject wireBlanks() const;

  bool operator==(const CommandDraft&) const = default;

 private:
  CommandDraft withEntry(const QString& blankName, BlankEntry entry) const;

  CommandBot bot_;
  BotCommand command_;
  QList<std::pair<QString, BlankEntry>> entries_;
};

}  // namespace ravok::composer

Q_DECLARE_METATYPE(ravok::composer::CommandDraft)
