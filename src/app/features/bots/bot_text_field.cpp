/*
 * Holds one editable text beside its last saved value and compares the two through the field's
 * cleaning rule, so counting, readiness and saving work on what would be sent rather than on the
 * raw typing. A save runs detached, and the new saved value comes back separately through
 * setInitial.
 */
#include "features/bots/bot_text_field.h"

#include <QPointer>

#include "core/base/task.h"

namespace ravok::bots {

BotTextFieldModel::BotTextFieldModel(Setting setting, QString initial, bool editable, Save save,
                                     std::function<void(std::exception_ptr)> failed, QObject* parent)
    : QObject(parent),
      setting_(std::move(setting)),
      initial_(initial),
      text_(std::move(initial)),
      editable_(editable),
      save_(std::move(save)),
      failed_(std::move(failed)) {}

void BotTextFieldModel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  emit changed();
}

QString BotTextFieldModel::counter() const {
  return QStringLiteral("%1/%2").arg(identity::codePointCount(cleaned().text)).arg(setting_.maxLength);
}

bool BotTextFieldModel::over() const { return identity::codePointCount(cleaned().text) > setting_.maxLength; }

bool BotTextFieldModel::ready() const {
  const identity::CleanedText now = cleaned();
  return now.text != initial_ && !now.refused && (setting_.allowEmpty || !now.text.isEmpty());
}

void BotTextFieldModel::setInitial(const QString& initial) {
  if (initial == initial_) return;
  // With "A" saved and "B" typed, an incoming "C" keeps "B" but becomes the new baseline; an
  // incoming "B" counts as the edit having arrived, and the text takes it.
  const QString edited = cleaned().text;
  const bool editing = edited != initial_ && edited != initial;
  initial_ = initial;
  if (!editing) text_ = initial;
  emit changed();
}

void BotTextFieldModel::setEditable(bool editable) {
  if (editable == editable_) return;
  editable_ = editable;
  emit changed();
}

void BotTextFieldModel::save() {
  if (saving_ || !ready() || !editable_ || !save_) return;
  // Set before the task starts, so a second press or Enter during the save returns at the guard
  // above.
  saving_ = true;
  emit changed();
  runDetached(QStringLiteral("BotTextField.save"), run(cleaned().text));
}

QCoro::Task<void> BotTextFieldModel::run(QString cleaned) {
  QPointer<BotTextFieldModel> self(this);
  std::exception_ptr failure;
  try {
    co_await save_(std::move(cleaned));
  } catch (...) {
    failure = std::current_exception();
  }
  // The model can be deleted while the save is awaited; from here on members may be touched only
  // if it still exists.
  if (!self) co_return;
  if (failure && failed_) failed_(failure);
  saving_ = false;
  emit changed();
}

}  // namespace ravok::bots
