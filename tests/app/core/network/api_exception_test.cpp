/*
 * Checks how failed requests turn into typed errors and then into the sentence a person reads, in
 * English and Turkish. An ApiException is built directly, from a status and reply body, or from a
 * bare code; the line functions then choose a text by its code and fill in numbers from its
 * details. Callers that hold just a caught error are covered by wrapping the exception in a
 * std::exception_ptr first. The remaining tests cover number conversion and the details objects
 * behind update and suspension notices. Apart from one constant table the tests share no state, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <QJsonObject>
#include <limits>

#include "core/base/json_read.h"
#include "core/network/api_exception.h"
#include "core/network/session_events.h"
#include "l10n/app_localizations.h"

using namespace ravok::network;

namespace {

// The caller's text tables.
ravok::l10n::AppLocalizations english() { return ravok::l10n::AppLocalizations::lookup(QStringLiteral("en")); }
ravok::l10n::AppLocalizations turkish() { return ravok::l10n::AppLocalizations::lookup(QStringLiteral("tr")); }

// make_exception_ptr takes its argument by value, so the pointer owns a copy of the error. That
// lets the tests pass temporaries and keep the result after the original is gone.
std::exception_ptr thrown(const ApiException& e) { return std::make_exception_ptr(e); }

// Rows are filled by position, so the member order here has to match the rows of the table. One
// code may appear in several rows when its details change the sentence, as GROUP_FULL and
// PASSWORD_BLOCKED do.
struct RefusalCase {
  const char* code;
  // Supplies the values a sentence can quote. A numeric max of 12.7 is cut to 12, while an absent
  // max, or one sent as the text "12", leaves the built-in figure such as 256 in place.
  QJsonObject details;
  const char* en;
  // The wording is compared exactly, so rewording a translation means changing the matching row
  // here as well.
  const char* tr;
};

// Every coded refusal line, and the rate-limit arithmetic, in both languages.
const RefusalCase kRefusalCases[] = {
    {"FORBIDDEN", QJsonObject{}, "You can't do that here.", "Burada bunu yapamazsın."},
    {"LADDER_REFUSED", QJsonObject{}, "You can't do that — you rank below them.",
     "Bunu yapamazsın — rolün onunkinin altında."},
    {"CANNOT_CONNECT", QJsonObject{}, "They can't join that channel.", "Bu kişi o kanala katılamaz."},
    {"NOT_IN_VOICE", QJsonObject{}, "They're not in a voice channel here.",
     "Bu kişi bu sunucuda bir ses kanalında değil."},
    {"SECRET_CHANNEL_FULL", QJsonObject{}, "This Secret channel is full (50 readers max).",
     "Bu Gizli kanal dolu (en fazla 50 okuyucu)."},
    {"CHANNEL_KIND", QJsonObject{}, "That can't be done in this kind of channel.", "Bu tür bir kanalda bu yapılamaz."},
    {"ATTACHMENT_UNAVAILABLE", QJsonObject{}, "This file is no longer available.", "Bu dosya artık mevcut değil."},
    {"ATTACHMENT_UNREADABLE", QJsonObject{}, "That image could not be read.", "Bu görsel okunamadı."},
    {"NAME_INVALID", QJsonObject{}, "Names must be 1 to 100 characters.", "Adlar 1 ile 100 karakter arasında olmalı."},
    {"CHANNEL_ORDER_STALE", QJsonObject{}, "The channels changed while you were reordering them. Try again.",
     "Sen sıralarken kanallar değişti. Tekrar dene."},
    {"ROLE_ORDER_STALE", QJsonObject{}, "The roles changed while you were reordering them. Try again.",
     "Sen sıralarken roller değişti. Tekrar dene."},
    {"TRANSFER_REQUIRES_MEMBER", QJsonObject{}, "Ownership can only go to someone who is still a member.",
     "Sahiplik yalnızca hâlâ üye olan birine devredilebilir."},
    {"ROLE_NAME_INVALID", QJsonObject{}, "Role names must be 1 to 32 characters, and can't be “everyone”.",
     "Rol adları 1 ile 32 karakter arasında olmalı ve “everyone” olamaz."},
    {"EVERYONE_ROLE_FIXED", QJsonObject{}, "The everyone role takes permissions and nothing else.",
     "everyone rolünde yalnızca izinler değiştirilebilir."},
    {"EVERYONE_ROLE_NOT_ASSIGNABLE", QJsonObject{}, "Every member holds the everyone role; it can't be given or taken.",
     "Her üye everyone rolüne sahiptir; bu rol verilemez ya da alınamaz."},
    {"OVERRIDE_MASK_CONFLICT", QJsonObject{}, "A permission can't be both allowed and denied.",
     "Bir izin aynı anda hem verilmiş hem engellenmiş olamaz."},
    {"SECRET_CHANNEL_NO_OVERRIDES", QJsonObject{}, "A Secret channel has no exceptions — edit its readers instead.",
     "Gizli kanalda istisna olmaz — onun yerine okuyucularını düzenle."},
    {"ROLE_CAP_REACHED", QJsonObject{}, "This server already has 50 roles. Delete one to add another.",
     "Bu sunucuda zaten 50 rol var. Yenisini eklemek için birini sil."},
    {"OWNER_CANNOT_LEAVE", QJsonObject{}, "The owner can't leave — transfer ownership or delete the server.",
     "Sahip sunucudan ayrılamaz — sahipliği devret ya da sunucuyu sil."},
    {"GRANT_REFUSED", QJsonObject{}, "You can't grant a permission you don't hold.",
     "Kendinde olmayan bir izni veremezsin."},
    {"SECRET_CHANNEL_OUTSIDE", QJsonObject{}, "Only a reader of this Secret channel can change who reads it.",
     "Bu Gizli kanalı kimlerin okuyacağını yalnızca kanalın okuyucuları değiştirebilir."},
    {"SECRET_CHANNEL_SELF_ADD_ONLY", QJsonObject{},
     "An administrator outside a Secret channel can add only themselves.",
     "Gizli kanalın dışındaki bir yönetici yalnızca kendini ekleyebilir."},
    {"SECRET_CHANNEL_OWNER_STAYS", QJsonObject{},
     "The owner always reads this channel — transfer the server or delete the channel.",
     "Sahip bu kanalı her zaman okur — sunucuyu devret ya da kanalı sil."},
    {"MEMBER_NOT_FOUND", QJsonObject{}, "They're no longer a member of this server.",
     "Bu kişi artık bu sunucunun üyesi değil."},
    {"BAN_NOT_FOUND", QJsonObject{}, "That ban has already been lifted.", "Bu yasak zaten kaldırılmış."},
    {"ROLE_NOT_FOUND", QJsonObject{}, "That role no longer exists.", "Bu rol artık yok."},
    {"SERVER_NOT_FOUND", QJsonObject{}, "This server is gone, or you're no longer in it.",
     "Bu sunucu artık yok ya da artık sunucuda değilsin."},
    {"CHANNEL_NOT_FOUND", QJsonObject{}, "This channel is gone, or you can no longer see it.",
     "Bu kanal artık yok ya da artık onu göremiyorsun."},
    {"INVITE_INVALID", QJsonObject{}, "That invite isn't valid. Ask for a fresh code.",
     "Bu davet geçerli değil. Yeni bir kod iste."},
    {"PARTICIPANT_NOT_FOUND", QJsonObject{}, "That account no longer exists.", "Bu hesap artık yok."},
    {"GROUP_FULL", QJsonObject{}, "This group is full. A group holds up to 256 people.",
     "Bu grup dolu. Bir grupta en fazla 256 kişi olabilir."},
    {"GROUP_FULL", QJsonObject{{"max", 12.7}}, "This group is full. A group holds up to 12 people.",
     "Bu grup dolu. Bir grupta en fazla 12 kişi olabilir."},
    {"GROUP_CREATES_LIMITED", QJsonObject{}, "You've made a lot of groups today — try again tomorrow.",
     "Bugün çok fazla grup oluşturdun — yarın tekrar dene."},
    {"REPORTS_LIMITED", QJsonObject{}, "You've sent a lot of reports today. Try again later.",
     "Bugün çok sayıda şikâyet gönderdin. Daha sonra tekrar dene."},
    {"REPORT_SELF", QJsonObject{}, "You can't report yourself.", "Kendini şikâyet edemezsin."},
    {"FEEDBACK_LIMITED", QJsonObject{}, "You've reached today's limit for feedback. Try again tomorrow.",
     "Bugünkü geri bildirim sınırına ulaştın. Yarın tekrar dene."},
    {"GROUP_ADDS_LIMITED", QJsonObject{}, "You've added a lot of people to groups today — try again tomorrow.",
     "Bugün gruplara çok fazla kişi ekledin — yarın tekrar dene."},
    {"GROUP_INVITES_LIMITED", QJsonObject{}, "You've made a lot of invite links today — try again tomorrow.",
     "Bugün çok fazla davet bağlantısı oluşturdun — yarın tekrar dene."},
    {"SERVER_CAP_REACHED", QJsonObject{}, "You own 50 servers, the most you can. Delete one to make another.",
     "Zaten 50 sunucunun sahibisin, en fazlası bu. Yenisini oluşturmak için birini sil."},
    {"SERVER_CAP_REACHED", QJsonObject{{"max", 12.7}},
     "You own 12 servers, the most you can. Delete one to make another.",
     "Zaten 12 sunucunun sahibisin, en fazlası bu. Yenisini oluşturmak için birini sil."},
    {"CHANNEL_CAP_REACHED", QJsonObject{}, "This server already has 200 channels. Delete one to add another.",
     "Bu sunucuda zaten 200 kanal var. Yenisini eklemek için birini sil."},
    {"CHANNEL_CAP_REACHED", QJsonObject{{"max", 12.7}},
     "This server already has 12 channels. Delete one to add another.",
     "Bu sunucuda zaten 12 kanal var. Yenisini eklemek için birini sil."},
    {"SERVER_CREATES_LIMITED", QJsonObject{}, "You've made a lot of servers today — try again tomorrow.",
     "Bugün çok fazla sunucu oluşturdun — yarın tekrar dene."},
    {"CHANNEL_CREATES_LIMITED", QJsonObject{}, "You've made a lot of channels today — try again tomorrow.",
     "Bugün çok fazla kanal oluşturdun — yarın tekrar dene."},
    {"SERVER_EDITS_LIMITED", QJsonObject{}, "You're changing this server too quickly — wait a minute and try again.",
     "Bu sunucuyu çok hızlı değiştiriyorsun — bir dakika bekleyip tekrar dene."},
    {"SERVER_ROSTER_LIMITED", QJsonObject{},
     "The member list has been loaded a lot just now — wait a minute and try again.",
     "Üye listesi az önce çok kez yüklendi — bir dakika bekleyip tekrar dene."},
    {"OWNS_SERVERS", QJsonObject{}, "You still own a server. Hand it over or delete it first.",
     "Hâlâ bir sunucunun sahibisin. Önce onu devret ya da sil."},
    {"ACCOUNT_DELETED", QJsonObject{}, "This account was deleted.", "Bu hesap silindi."},
    {"PEER_BLOCKED", QJsonObject{}, "You blocked this person.", "Bu kişiyi engelledin."},
    {"BLOCK_SELF", QJsonObject{}, "You can't block yourself.", "Kendini engelleyemezsin."},
    {"PASSWORD_BLOCKED", QJsonObject{}, "Too many wrong passwords. Try again in a few minutes.",
     "Çok fazla yanlış parola girildi. Birkaç dakika sonra tekrar dene."},
    {"PASSWORD_BLOCKED", QJsonObject{{"retry_after_seconds", 0}},
     "Too many wrong passwords. Try again in a few minutes.",
     "Çok fazla yanlış parola girildi. Birkaç dakika sonra tekrar dene."},
    {"PASSWORD_BLOCKED", QJsonObject{{"retry_after_seconds", -5}},
     "Too many wrong passwords. Try again in a few minutes.",
     "Çok fazla yanlış parola girildi. Birkaç dakika sonra tekrar dene."},
    {"PASSWORD_BLOCKED", QJsonObject{{"retry_after_seconds", 1}}, "Too many wrong passwords. Try again in 1 seconds.",
     "Çok fazla yanlış parola girildi. 1 saniye sonra tekrar dene."},
    {"PASSWORD_BLOCKED", QJsonObject{{"retry_after_seconds", 59.9}},
     "Too many wrong passwords. Try again in 59 seconds.",
     "Çok fazla yanlış parola girildi. 59 saniye sonra tekrar dene."},
    {"PASSWORD_BLOCKED", QJsonObject{{"retry_after_seconds", 60}}, "Too many wrong passwords. Try again in 1 minute.",
     "Çok fazla yanlış parola girildi. 1 dakika sonra tekrar dene."},
    {"PASSWORD_BLOCKED", QJsonObject{{"retry_after_seconds", 61}}, "Too many wrong passwords. Try again in 2 minutes.",
     "Çok fazla yanlış parola girildi. 2 dakika sonra tekrar dene."},
    {"PASSWORD_BLOCKED", QJsonObject{{"retry_after_seconds", "30"}},
     "Too many wrong passwords. Try again in a few minutes.",
     "Çok fazla yanlış parola girildi. Birkaç dakika sonra tekrar dene."},
    {"INVITE_BLOCKED", QJsonObject{}, "Too many invite attempts. Try again in a few minutes.",
     "Çok fazla davet denemesi yapıldı. Birkaç dakika sonra tekrar dene."},
    {"INVITE_BLOCKED", QJsonObject{{"retry_after_seconds", 45}}, "Too many invite attempts. Try again in 45 seconds.",
     "Çok fazla davet denemesi yapıldı. 45 saniye sonra tekrar dene."},
    {"INVITE_BLOCKED", QJsonObject{{"retry_after_seconds", 60}}, "Too many invite attempts. Try again in 1 minute.",
     "Çok fazla davet denemesi yapıldı. 1 dakika sonra tekrar dene."},
    {"INVITE_BLOCKED", QJsonObject{{"retry_after_seconds", 150}}, "Too many invite attempts. Try again in 3 minutes.",
     "Çok fazla davet denemesi yapıldı. 3 dakika sonra tekrar dene."},
    {"GROUP_FULL", QJsonObject{{"max", "12"}}, "This group is full. A group holds up to 256 people.",
     "Bu grup dolu. Bir grupta en fazla 256 kişi olabilir."},
    {"NOT_A_KNOWN_CODE", QJsonObject{}, "Something went wrong. Try again.", "Bir şeyler ters gitti. Tekrar dene."},
    {"forbidden", QJsonObject{}, "Something went wrong. Try again.", "Bir şeyler ters gitti. Tekrar dene."},
};

// The retry rows fix the wait arithmetic. Below 60 seconds the fraction is dropped, so 59.9 reads
// as 59 seconds; from 60 up the wait is rounded up to whole minutes, so 60 gives 1, 61 gives 2 and
// 150 gives 3. An absent, zero, negative or textual wait falls back to "a few minutes". Codes
// match by exact case: "forbidden" gets the general line although "FORBIDDEN" has its own.
TEST(RefusalLines, EveryCodeInBothLanguages) {
  for (const RefusalCase& c : kRefusalCases) {
    // Message "m" and status 400 stay the same for the whole table, so differences between the
    // resulting lines can come from the code and details alone. The message must not show up in
    // the text.
    const ApiException e(QStringLiteral("m"), 400, QString::fromUtf8(c.code), c.details);
    // fromUtf8 decodes the source bytes, which matters for the dashes, curly quotes and Turkish
    // letters in the table. Streaming the code names the failing row, since the loop carries on
    // after a failed EXPECT.
    EXPECT_EQ(refusalLine(english(), e), QString::fromUtf8(c.en)) << c.code;
    EXPECT_EQ(refusalLine(turkish(), e), QString::fromUtf8(c.tr)) << c.code;
    // The same line reaches callers that only hold the caught error.
    EXPECT_EQ(apiFailureLine(turkish(), thrown(e)), QString::fromUtf8(c.tr)) << c.code;
  }
}

// Friend requests go through their own mapping, which can differ from refusalLine for the same
// code. FORBIDDEN yields the general "Something went wrong" line here but "You can't do that
// here." there, whereas PEER_BLOCKED reads the same in both.
TEST(RefusalLines, FriendRefusals) {
  struct Case {
    const char* code;
    // Matters for FRIENDS_LIMIT_REACHED, where "whose" decides which side's list is reported full:
    // "theirs" speaks of the other person's list, "mine" of the reader's own.
    QJsonObject details;
    const char* en;
    const char* tr;
  };
  const Case cases[] = {
      {"FRIEND_RATE_LIMITED",
       {},
       "You've sent a lot of friend requests today — try again tomorrow.",
       "Bugün çok fazla arkadaşlık isteği gönderdin — yarın tekrar dene."},
      {"FRIEND_OUTBOUND_FULL",
       {},
       "You have 50 pending requests. Cancel some to send more.",
       "Bekleyen 50 isteğin var. Daha fazla göndermek için bazılarını iptal et."},
      {"FRIENDS_LIMIT_REACHED", QJsonObject{{"whose", "theirs"}},
       "Their friends list is full, so this request can't be accepted right now.",
       "Karşı tarafın arkadaş listesi dolu, bu yüzden bu istek şu anda kabul edilemiyor."},
      {"FRIENDS_LIMIT_REACHED", QJsonObject{{"whose", "mine"}}, "Your friends list is full (1,000 friends max).",
       "Arkadaş listen dolu (en fazla 1.000 arkadaş)."},
      {"SELF_FRIEND", {}, "That's you.", "Bu sensin."},
      {"PERSON_ONLY", {}, "Bots can't be friends.", "Botlar arkadaş olamaz."},
      {"PEER_BLOCKED", {}, "You blocked this person.", "Bu kişiyi engelledin."},
      {"FORBIDDEN", {}, "Something went wrong. Try again.", "Bir şeyler ters gitti. Tekrar dene."},
  };
  for (const Case& c : cases) {
    const ApiException e(QStringLiteral("m"), 400, QString::fromUtf8(c.code), c.details);
    // friendRefusalFor returns an object rather than plain text; the comparison is on its line
    // member.
    EXPECT_EQ(friendRefusalFor(english(), e).line, QString::fromUtf8(c.en)) << c.code;
    EXPECT_EQ(friendRefusalFor(turkish(), e).line, QString::fromUtf8(c.tr)) << c.code;
  }
}

// Numbers in replies are outside input: one beyond the integer range is held at its end rather
// than cast (which is undefined and on x86 turns a huge count negative).
TEST(ReplyNumbers, IntegerPartHeldWithinRange) {
  // Both ends of the range are named because doubles such as 1e19 lie past 2^63 - 1, about
  // 9.22e18, and are expected to land exactly on the nearer end.
  constexpr qint64 kMax = std::numeric_limits<qint64>::max();
  constexpr qint64 kMin = std::numeric_limits<qint64>::min();
  // Fractions are cut toward zero, so -12.7 becomes -12 and not -13. The value 9007199254740993 is
  // 2^53 + 1, which a double cannot hold; it survives only if integers are read as integers, since
  // a detour through double would give 9007199254740992.
  const std::pair<QJsonValue, qint64> cases[] = {
      {QJsonValue(12.7), 12},    {QJsonValue(-12.7), -12},   {QJsonValue(qint64(9007199254740993)), 9007199254740993},
      {QJsonValue(kMax), kMax},  {QJsonValue(1e19), kMax},   {QJsonValue(1e300), kMax},
      {QJsonValue(-1e19), kMin}, {QJsonValue(-1e300), kMin},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(ravok::json::toInteger(value), expected) << value.toDouble();

  // Carries the same limit through a whole sentence, showing that the count quoted from details is
  // held in range before it is formatted.
  const ApiException full(QStringLiteral("m"), 400, QStringLiteral("GROUP_FULL"), QJsonObject{{"max", 1e300}});
  EXPECT_EQ(refusalLine(english(), full), "This group is full. A group holds up to 9223372036854775807 people.");
  // Shows where the limit applies: the wait is divided by 60 first and held in range afterwards.
  // 1e300 / 60 is still far too large, so the minutes end at the maximum. Holding the seconds
  // first would print a figure near 1.5e17 instead.
  EXPECT_EQ(passwordBlockedLine(english(), 1e300),
            "Too many wrong passwords. Try again in 9223372036854775807 minutes.");
}

// The body is parsed leniently and field by field: one unusable field does not discard the others,
// and a body that is no JSON object still produces an error with the fallback message.
TEST(ApiExceptionFromReply, ReadsTheErrorBodyInEveryShape) {
  struct Case {
    const char* name;
    // Empty means no reply arrived at all, which is different from a reply whose body could not be
    // read.
    std::optional<int> status;
    QByteArray body;
    QString message;
    // Empty whenever the body gives no usable code: absent, an empty text, or a value that is not
    // text.
    std::optional<QString> code;
    QJsonObject details;
  };
  // A numeric message is accepted as text, so 42 becomes "42", but a numeric code is dropped, as
  // codes are matched as words. Details that are a list become an empty object while the code
  // beside them is kept. Blanks before the opening brace do no harm.
  const Case cases[] = {
      {"object", 403, R"({"message":"no","code":"FORBIDDEN","details":{"a":1}})", "no", "FORBIDDEN",
       QJsonObject{{"a", 1}}},
      {"text with blanks", 403, "   \n {\"code\":\"FORBIDDEN\"}", "HTTP 403", "FORBIDDEN", {}},
      {"numeric message", 400, R"({"message":42})", "42", std::nullopt, {}},
      {"empty code", 502, R"({"code":"","message":"bad gateway"})", "bad gateway", std::nullopt, {}},
      {"code not a text", 400, R"({"code":7})", "HTTP 400", std::nullopt, {}},
      {"details not an object", 429, R"({"code":"GROUP_FULL","details":[1]})", "HTTP 429", "GROUP_FULL", {}},
      {"list body", 500, "[1,2]", "HTTP 500", std::nullopt, {}},
      {"invalid json", 500, "{oops", "HTTP 500", std::nullopt, {}},
      {"html", 502, "<html>bad gateway</html>", "HTTP 502", std::nullopt, {}},
      {"no reply", std::nullopt, "", "Connection refused", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    // The third argument is the message used when the body offers none. It is built from the
    // status when there is one, so the 403 row without a message expects "HTTP 403", while the row
    // without a status expects the connection text.
    const ApiException e = ApiException::fromReply(
        c.status, c.body, c.status ? QStringLiteral("HTTP %1").arg(*c.status) : QStringLiteral("Connection refused"));
    EXPECT_EQ(e.message(), c.message) << c.name;
    // Compares optionals, so the row without a reply also proves that no status such as 0 is made
    // up for it.
    EXPECT_EQ(e.statusCode(), c.status) << c.name;
    EXPECT_EQ(e.code(), c.code) << c.name;
    EXPECT_EQ(e.details(), c.details) << c.name;
  }
  // With neither a readable body nor a fallback text, a fixed message takes over, so the error
  // does not end up with an empty one.
  EXPECT_EQ(ApiException::fromReply(500, "x", QString()).message(), "Request failed");
}

// Separates four outcomes: a coded refusal gets its own line, a reply with a status but no usable
// code means the backend did not answer, an error without a status means it was not reached, and
// other exception types get the general line.
TEST(FailureLines, CodedUncodedUnreachableAndForeignErrors) {
  const auto uncodedReply = thrown(ApiException::fromReply(502, "", "HTTP 502"));
  // An empty code has to count as no code; otherwise this reply would be looked up as a refusal
  // and end in the general line.
  const auto emptyCode = thrown(ApiException::fromReply(502, R"({"code":""})", "HTTP 502"));
  // Built from a message alone, so it has neither status nor code. The absent status is what sets
  // it apart from the two 502 errors above.
  const auto noReply = thrown(ApiException(QStringLiteral("timed out")));
  // A type unrelated to ApiException, to show that the helpers accept whatever a caller happened
  // to catch.
  const auto foreign = std::make_exception_ptr(std::runtime_error("boom"));

  EXPECT_EQ(apiFailureLine(english(), uncodedReply), "Ravok isn't answering right now. Try again in a moment.");
  EXPECT_EQ(apiFailureLine(turkish(), emptyCode), "Ravok şu anda yanıt vermiyor. Biraz sonra tekrar dene.");
  EXPECT_TRUE(answeredInTheBackendsPlace(emptyCode));
  // The pointer does hold an ApiException, yet the lookup comes back empty because the reply
  // carried no usable code. Callers therefore can't use this result to tell whether a request
  // failed.
  EXPECT_FALSE(apiExceptionOf(emptyCode));
  EXPECT_EQ(apiFailureLine(english(), noReply), "Couldn't reach the server. Check your connection.");
  EXPECT_EQ(apiFailureLine(turkish(), noReply), "Sunucuya ulaşılamadı. Bağlantını kontrol et.");
  // No reply at all is not the same as a reply from something other than the backend, so the two
  // must not share a line.
  EXPECT_FALSE(answeredInTheBackendsPlace(noReply));
  // requestFailureLine leaves foreign errors to its caller by returning nullopt; apiFailureLine,
  // checked next, fills that gap with the general text.
  EXPECT_EQ(requestFailureLine(english(), foreign), std::nullopt);
  EXPECT_EQ(apiFailureLine(english(), foreign), "Something went wrong. Try again.");
  EXPECT_EQ(apiFailureLine(turkish(), foreign), "Bir şeyler ters gitti. Tekrar dene.");

  // A refusal word from a socket frame reads like a REST refusal.
  EXPECT_EQ(refusalLine(english(), ApiException::fromCode("FORBIDDEN")), "You can't do that here.");
}

// Generic means both status 404 and the exact code NOT_FOUND. Either one alone is not enough, as
// the 404 with SERVER_NOT_FOUND and the 400 with NOT_FOUND show.
TEST(FailureLines, GenericNotFound) {
  EXPECT_TRUE(isGenericNotFound(ApiException("m", 404, QStringLiteral("NOT_FOUND"))));
  const ApiException serverGone("m", 404, QStringLiteral("SERVER_NOT_FOUND"));
  EXPECT_FALSE(isGenericNotFound(serverGone));
  // The specific code keeps its own sentence, which would be lost if any 404 were treated as
  // generic.
  EXPECT_EQ(refusalLine(english(), serverGone), "This server is gone, or you're no longer in it.");
  EXPECT_FALSE(isGenericNotFound(ApiException("m", 400, QStringLiteral("NOT_FOUND"))));
}

// Both readers take loosely typed details and fall back to defaults for unusable values, so a
// malformed notice still yields an object.
TEST(SessionSignals, UpdateAndSuspensionDetails) {
  // A version sent as the number 2 is turned into the text "2", and the link is kept as it came.
  EXPECT_EQ(AppUpdate::fromDetails({{"minimum_app_version", 2}, {"update_url", "https://x/u"}}),
            (AppUpdate{"2", QStringLiteral("https://x/u")}));
  // An empty link is treated like no link, and so is the number 5 in the next check, where the
  // absent version becomes an empty text.
  EXPECT_EQ(AppUpdate::fromDetails({{"minimum_app_version", "1.2.0"}, {"update_url", ""}}), (AppUpdate{"1.2.0", {}}));
  EXPECT_EQ(AppUpdate::fromDetails({{"update_url", 5}}), (AppUpdate{"", {}}));
  EXPECT_EQ((AppUpdate{"1.2", QStringLiteral("u")}).toString(), "AppUpdate(1.2, u)");

  const auto s = AccountSuspension::fromDetails({{"reason", "spam"}, {"suspended_at", "2024-05-01T10:00:00Z"}});
  EXPECT_EQ(s.reason, "spam");
  // ASSERT rather than EXPECT, because the next line dereferences the value; a failure here leaves
  // the test before that happens.
  ASSERT_TRUE(s.suspendedAt);
  // Comparing milliseconds since the epoch checks the instant itself, so the result does not
  // depend on the time zone of the machine. The trailing Z marks the input as UTC.
  EXPECT_EQ(s.suspendedAt->toMSecsSinceEpoch(), 1714557600000);
  // Unlike the version number above, a numeric reason is not turned into text: 3 gives an empty
  // reason. A time that can't be parsed leaves suspendedAt unset instead of failing the whole
  // read.
  const auto bare = AccountSuspension::fromDetails({{"reason", 3}, {"suspended_at", "yesterday"}});
  EXPECT_EQ(bare.reason, "");
  EXPECT_FALSE(bare.suspendedAt);
}

}  // namespace
