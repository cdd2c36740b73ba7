/*
 * Turns a folder of JSON files into inbound messages and deletes those that were taken in. The
 * folder is resolved anew on each call, so no folder simply means no entries, and the files on
 * disk are the box's only state. A collector walk works on one snapshot of the entries: each
 * object is flattened to text keys and values, goes through the same chat parser as a background
 * push, and then to the intake, whose plan decides whether the file goes.
 */
#include "features/notifications/pickup_box.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/base/json_read.h"
#include "features/notifications/push_intake.h"

namespace ravok::notifications {
namespace {

const QString kSuffix = QStringLiteral(".json");

// An id that is one plain file name.
bool plainId(const QString& id) {
  return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") && !id.contains(QLatin1Char('/')) &&
         !id.contains(QLatin1Char('\\')) && !id.contains(QChar(0));
}

std::optional<QJsonObject> readObject(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonDocument json = QJsonDocument::fromJson(file.readAll());
  if (!json.isObject()) return std::nullopt;
  return json.object();
}

// The value as the push extension's text.
QString textOf(const QJsonValue& value) {
  if (value.isString()) return value.toString();
  if (value.isDouble()) {
    // A whole number as its digits, held within qint64: the file is outside input, and a cast
    // of a number past that range is undefined.
    const double number = value.toDouble();
    // A whole 1700000 must not reach the line below: QString::number on a double keeps six
    // significant digits and would give "1.7e+06", which no integer parser here accepts. 1.5 does
    // go there and stays "1.5".
    if (std::isfinite(number) && std::trunc(number) == number) return QString::number(json::toInteger(value));
    return QString::number(number);
  }
  if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}

// Reading through textOf makes the number 5 and the text "5" sort alike. "5.5" fails the
// whole-number read and counts as 0, ahead of every positive stamp.
qint64 serverTsOf(const QJsonObject& object) {
  bool ok = false;
  const qint64 ts = textOf(object.value(QStringLiteral("server_ts"))).toLongLong(&ok);
  return ok ? ts : 0;
}

}  // namespace

std::optional<QJsonObject> PickupBox::objectFor(const QString& messageId) const {
  if (!plainId(messageId)) return std::nullopt;
  const std::optional<QString> folder = location_.resolve();
  if (!folder) return std::nullopt;
  return readObject(QDir(*folder).filePath(messageId + kSuffix));
}

std::optional<sync::PickupBox::Entry> PickupBox::entryFor(const QString& messageId) {
  const std::optional<QJsonObject> object = objectFor(messageId);
  if (!object) return std::nullopt;
  return Entry{textOf(object->value(QStringLiteral("sender_id"))), textOf(object->value(QStringLiteral("conv_id")))};
}

QList<PickupBoxEntry> PickupBox::entries() const {
  const std::optional<QString> folder = location_.resolve();
  if (!folder) return {};
  const QDir dir(*folder);
  if (!dir.exists()) return {};
  QList<PickupBoxEntry> out;
  for (const QString& name : dir.entryList({QStringLiteral("*") + kSuffix}, QDir::Files, QDir::Name)) {
    const QString path = dir.filePath(name);
    // One file that is no object is kept for a later walk; the others go on.
    if (std::optional<QJsonObject> object = readObject(path)) out.append(PickupBoxEntry{path, std::move(*object)});
  }
  // The files were read in name order and a stable sort keeps that order for equal stamps, so
  // entries without a stamp do not change places from walk to walk.
  std::stable_sort(out.begin(), out.end(), [](const PickupBoxEntry& a, const PickupBoxEntry& b) {
    return serverTsOf(a.object) < serverTsOf(b.object);
  });
  return out;
}

QCoro::Task<void> PickupBox::empty() {
  const std::optional<QString> folder = location_.resolve();
  if (!folder) co_return;
  QDir dir(*folder);
  QStringList kept;
  // A file that will not go does not stop the loop: the others are removed first, and the throw
  // afterwards tells the caller that the box is not empty.
  for (const QString& name : dir.entryList({QStringLiteral("*") + kSuffix}, QDir::Files)) {
    if (!dir.remove(name)) kept << name;
  }
  if (!kept.isEmpty()) throw std::runtime_error("pick-up box files could not be removed");
}

QCoro::Task<void> PickupBoxCollector::collect() {
  // The turn lives until this coroutine ends, so the gate stays held across the whole walk. Two
  // walks side by side would list the same files and hand each message to the intake twice.
  auto wait = walks_.wait();
  const SerialGate::Turn turn = co_await std::move(wait);
  co_await walk();
}

QCoro::Task<void> PickupBoxCollector::walk() {
  const QList<PickupBoxEntry> entries = box_.entries();
  if (entries.isEmpty()) co_return;
  // Asked once, after the check for an empty box, so that an empty box costs no session read and
  // all entries of a walk share one owner.
  const std::optional<QString> own = co_await session_.getUserId();
  for (const PickupBoxEntry& entry : entries) {
    PushData push;
    for (auto it = entry.object.begin(); it != entry.object.end(); ++it) push.insert(it.key(), textOf(it.value()));
    std::optional<sync::InboundMessage> message = parseChatPush(push);
    if (!message) continue;  // stays for a later walk
    sync::InboundIntakeContext context{false, own, true};
    const sync::InboundPlan plan = co_await intake_(std::move(*message), std::move(context));
    // The removal has to follow the awaited intake: done earlier, a failed plan or a throw would
    // lose the message. A throw ends the walk and leaves this file and the later ones in place.
    if (plan.kind != sync::InboundPlanKind::failed) QFile::remove(entry.file);
  }
}

}  // namespace ravok::notifications
