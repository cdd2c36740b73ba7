#include "core/network/api_exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

#include "core/base/json_read.h"

namespace ravok::network {
namespace {

// The error body as an object: an object unchanged; a text holding one (blanks around it allowed).
std::optional<QJsonObject> bodyObject(const QByteArray& body) {
  const QByteArray trimmed = body.trimmed();
  if (!trimmed.startsWith('{')) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

QString textForm(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isDouble()) {
    const double d = v.toDouble();
    if (std::trunc(d) == d && std::fabs(d) < 9.0e15) return QString::number(static_cast<qint64>(d));
    return QString::number(d, 'g', 17);
  }
  if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
  if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
  return {};
}

struct Pair {
  const char* en;
  const char* tr;
};

QString pick(LineLanguage lang, const Pair& p) {
  return QString::fromUtf8(lang == LineLanguage::Turkish ? p.tr : p.en);
}

constexpr Pair kSomethingWrong{"Something went wrong. Try again.", "Bir şeyler ters gitti. Tekrar dene."};
constexpr Pair kNotAnswering{"Ravok isn't answering right now. Try again in a moment.",
                             "Ravok şu anda yanıt vermiyor. Biraz sonra tekrar dene."};
constexpr Pair kUnreachable{"Couldn't reach the server. Check your connection.",
                            "Sunucuya ulaşılamadı. Bağlantını kontrol et."};

struct Refusal {
  const char* code;
  Pair line;
};

// In the order the codes are compared.
constexpr Refusal kRefusals[] = {
    {"FORBIDDEN", {"You can't do that here.", "Burada bunu yapamazsın."}},
    {"LADDER_REFUSED", {"You can't do that — you rank below them.", "Bunu yapamazsın — rolün onunkinin altında."}},
    {"CANNOT_CONNECT", {"They can't join that channel.", "Bu kişi o kanala katılamaz."}},
    {"NOT_IN_VOICE", {"They're not in a voice channel here.", "Bu kişi bu sunucuda bir ses kanalında değil."}},
    {"SECRET_CHANNEL_FULL",
     {"This Secret channel is full (50 readers max).", "Bu Gizli kanal dolu (en fazla 50 okuyucu)."}},
    {"CHANNEL_KIND", {"That can't be done in this kind of channel.", "Bu tür bir kanalda bu yapılamaz."}},
    {"INVITE_BLOCKED", {nullptr, nullptr}},
    {"PASSWORD_BLOCKED", {nullptr, nullptr}},
    {"ATTACHMENT_UNAVAILABLE", {"This file is no longer available.", "Bu dosya artık mevcut değil."}},
    {"ATTACHMENT_UNREADABLE", {"That image could not be read.", "Bu görsel okunamadı."}},
    {"NAME_INVALID", {"Names must be 1 to 100 characters.", "Adlar 1 ile 100 karakter arasında olmalı."}},
    {"CHANNEL_ORDER_STALE",
     {"The channels changed while you were reordering them. Try again.",
      "Sen sıralarken kanallar değişti. Tekrar dene."}},
    {"ROLE_ORDER_STALE",
     {"The roles changed while you were reordering them. Try again.", "Sen sıralarken roller değişti. Tekrar dene."}},
    {"TRANSFER_REQUIRES_MEMBER",
     {"Ownership can only go to someone who is still a member.",
      "Sahiplik yalnızca hâlâ üye olan birine devredilebilir."}},
    {"ROLE_NAME_INVALID",
     {"Role names must be 1 to 32 characters, and can't be “everyone”.",
      "Rol adları 1 ile 32 karakter arasında olmalı ve “everyone” olamaz."}},
    {"EVERYONE_ROLE_FIXED",
     {"The everyone role takes permissions and nothing else.", "everyone rolünde yalnızca izinler değiştirilebilir."}},
    {"EVERYONE_ROLE_NOT_ASSIGNABLE",
     {"Every member holds the everyone role; it can't be given or taken.",
      "Her üye everyone rolüne sahiptir; bu rol verilemez ya da alınamaz."}},
    {"OVERRIDE_MASK_CONFLICT",
     {"A permission can't be both allowed and denied.", "Bir izin aynı anda hem verilmiş hem engellenmiş olamaz."}},
    {"SECRET_CHANNEL_NO_OVERRIDES",
     {"A Secret channel has no exceptions — edit its readers instead.",
      "Gizli kanalda istisna olmaz — onun yerine okuyucularını düzenle."}},
    {"ROLE_CAP_REACHED",
     {"This server already has 50 roles. Delete one to add another.",
      "Bu sunucuda zaten 50 rol var. Yenisini eklemek için birini sil."}},
    {"OWNER_CANNOT_LEAVE",
     {"The owner can't leave — transfer ownership or delete the server.",
      "Sahip sunucudan ayrılamaz — sahipliği devret ya da sunucuyu sil."}},
    {"GRANT_REFUSED", {"You can't grant a permission you don't hold.", "Kendinde olmayan bir izni veremezsin."}},
    {"SECRET_CHANNEL_OUTSIDE",
     {"Only a reader of this Secret channel can change who reads it.",
      "Bu Gizli kanalı kimlerin okuyacağını yalnızca kanalın okuyucuları değiştirebilir."}},
    {"SECRET_CHANNEL_SELF_ADD_ONLY",
     {"An administrator outside a Secret channel can add only themselves.",
      "Gizli kanalın dışındaki bir yönetici yalnızca kendini ekleyebilir."}},
    {"SECRET_CHANNEL_OWNER_STAYS",
     {"The owner always reads this channel — transfer the server or delete the channel.",
      "Sahip bu kanalı her zaman okur — sunucuyu devret ya da kanalı sil."}},
    {"MEMBER_NOT_FOUND", {"They're no longer a member of this server.", "Bu kişi artık bu sunucunun üyesi değil."}},
    {"BAN_NOT_FOUND", {"That ban has already been lifted.", "Bu yasak zaten kaldırılmış."}},
    {"ROLE_NOT_FOUND", {"That role no longer exists.", "Bu rol artık yok."}},
    {"SERVER_NOT_FOUND",
     {"This server is gone, or you're no longer in it.", "Bu sunucu artık yok ya da artık sunucuda değilsin."}},
    {"CHANNEL_NOT_FOUND",
     {"This channel is gone, or you can no longer see it.", "Bu kanal artık yok ya da artık onu göremiyorsun."}},
    {"INVITE_INVALID",
     {"That invite isn't valid. Ask for a fresh code.", "Bu davet geçerli değil. Yeni bir kod iste."}},
    {"PARTICIPANT_NOT_FOUND", {"That account no longer exists.", "Bu hesap artık yok."}},
    {"GROUP_FULL", {nullptr, nullptr}},
    {"GROUP_CREATES_LIMITED",
     {"You've made a lot of groups today — try again tomorrow.",
      "Bugün çok fazla grup oluşturdun — yarın tekrar dene."}},
    {"REPORTS_LIMITED",
     {"You've sent a lot of reports today. Try again later.",
      "Bugün çok sayıda şikâyet gönderdin. Daha sonra tekrar dene."}},
    {"REPORT_SELF", {"You can't report yourself.", "Kendini şikâyet edemezsin."}},
    {"FEEDBACK_LIMITED",
     {"You've reached today's limit for feedback. Try again tomorrow.",
      "Bugünkü geri bildirim sınırına ulaştın. Yarın tekrar dene."}},
    {"GROUP_ADDS_LIMITED",
     {"You've added a lot of people to groups today — try again tomorrow.",
      "Bugün gruplara çok fazla kişi ekledin — yarın tekrar dene."}},
    {"GROUP_INVITES_LIMITED",
     {"You've made a lot of invite links today — try again tomorrow.",
      "Bugün çok fazla davet bağlantısı oluşturdun — yarın tekrar dene."}},
    {"SERVER_CAP_REACHED", {nullptr, nullptr}},
    {"CHANNEL_CAP_REACHED", {nullptr, nullptr}},
    {"SERVER_CREATES_LIMITED",
     {"You've made a lot of servers today — try again tomorrow.",
      "Bugün çok fazla sunucu oluşturdun — yarın tekrar dene."}},
    {"CHANNEL_CREATES_LIMITED",
     {"You've made a lot of channels today — try again tomorrow.",
      "Bugün çok fazla kanal oluşturdun — yarın tekrar dene."}},
    {"SERVER_EDITS_LIMITED",
     {"You're changing this server too quickly — wait a minute and try again.",
      "Bu sunucuyu çok hızlı değiştiriyorsun — bir dakika bekleyip tekrar dene."}},
    {"SERVER_ROSTER_LIMITED",
     {"The member list has been loaded a lot just now — wait a minute and try again.",
      "Üye listesi az önce çok kez yüklendi — bir dakika bekleyip tekrar dene."}},
    {"OWNS_SERVERS",
     {"You still own a server. Hand it over or delete it first.",
      "Hâlâ bir sunucunun sahibisin. Önce onu devret ya da sil."}},
    {"ACCOUNT_DELETED", {"This account was deleted.", "Bu hesap silindi."}},
    {"PEER_BLOCKED", {"You blocked this person.", "Bu kişiyi engelledin."}},
    {"BLOCK_SELF", {"You can't block yourself.", "Kendini engelleyemezsin."}},
};

// The integer part of details[key] when it is a number.
std::optional<qint64> detailInteger(const QJsonObject& details, const char* key) {
  const QJsonValue v = details.value(QLatin1String(key));
  if (!v.isDouble()) return std::nullopt;
  return json::toInteger(v);
}

QString countLine(LineLanguage lang, const ApiException& error, qint64 fallback, const char* enBefore,
                  const char* enAfter, const char* trBefore, const char* trAfter) {
  const qint64 n = detailInteger(error.details(), "max").value_or(fallback);
  if (lang == LineLanguage::Turkish)
    return QString::fromUtf8(trBefore) + QString::number(n) + QString::fromUtf8(trAfter);
  return QString::fromUtf8(enBefore) + QString::number(n) + QString::fromUtf8(enAfter);
}

struct WaitLines {
  Pair fewMinutes;
  Pair secondsBefore;  // + seconds
  Pair secondsAfter;
  Pair oneMinute;
  Pair minutesBefore;  // + minutes
  Pair minutesAfter;
};

constexpr WaitLines kPasswordWait{
    {"Too many wrong passwords. Try again in a few minutes.",
     "Çok fazla yanlış parola girildi. Birkaç dakika sonra tekrar dene."},
    {"Too many wrong passwords. Try again in ", "Çok fazla yanlış parola girildi. "},
    {" seconds.", " saniye sonra tekrar dene."},
    {"Too many wrong passwords. Try again in 1 minute.",
     "Çok fazla yanlış parola girildi. 1 dakika sonra tekrar dene."},
    {"Too many wrong passwords. Try again in ", "Çok fazla yanlış parola girildi. "},
    {" minutes.", " dakika sonra tekrar dene."},
};

constexpr WaitLines kInviteWait{
    {"Too many invite attempts. Try again in a few minutes.",
     "Çok fazla davet denemesi yapıldı. Birkaç dakika sonra tekrar dene."},
    {"Too many invite attempts. Try again in ", "Çok fazla davet denemesi yapıldı. "},
    {" seconds.", " saniye sonra tekrar dene."},
    {"Too many invite attempts. Try again in 1 minute.",
     "Çok fazla davet denemesi yapıldı. 1 dakika sonra tekrar dene."},
    {"Too many invite attempts. Try again in ", "Çok fazla davet denemesi yapıldı. "},
    {" minutes.", " dakika sonra tekrar dene."},
};

QString waitLine(LineLanguage lang, const WaitLines& lines, std::optional<double> retryAfterSeconds) {
  if (!retryAfterSeconds || !std::isfinite(*retryAfterSeconds)) return pick(lang, lines.fewMinutes);
  const double whole = std::trunc(*retryAfterSeconds);
  if (whole <= 0) return pick(lang, lines.fewMinutes);
  if (whole < 60) {
    return pick(lang, lines.secondsBefore) + QString::number(static_cast<qint64>(whole)) +
           pick(lang, lines.secondsAfter);
  }
  const qint64 minutes = json::truncated(std::ceil(whole / 60.0));
  // English and Turkish both put exactly 1 in the singular category.
  if (minutes == 1) return pick(lang, lines.oneMinute);
  return pick(lang, lines.minutesBefore) + QString::number(minutes) + pick(lang, lines.minutesAfter);
}

std::optional<double> retryAfter(const ApiException& error) {
  const QJsonValue v = error.details().value(QStringLiteral("retry_after_seconds"));
  if (!v.isDouble()) return std::nullopt;
  return v.toDouble();
}

std::optional<ApiException> failureOf(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e;
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace

ApiException::ApiException(QString message, std::optional<int> statusCode, std::optional<QString> code,
                           QJsonObject details)
    : message_(std::move(message)),
      statusCode_(statusCode),
      code_(std::move(code)),
      details_(std::move(details)),
      what_(message_.toUtf8()) {}

ApiException ApiException::fromReply(std::optional<int> statusCode, const QByteArray& body,
                                     const QString& clientMessage) {
  const QString fallback = clientMessage.isEmpty() ? QStringLiteral("Request failed") : clientMessage;
  const std::optional<QJsonObject> object = bodyObject(body);
  if (!object) return ApiException(fallback, statusCode);
  const QJsonValue message = object->value(QStringLiteral("message"));
  QString text = (message.isUndefined() || message.isNull()) ? QString() : textForm(message);
  if (message.isUndefined() || message.isNull()) text = fallback;
  std::optional<QString> code;
  const QJsonValue c = object->value(QStringLiteral("code"));
  if (c.isString() && !c.toString().isEmpty()) code = c.toString();
  const QJsonValue d = object->value(QStringLiteral("details"));
  return ApiException(text, statusCode, code, d.isObject() ? d.toObject() : QJsonObject());
}

ApiException ApiException::fromCode(const QString& code) { return ApiException(QString(), std::nullopt, code); }

LineLanguage lineLanguageFor(const QString& localeName) {
  const QString language = localeName.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
  return language == QLatin1String("tr") ? LineLanguage::Turkish : LineLanguage::English;
}

std::optional<ApiException> apiExceptionOf(const std::exception_ptr& error) {
  auto failure = failureOf(error);
  if (failure && failure->code()) return failure;
  return std::nullopt;
}

bool answeredInTheBackendsPlace(const std::exception_ptr& error) {
  auto failure = failureOf(error);
  return failure && !failure->code() && failure->statusCode();
}

QString somethingWentWrongLine(LineLanguage lang) { return pick(lang, kSomethingWrong); }

std::optional<QString> requestFailureLine(LineLanguage lang, const std::exception_ptr& error) {
  if (auto coded = apiExceptionOf(error)) return refusalLine(lang, *coded);
  if (answeredInTheBackendsPlace(error)) return pick(lang, kNotAnswering);
  if (failureOf(error)) return pick(lang, kUnreachable);
  return std::nullopt;
}

QString apiFailureLine(LineLanguage lang, const std::exception_ptr& error) {
  return requestFailureLine(lang, error).value_or(somethingWentWrongLine(lang));
}

QString refusalLine(LineLanguage lang, const ApiException& error) {
  if (!error.code()) return somethingWentWrongLine(lang);
  const QString& code = *error.code();
  for (const Refusal& r : kRefusals) {
    if (code != QLatin1String(r.code)) continue;
    if (r.line.en) return pick(lang, r.line);
    if (code == QLatin1String("INVITE_BLOCKED")) return inviteBlockedLine(lang, error);
    if (code == QLatin1String("PASSWORD_BLOCKED")) return passwordBlockedLine(lang, retryAfter(error));
    if (code == QLatin1String("GROUP_FULL")) {
      return countLine(lang, error, 256, "This group is full. A group holds up to ", " people.",
                       "Bu grup dolu. Bir grupta en fazla ", " kişi olabilir.");
    }
    if (code == QLatin1String("SERVER_CAP_REACHED")) {
      return countLine(lang, error, 50, "You own ", " servers, the most you can. Delete one to make another.", "Zaten ",
                       " sunucunun sahibisin, en fazlası bu. Yenisini oluşturmak için birini sil.");
    }
    if (code == QLatin1String("CHANNEL_CAP_REACHED")) {
      return countLine(lang, error, 200, "This server already has ", " channels. Delete one to add another.",
                       "Bu sunucuda zaten ", " kanal var. Yenisini eklemek için birini sil.");
    }
  }
  return somethingWentWrongLine(lang);
}

QString passwordBlockedLine(LineLanguage lang, std::optional<double> retryAfterSeconds) {
  return waitLine(lang, kPasswordWait, retryAfterSeconds);
}

QString inviteBlockedLine(LineLanguage lang, const ApiException& error) {
  return waitLine(lang, kInviteWait, retryAfter(error));
}

FriendRefusal friendRefusalFor(LineLanguage lang, const ApiException& error) {
  const QString code = error.code().value_or(QString());
  auto line = [&](const Pair& p) { return FriendRefusal{pick(lang, p)}; };
  if (code == QLatin1String("FRIEND_RATE_LIMITED")) {
    return line({"You've sent a lot of friend requests today — try again tomorrow.",
                 "Bugün çok fazla arkadaşlık isteği gönderdin — yarın tekrar dene."});
  }
  if (code == QLatin1String("FRIEND_OUTBOUND_FULL")) {
    return line({"You have 50 pending requests. Cancel some to send more.",
                 "Bekleyen 50 isteğin var. Daha fazla göndermek için bazılarını iptal et."});
  }
  if (code == QLatin1String("FRIENDS_LIMIT_REACHED")) {
    if (error.details().value(QStringLiteral("whose")).toString() == QLatin1String("theirs")) {
      return line({"Their friends list is full, so this request can't be accepted right now.",
                   "Karşı tarafın arkadaş listesi dolu, bu yüzden bu istek şu anda kabul edilemiyor."});
    }
    return line({"Your friends list is full (1,000 friends max).", "Arkadaş listen dolu (en fazla 1.000 arkadaş)."});
  }
  if (code == QLatin1String("SELF_FRIEND")) return line({"That's you.", "Bu sensin."});
  if (code == QLatin1String("PERSON_ONLY")) return line({"Bots can't be friends.", "Botlar arkadaş olamaz."});
  if (code == QLatin1String("PEER_BLOCKED")) return line({"You blocked this person.", "Bu kişiyi engelledin."});
  return line(kSomethingWrong);
}

bool isGenericNotFound(const ApiException& error) {
  return error.statusCode() == 404 && error.code() == QStringLiteral("NOT_FOUND");
}

}  // namespace ravok::network
