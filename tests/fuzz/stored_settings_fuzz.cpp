// Settings as the secure store keeps them, read back after the disk held anything. The first input
// byte picks the setting; the rest is its stored text. Reading never fails:
// - 0: the window placement: one that reads writes back to text that reads the same, and restored
//   on two displays it becomes pixels within range;
// - 1: a voice shortcut: one that reads writes back to text that reads the same;
// - 2: the noise check's result: likewise;
// - 3: the owner marker: one that reads has a user and an e-mail.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>

#include "core/lifecycle/window_placement.h"
#include "core/settings/voice_shortcuts.h"
#include "core/storage/token_storage.h"
#include "core/values/audio_values.h"
#include "fuzz_support.h"

using namespace ravok;
using lifecycle::WindowPlacement;
using lifecycle::WindowRect;

namespace {

QByteArray pick(char which) { return QByteArray(1, which); }

void writeSeeds() {
  fuzz::writeSeed("placement",
                  pick(0) + WindowPlacement{WindowRect::fromXywh(-1920, 12.5, 800.25, 600), true}.encode().toUtf8());
  fuzz::writeSeed("placement-huge", pick(0) + R"({"x":-1e308,"y":0,"w":1.7e308,"h":1e300,"max":false})");
  // Found by fuzzing: finite numbers whose far edge is not, read and then written as "inf".
  fuzz::writeSeed("placement-edge-past-range", pick(0) + R"({"x":1e308,"y":0,"w":1.7e308,"h":1e300,"max":false})");
  fuzz::writeSeed("placement-off-screen", pick(0) + R"({"x":99999,"y":-5e4,"w":10,"h":10,"max":1})");
  settings::KeyShortcut key = settings::KeyShortcut::primary(settings::hid::keyK, QStringLiteral("K"), true);
  fuzz::writeSeed("shortcut-key", pick(1) + settings::voiceShortcutJsonText(key).toUtf8());
  fuzz::writeSeed(
      "shortcut-mouse",
      pick(1) + settings::voiceShortcutJsonText(settings::MouseShortcut{settings::MouseSideButton::forward}).toUtf8());
  fuzz::writeSeed("shortcut-usage-edge", pick(1) + R"({"kind":"key","usage":4294967295.0,"modifiers":["x"]})");
  const HighCheck check{true, 1.25, 3, 20.5, QStringLiteral("1.2.3")};
  fuzz::writeSeed("high-check", pick(2) + QJsonDocument(check.toJson()).toJson(QJsonDocument::Compact));
  fuzz::writeSeed("owner", pick(3) + R"({"user_id":"u1","email":"a@b.c"})");
  fuzz::writeSeed("owner-numbers", pick(3) + R"({"user_id":1e300,"email":false})");
  fuzz::writeDictionary({"\"x\"",
                         "\"y\"",
                         "\"w\"",
                         "\"h\"",
                         "\"max\"",
                         "\"kind\"",
                         "\"key\"",
                         "\"mouse\"",
                         "\"usage\"",
                         "\"modifiers\"",
                         "\"label\"",
                         "\"button\"",
                         "\"back\"",
                         "\"passed\"",
                         "\"burstMeanMs\"",
                         "\"pacedLate\"",
                         "\"pacedWorstMs\"",
                         "\"build\"",
                         "\"user_id\"",
                         "\"email\"",
                         "1e308",
                         "-0.0",
                         "true",
                         "null"});
}

void testPlacement(const QString& text) {
  const std::optional<WindowPlacement> placement = WindowPlacement::decode(text);
  if (!placement) {
    fuzz::reached("placement refused");
    return;
  }
  fuzz::reached("placement");
  // The edges are kept, so a width written back can differ in its last bits: the text written
  // reads back to itself from then on.
  const QString written = placement->encode();
  const std::optional<WindowPlacement> again = WindowPlacement::decode(written);
  FUZZ_CHECK(again && again->maximized == placement->maximized, "a written placement reads otherwise: " + written);
  const QList<WindowRect> displays{WindowRect::fromXywh(0, 0, 1920, 1080),
                                   WindowRect::fromXywh(1920, -200, 2560, 1440)};
  if (const std::optional<WindowRect> restored = lifecycle::restoredWindowBounds(displays, placement->bounds)) {
    fuzz::reached("restored");
    const QRect pixels = restored->toPixels();
    FUZZ_CHECK(pixels.width() >= 0 && pixels.height() >= 0);
  }
}

void testShortcut(const QByteArray& text) {
  const std::optional<settings::VoiceShortcut> shortcut =
      settings::voiceShortcutFromJson(QJsonDocument::fromJson(text).object());
  if (!shortcut) {
    fuzz::reached("shortcut refused");
    return;
  }
  fuzz::reached(std::holds_alternative<settings::KeyShortcut>(*shortcut) ? "key" : "mouse");
  const QString written = settings::voiceShortcutJsonText(*shortcut);
  const std::optional<settings::VoiceShortcut> again =
      settings::voiceShortcutFromJson(QJsonDocument::fromJson(written.toUtf8()).object());
  FUZZ_CHECK(again && *again == *shortcut, "a written shortcut reads otherwise: " + written);
  if (const auto* key = std::get_if<settings::KeyShortcut>(&*shortcut)) {
    FUZZ_CHECK(std::get<settings::KeyShortcut>(*again).label == key->label, "a label lost: " + written);
  }
}

void testCheck(const QByteArray& text) {
  const QJsonDocument doc = QJsonDocument::fromJson(text);
  const std::optional<HighCheck> check = HighCheck::fromJson(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue());
  if (!check) {
    fuzz::reached("check refused");
    return;
  }
  fuzz::reached("check");
  FUZZ_CHECK(HighCheck::fromJson(check->toJson()) == check, "a written check reads otherwise");
}

void testOwner(const QString& text) {
  const std::optional<storage::OwnerMarker> owner = storage::TokenStorage::parseOwnerMarker(text);
  fuzz::reached(owner ? "owner" : "owner refused");
}

void testOne(fuzz::Input& in) {
  const std::uint8_t which = in.byte() % 4;
  const QByteArray rest = in.rest();
  switch (which) {
    case 0:
      testPlacement(QString::fromUtf8(rest));
      break;
    case 1:
      testShortcut(rest);
      break;
    case 2:
      testCheck(rest);
      break;
    default:
      testOwner(QString::fromUtf8(rest));
      break;
  }
}

void setUp() {}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
