// The service's JSON records and the JSON reader under them. The first input byte picks a record
// reader; the rest is the reply's JSON. A reader either gives its record or fails with a
// ReplyFormatError (the service answered in a form this app does not read): no other exception,
// no crash. The JSON reader's helpers then run over every member of the same object, where a
// strict read must fail exactly when its loose twin gives nothing.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/base/json_read.h"
#include "core/network/attachment_api.h"
#include "core/network/auth_api.h"
#include "core/network/calls_api.h"
#include "core/network/conversation_api.h"
#include "core/network/friend_api.h"
#include "core/network/invite_api.h"
#include "core/network/server_invite_api.h"
#include "core/network/server_permissions.h"
#include "core/network/server_records.h"
#include "core/network/user_api.h"
#include "fuzz_support.h"

using namespace ravok;
using namespace ravok::network;

namespace {

// A record reader and the members its seed carries: "t" text, "n" number, "b" boolean, "d" ISO
// time, "6" Base64, "l" a list of objects.
struct Reader {
  // Names the seed and also labels the outcome that `testOne` reports.
  const char* name;
  // Drops whatever it parses; a run is judged by the exceptions thrown and by the checks inside
  // the function.
  std::function<void(const QJsonObject&)> read;
  // Keys with their kind letters; `writeSeeds` gives each key the value that `sampleOf` returns
  // for its letter.
  std::vector<std::pair<const char*, char>> members;
  // Parsed first as the base object of the seed. The plain members are inserted afterwards, so one
  // of the same name replaces the value given here.
  const char* nested = "{}";  // members of a nested form, as JSON
};

// Fits records with a static `fromJson`. Readers with another entry point, such as
// `prekeyFromJson` or the `maybeFrom` functions, write their own lambda in the table.
template <typename T>
std::function<void(const QJsonObject&)> reads() {
  return [](const QJsonObject& o) { (void)T::fromJson(o); };
}

// The position of a row is the input byte that picks it: MintedBlob is 0 and Prekey is 8. Moving
// or removing a row makes saved inputs run another reader, while a row added at the end leaves the
// existing seeds on theirs. The table is built once, on the first call.
const std::vector<Reader>& readers() {
  static const std::vector<Reader> all = {
      {"MintedBlob",
       reads<MintedBlob>(),
       {{"storage_key", 't'}, {"upload_url", 't'}, {"upload_id", 't'}, {"part_size", 'n'}},
       R"({"parts":[{"part_number":1,"url":"https://blob/1"}]})"},
      {"MintedAttachment",
       reads<MintedAttachment>(),
       {{"attachment_id", 't'}, {"expires_at", 'd'}},
       R"({"original":{"storage_key":"k1"},"thumbnail":{"storage_key":"k2","parts":[]}})"},
      {"GrantedBlob", reads<GrantedBlob>(), {{"storage_key", 't'}, {"url", 't'}, {"expires_at", 'd'}}},
      {"ChannelGrantedBlob",
       reads<ChannelGrantedBlob>(),
       {{"url", 't'}, {"key", '6'}, {"storage_key", 't'}, {"expires_at", 'd'}}},
      {"CopiedAttachment",
       reads<CopiedAttachment>(),
       {{"expires_at", 'd'}, {"storage_key", 't'}, {"thumb_storage_key", 't'}, {"attachment_id", 't'}}},
      {"RegisterResult", reads<RegisterResult>(), {{"expires_in_seconds", 'n'}, {"resend_after_seconds", 'n'}}},
      {"AuthAdmitResult",
       reads<AuthAdmitResult>(),
       {{"user_id", 't'}, {"device_id", 'n'}, {"access_token", 't'}, {"refresh_token", 't'}, {"username", 't'}}},
      {"DeviceRow",
       reads<DeviceRow>(),
       {{"id", 'n'}, {"platform", 't'}, {"label", 't'}, {"created_at", 'd'}, {"is_current", 'b'}}},
      {"Prekey",
       [](const QJsonObject& o) { (void)prekeyFromJson(o); },
       {{"id", 'n'}, {"public_key", '6'}, {"signature", '6'}}},
      {"ICEServer", reads<ICEServer>(), {{"username", 't'}, {"credential", 't'}}, R"({"urls":["turn:h:3478"]})"},
      {"CallTokenResponse",
       reads<CallTokenResponse>(),
       {{"livekit_url", 't'}, {"livekit_token", 't'}, {"expires_at", 'd'}},
       R"({"ice_servers":[{"urls":["stun:h"]}]})"},
      {"Conversation",
       reads<Conversation>(),
       {{"id", 't'},
        {"conv_type", 't'},
        {"created_at", 'd'},
        {"group_admin_id", 't'},
        {"group_name_enc", 't'},
        {"icon", 't'},
        {"last_activity_ts", 'n'},
        {"peer_user_id", 't'},
        {"peer_deleted", 'b'},
        {"members", 'l'}}},
      {"ConversationMember",
       reads<ConversationMember>(),
       {{"user_id", 't'},
        {"role", 't'},
        {"joined_at", 'd'},
        {"username", 't'},
        {"display_name", 't'},
        {"avatar", 't'},
        {"is_bot", 'b'},
        {"deleted", 'b'}}},
      {"FriendDto", reads<FriendDto>(), {{"user_id", 't'}, {"username", 't'}, {"display_name", 't'}, {"avatar", 't'}}},
      {"FriendRequestDto",
       reads<FriendRequestDto>(),
       {{"user_id", 't'}, {"username", 't'}, {"display_name", 't'}, {"avatar", 't'}, {"created_at", 'd'}}},
      {"BlockedUserDto",
       reads<BlockedUserDto>(),
       {{"user_id", 't'}, {"username", 't'}, {"display_name", 't'}, {"avatar", 't'}, {"blocked_at", 'd'}}},
      {"InviteCreateData", reads<InviteCreateData>(), {{"token", 't'}, {"invite_url", 't'}}},
      {"ServerInvitePreview", reads<ServerInvitePreview>(), {{"server_id", 't'}, {"name", 't'}, {"member_count", 'n'}}},
      {"ServerJoinResult", reads<ServerJoinResult>(), {{"joined", 'b'}, {"id", 't'}, {"created_at", 'd'}}},
      {"ServerInviteCode", reads<ServerInviteCode>(), {{"code", 't'}, {"invite_url", 't'}}},
      {"NotificationLevelState", reads<NotificationLevelState>(), {{"level", 't'}, {"inherited", 'b'}}},
      {"ChannelReadPosition",
       reads<ChannelReadPosition>(),
       {{"channel_id", 't'}, {"last_read_message_id", 'n'}, {"latest_message_id", 'n'}}},
      {"ServerSummary",
       reads<ServerSummary>(),
       {{"id", 't'}, {"role", 't'}, {"created_at", 'd'}, {"name", 't'}, {"icon", 't'}, {"taken_down", 'l'}}},
      {"ChannelSummary",
       reads<ChannelSummary>(),
       {{"kind", 't'}, {"id", 't'}, {"server_id", 't'}, {"position", 'n'}, {"name", 't'}, {"readers", 'l'}}},
      {"Role",
       reads<Role>(),
       {{"id", 't'},
        {"name", 't'},
        {"color", 'n'},
        {"position", 'n'},
        {"display_separately", 'b'},
        {"mentionable", 'b'},
        {"is_everyone", 'b'},
        {"bot_id", 't'},
        {"permissions", 'l'}}},
      {"ServerMember",
       reads<ServerMember>(),
       {{"user_id", 't'},
        {"role", 't'},
        {"username", 't'},
        {"display_name", 't'},
        {"joined_at", 'd'},
        {"avatar", 't'},
        {"is_bot", 'b'},
        {"read_all", 'b'},
        {"read_all_since", 'd'},
        {"added_by", 't'},
        {"bot_role_id", 't'},
        {"command_count", 'n'},
        {"role_ids", 'l'}}},
      {"ServerBan",
       reads<ServerBan>(),
       {{"user_id", 't'}, {"banned_by", 't'}, {"banned_at", 'd'}, {"username", 't'}, {"is_bot", 'b'}}},
      {"UserProfile",
       reads<UserProfile>(),
       {{"user_id", 't'}, {"username", 't'}, {"display_name", 't'}, {"bio", 't'}, {"avatar", 't'}, {"is_bot", 'b'}}},
      {"ProfileDoor",
       reads<ProfileDoor>(),
       {{"user_id", 't'},
        {"username", 't'},
        {"member_since", 'd'},
        {"commands", 'l'},
        {"command_count", 'n'},
        {"mutual_friends", 'l'},
        {"mutual_servers", 'l'}}},
      {"AccountDeletionFacts", reads<AccountDeletionFacts>(), {{"servers", 'l'}, {"bots", 'l'}}},
      // The readers of a secret channel, its overrides, a permission list, a maker's approval and a
      // take-down marker, each read from the value it arrives as.
      {"ReaderList",
       [](const QJsonObject& o) {
         // When a list comes back, counting its readers runs as well, so the parsed data is used
         // and not just built.
         if (const auto list = ReaderList::maybeFrom(o)) (void)list->chosenCount();
       },
       {{"revision", 'n'}, {"is_reader", 'b'}},
       R"({"readers":["u1","u2"],"manage_messages":["u1"]})"},
      {"ChannelOverride",
       [](const QJsonObject& o) {
         // An override without a target must come back as nothing or as a `ReplyFormatError`,
         // never as a value with an empty id.
         if (const auto ov = ChannelOverride::maybeFrom(o)) FUZZ_CHECK(!ov->targetId.isEmpty());
       },
       {{"target_kind", 't'}, {"target_id", 't'}},
       R"({"target_kind":"role","allow":["send_messages"],"deny":["kick_members","x",3]})"},
      {"Permissions",
       [](const QJsonObject& o) {
         const std::optional<Permissions> p = Permissions::maybeFrom(o.value(QStringLiteral("permissions")));
         // An array of any content gives a permission set, even an empty one; a missing member or
         // another type gives none.
         FUZZ_CHECK(p.has_value() == o.value(QStringLiteral("permissions")).isArray());
         // Compares two parsed sets rather than the JSON, so an unknown name such as "nonsense"
         // need not survive the round trip.
         if (p) FUZZ_CHECK(Permissions::fromWire(p->wire()) == *p, "permissions read back otherwise");
       },
       {},
       R"({"permissions":["administrator","manage_server","nonsense"]})"},
      {"MakerApproval",
       [](const QJsonObject& o) { (void)MakerApproval::maybeFrom(o.value(QStringLiteral("maker"))); },
       {},
       R"({"maker":{"limit":5,"revoked":true}})"},
      {"TakenDown", [](const QJsonObject& o) { (void)TakenDown::maybeFrom(o); }, {{"since", 'd'}, {"reason", 't'}}},
  };
  return all;
}

// Gives one well-formed value for each kind letter, so a seed starts close to a form the reader
// accepts. The letter t has no case of its own: it takes the default, and so would a mistyped
// letter.
QJsonValue sampleOf(char kind) {
  switch (kind) {
    case 'n':
      return 12;
    case 'b':
      return true;
    case 'd':
      return QStringLiteral("2024-05-01T10:00:00.000Z");
    case '6':
      return QStringLiteral("AAECAwQ=");
    case 'l':
      // One object carries several common keys, so the same sample can stand in lists whose
      // entries are read by different names.
      return QJsonArray{QJsonObject{{"id", "x1"}, {"user_id", "u1"}, {"name", "n"}}};
    default:
      return QStringLiteral("x1");
  }
}

// Every reader of core/base over the member `key`; the strict and lenient reads agree with the
// loose ones on what is there.
void jsonReaders(const QJsonObject& o, const QString& key) {
  // A missing key gives an undefined value, for which every type test below is false. That lets
  // the same checks cover absent members.
  const QJsonValue value = o.value(key);
  // Catches `ReplyFormatError` alone. Any other exception leaves this function and `testOne` too,
  // which is how a reader with a wrong failure is noticed.
  const auto fails = [](auto read) {
    try {
      read();
      return false;
    } catch (const ReplyFormatError&) {
      return true;
    }
  };
  FUZZ_CHECK(fails([&] { json::text(o, key); }) == !value.isString());
  // Missing and null both count as no text here, while a number or a list must still be refused.
  FUZZ_CHECK(fails([&] { json::optText(o, key); }) == !(value.isString() || value.isNull() || value.isUndefined()));
  FUZZ_CHECK(json::looseText(o, key).has_value() == value.isString());
  FUZZ_CHECK(fails([&] { json::number(o, key); }) == !value.isDouble());
  FUZZ_CHECK(json::looseNumber(o, key).has_value() == value.isDouble());
  if (value.isDouble()) {
    const qint64 n = json::toInteger(value);
    const double d = value.toDouble();
    // The slack of 1 leaves rounding open: 12.7 may read as 12 or 13. For 1e300 the integer only
    // has to be no larger in size. Converting n to double before `fabs` avoids negating the lowest
    // 64-bit value, which would overflow.
    FUZZ_CHECK(!std::isfinite(d) || std::fabs(double(n)) <= std::fabs(d) + 1, "a number read outside its value");
    // The limit is 2^53, up to which a double holds every whole number. It is inclusive:
    // 9007199254740993 from the numbers seed becomes 9007199254740992 as a double and passes,
    // while 1e300 is whole but too large.
    FUZZ_CHECK(json::isInteger(value) ==
               (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) <= 9007199254740992.0));
  }
  FUZZ_CHECK(fails([&] { json::boolean(o, key); }) == !value.isBool());
  // A missing member or one of another type reads as false, without an exception.
  FUZZ_CHECK(json::flag(o, key) == (value.isBool() && value.toBool()));
  // From here on the answer of `fails` is ignored: these readers may accept or refuse the member,
  // but may throw nothing except `ReplyFormatError`.
  fails([&] { json::optBool(o, key); });
  fails([&] { json::nonEmptyText(o, key); });
  fails([&] { json::base64(o, key); });
  fails([&] { json::isoStrict(o, key); });
  fails([&] { json::isoLenient(o, key); });
  fails([&] { json::requiredTextList(o, key); });
  // The second option follows the type of the member, so inputs with and without an array reach
  // both settings.
  fails([&] { json::objects(o, key, {false, value.isArray(), false}); });
  // These two run outside `fails`, so even a `ReplyFormatError` from them would escape and end the
  // run.
  json::textList(value);
  json::looseNumbers(value);
}

// Writes one seed for each row of the table, then one with extreme numbers, and builds the
// dictionary from the JSON of the row seeds.
void writeSeeds() {
  QList<QByteArray> texts;
  for (std::size_t i = 0; i < readers().size(); ++i) {
    QJsonObject o = QJsonDocument::fromJson(readers()[i].nested).object();
    for (const auto& [key, kind] : readers()[i].members) o.insert(QLatin1String(key), sampleOf(kind));
    const QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
    texts << text;
    // The row number goes in front as a single byte, which `testOne` reads back to the same row.
    // This holds for up to 256 rows.
    fuzz::writeSeed(QLatin1String(readers()[i].name), char(i) + text);
  }
  // Byte 0 picks the first row. Whether that reader accepts the object or refuses it, each number
  // still goes through `jsonReaders`.
  fuzz::writeSeed("numbers",
                  QByteArray(1, '\0') + R"({"a":1e300,"b":-9.5e18,"c":9007199254740993,"d":-0.0,"e":[1,"x"]})");
  fuzz::writeDictionary(fuzz::jsonWords(texts) << "true"
                                               << "false"
                                               << "null"
                                               << "1e308"
                                               << "-0"
                                               << "0.5");
}

// One input.
void testOne(fuzz::Input& in) {
  // The remainder makes every byte a valid row. With 35 rows, byte 36 picks row 1,
  // MintedAttachment.
  const Reader& reader = readers()[in.byte() % readers().size()];
  const QJsonDocument document = QJsonDocument::fromJson(in.rest());
  // Broken JSON gives a null document, so it ends here along with top-level arrays.
  if (!document.isObject()) return;
  const QJsonObject o = document.object();
  try {
    reader.read(o);
    fuzz::reached(QLatin1String(reader.name));
  } catch (const ReplyFormatError&) {
    // A refusal is an allowed outcome and gets a label of its own, apart from a successful read of
    // the same record.
    fuzz::reached(QLatin1String(reader.name) + ":reply-format");
  }
  // Runs after a refusal too, so the helpers see members that the record reader never got to.
  for (auto it = o.begin(); it != o.end(); ++it) jsonReaders(o, it.key());
  // Covers the missing member, also for an empty object, where the loop above does nothing.
  jsonReaders(o, QStringLiteral("absent"));
}

// Nothing to prepare, as the reader table builds itself on first use.
void setUp() {}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
