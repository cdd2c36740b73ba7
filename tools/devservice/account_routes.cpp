// Accounts, sessions, users and devices of the loopback service.

#include <sodium.h>
#include <QRegularExpression>
#include <QUuid>
#include <cmath>
#include <limits>

#include "service_core.h"

namespace ravok::devservice {
namespace {

// Used for sign-up and reset codes alike; clients see it as expires_in_seconds, 900.
constexpr qint64 kCodeLifetimeMs = 15 * 60 * 1000;
constexpr qint64 kResendAfterMs = 60 * 1000;
// Written to attempts_left with each new code. Wrong tries bring it to 4, 3, 2 and 1, and the
// fifth destroys the code.
constexpr int kCodeAttempts = 5;
constexpr int kPasswordAttempts = 5;
constexpr qint64 kPasswordBlockMs = 5 * 60 * 1000;
// Applied when a code is destroyed. The end time is kept in signupBlockedUntil_ or
// resetBlockedUntil_, not in a database table.
constexpr qint64 kWrongCodeBlockMs = 24LL * 60 * 60 * 1000;

// Rounds up, so a client that waits the stated time does not come back early: 1 ms left gives 1,
// 1500 ms gives 2, and a time already past gives 0.
int secondsUntil(qint64 whenMs, qint64 nowMs) {
  return static_cast<int>(std::ceil(static_cast<double>(std::max<qint64>(0, whenMs - nowMs)) / 1000.0));
}

// Builds the error without throwing it; callers write `throw error(...)`. Both texts are read as
// Latin-1, so keep them to plain ASCII.
ApiError error(int status, const char* code, const char* message, QJsonObject details = {}) {
  return ApiError{status, QString::fromLatin1(code), QString::fromLatin1(message), std::move(details)};
}

QString normalEmail(const QJsonObject& body) {
  const QString email = body::requiredString(body, QStringLiteral("email")).trimmed().toLower();
  static const QRegularExpression form(QStringLiteral("^[^@\\s]+@[^@\\s]+$"));
  if (email.size() > 254 || !form.match(email).hasMatch()) {
    throw body::invalid(QStringLiteral("email"), QStringLiteral("Enter a valid email address."));
  }
  return email;
}

// For passwords being set; login and the current password skip these limits and are just compared.
// Nothing is trimmed, so spaces count. size() counts UTF-16 units, so a character outside the
// basic plane counts as two.
QString checkedPassword(const QJsonObject& body, const QString& key) {
  const QString password = body::requiredString(body, key);
  if (password.size() < 8) throw body::invalid(key, QStringLiteral("At least 8 characters."));
  if (password.size() > 1024) throw body::invalid(key, QStringLiteral("At most 1024 characters."));
  return password;
}

// Counts one more wrong password (`sql` sets the counter and the end of the block); the fifth in a
// row blocks further tries for a while.
void countWrongPassword(SqliteDb& db, const char* sql, const QString& userId, qint64 failedBefore, qint64 now) {
  // With 4 failures before, this makes 5: the block is set to now plus five minutes and the
  // counter goes back to 0, giving five new tries afterwards. The statement passed in must take
  // counter, block end and user id in that order.
  const qint64 failed = failedBefore + 1;
  auto update = db.prepare(sql);
  if (failed >= kPasswordAttempts) {
    update.bind(1, 0).bind(2, now + kPasswordBlockMs);
  } else {
    // Writing 0 cuts no block short, because both callers refuse a blocked account before they get
    // here.
    update.bind(1, failed).bind(2, 0);
  }
  update.bind(3, userId).run();
}

// A 6-digit code.
QString newCode() { return QStringLiteral("%1").arg(randombytes_uniform(1000000), 6, 10, QLatin1Char('0')); }

}  // namespace

// The string libsodium writes holds the salt and the cost settings as well as the hash, so it is
// all passwordMatches needs. The salt is random: hashing the same password twice gives different
// strings, which cannot be compared directly.
QString ServiceCore::hashPassword(const QString& password) const {
  const QByteArray utf8 = password.toUtf8();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()), options_.pwhashOpsLimit,
                        options_.pwhashMemLimit) != 0) {
    // Not an ApiError: this is a failure of the service, not something the request got wrong.
    throw std::runtime_error("password hashing ran out of memory");
  }
  return QString::fromLatin1(out);
}

// The cost settings come from the stored string, so hashes made under other limits still verify
// after the options change. libsodium returns 0 for a match.
bool ServiceCore::passwordMatches(const QString& hash, const QString& password) {
  const QByteArray stored = hash.toLatin1();
  const QByteArray utf8 = password.toUtf8();
  return crypto_pwhash_str_verify(stored.constData(), utf8.constData(), static_cast<unsigned long long>(utf8.size())) ==
         0;
}

QString ServiceCore::mailCode(const QString& email) {
  // Thrown before a code is made. Callers mail first and write their row afterwards, so a failed
  // mail leaves the earlier code and cooldown as they were.
  if (mailFails_) throw error(503, "MAIL_SEND_FAILED", "the code could not be mailed");
  const QString code = newCode();
  // One entry per address, shared by sign-up and reset codes; a newer code replaces the older one.
  mailbox_.insert(email, code);
  // The loopback service has no mail server; the developer running it reads the code here.
  if (options_.printMail) qInfo("devservice: mail to %s: your Ravok code is %s", qPrintable(email), qPrintable(code));
  return code;
}

// Just the digests are stored, so the plain tokens exist nowhere but in this reply and a lost one
// has to be replaced. It opens no transaction itself: admit and refresh call it inside theirs, so
// that a device does not end up with half a pair.
QJsonObject ServiceCore::issueTokens(qint64 deviceId) {
  const QString access = randomToken();
  const QString refresh = randomToken();
  const qint64 now = clock_.nowMs();
  auto insert = db_->prepare("INSERT INTO tokens (hash, kind, device_id, expires_at) VALUES (?, ?, ?, ?)");
  insert.bind(1, digest(access)).bind(2, "access").bind(3, deviceId).bind(4, now + options_.accessTokenTtlMs).run();
  auto insertRefresh = db_->prepare("INSERT INTO tokens (hash, kind, device_id, expires_at) VALUES (?, ?, ?, ?)");
  insertRefresh.bind(1, digest(refresh))
      .bind(2, "refresh")
      .bind(3, deviceId)
      .bind(4, now + options_.refreshTokenTtlMs)
      .run();
  return QJsonObject{{"access_token", access}, {"refresh_token", refresh}};
}

// Shared last step of verify and login. Device row, keys and tokens go into one transaction, so a
// failure at any of them leaves no device without keys or tokens.
QJsonObject ServiceCore::admit(const QString& userId, const QString& platform, const DeviceKeys& keys) {
  QJsonObject admitted = db_->transaction([&] {
    auto insert = db_->prepare("INSERT INTO devices (user_id, platform, created_at) VALUES (?, ?, ?)");
    insert.bind(1, userId).bind(2, platform).bind(3, clock_.nowMs()).run();
    // Must run before any other insert on this connection, or it would return that row's id
    // instead of the device's.
    auto last = db_->prepare("SELECT last_insert_rowid()");
    last.next();
    const qint64 deviceId = last.integer(0);
    storeDeviceKeys(deviceId, keys);
    QJsonObject reply = issueTokens(deviceId);
    reply.insert("user_id", userId);
    reply.insert("device_id", deviceId);
    reply.insert("username", usernameOf(userId));
    return reply;
  });
  // Called after the transaction, so a listener that looks up the account's devices finds the new
  // one.
  if (onDevicesChanged) onDevicesChanged(userId);
  return admitted;
}

// Creates no account yet: it stores a pending sign-up and mails a code, and verify turns that into
// a user. The checks run before the mail goes out, so a refused request sends nothing and leaves
// an earlier sign-up untouched.
ApiReply ServiceCore::registerAccount(const Request& r) {
  const QString email = normalEmail(r.body);
  const QString username = body::requiredString(r.body, QStringLiteral("username"));
  // Capitals are refused, not folded, so stored usernames are lower case; getUserByUsername relies
  // on that.
  static const QRegularExpression charset(QStringLiteral("^[a-z0-9_]{3,20}$"));
  if (!charset.match(username).hasMatch()) {
    throw body::invalid(QStringLiteral("username"), QStringLiteral("3–20 characters: a–z, 0–9 and _."));
  }
  const QString password = checkedPassword(r.body, QStringLiteral("password"));
  const qint64 now = clock_.nowMs();

  auto byEmail = db_->prepare("SELECT 1 FROM users WHERE email = ?");
  if (byEmail.bind(1, email).next()) throw error(409, "EMAIL_REGISTERED", "that address already has an account");
  // value() gives 0 for an address with no entry, which reads as not blocked.
  if (const qint64 until = signupBlockedUntil_.value(email); until > now) {
    throw error(429, "SIGNUP_BLOCKED", "too many wrong codes for this address",
                QJsonObject{{"retry_after_seconds", secondsUntil(until, now)}});
  }
  auto byName = db_->prepare("SELECT 1 FROM users WHERE username = ?");
  if (byName.bind(1, username).next()) throw error(409, "USERNAME_TAKEN", "that username is taken");
  // A pending sign-up holds its username until the code expires. Expired ones no longer count, and
  // the caller's own address is left out so that the same person can register again under the same
  // name.
  auto pending = db_->prepare("SELECT expires_at FROM signups WHERE username = ? AND email <> ? AND expires_at > ?");
  if (pending.bind(1, username).bind(2, email).bind(3, now).next()) {
    throw error(409, "USERNAME_PENDING", "someone is signing up with that username",
                QJsonObject{{"retry_after_seconds", secondsUntil(pending.integer(0), now)}});
  }
  // Registering again 10 seconds after the last code is refused with retry_after_seconds 50.
  auto own = db_->prepare("SELECT resend_at FROM signups WHERE email = ?");
  if (own.bind(1, email).next() && own.integer(0) > now) {
    throw error(429, "REGISTER_COOLDOWN", "a code was sent just now",
                QJsonObject{{"retry_after_seconds", secondsUntil(own.integer(0), now)}});
  }

  // Mailed before the row is written: if mailing fails no cooldown starts, and the client can try
  // again at once.
  const QString code = mailCode(email);
  // Registering again replaces the earlier sign-up for this address as a whole: username,
  // password, code, expiry and a full set of attempts. The older code stops working.
  auto insert = db_->prepare(
      "INSERT OR REPLACE INTO signups (email, username, password_hash, code_hash, expires_at, resend_at, "
      "attempts_left) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)");
  // The password is hashed already at this point, so verify can copy the hash without asking for
  // the password again.
  insert.bind(1, email).bind(2, username).bind(3, hashPassword(password)).bind(4, digest(code));
  insert.bind(5, now + kCodeLifetimeMs).bind(6, now + kResendAfterMs).bind(7, kCodeAttempts).run();
  return ApiReply{200, QJsonObject{{"expires_in_seconds", kCodeLifetimeMs / 1000},
                                   {"resend_after_seconds", kResendAfterMs / 1000}}};
}

ApiReply ServiceCore::verify(const Request& r) {
  const QString email = normalEmail(r.body);
  const QString code = body::requiredString(r.body, QStringLiteral("code")).trimmed();
  const QString platform = body::requiredString(r.body, QStringLiteral("platform"));
  // Read before the code is checked, so a body refused here does not use up an attempt.
  const DeviceKeys keys = deviceKeysOf(r.body);
  const qint64 now = clock_.nowMs();

  auto signup =
      db_->prepare("SELECT username, password_hash, code_hash, expires_at, attempts_left FROM signups WHERE email = ?");
  if (!signup.bind(1, email).next()) throw error(404, "SIGNUP_NOT_FOUND", "no sign-up for this address");
  const QString username = signup.text(0);
  const QString passwordHash = signup.text(1);
  // A code is dead from the exact millisecond of its expiry. The row stays, and a new registration
  // for the address replaces it.
  if (signup.integer(3) <= now) throw error(410, "VERIFY_CODE_EXPIRED", "the code has expired");
  if (digest(code) != signup.text(2)) {
    // Counts this try. The first wrong code finds 5 and reports 4 remaining; the fifth finds 1,
    // gets 0 and cancels the sign-up.
    const qint64 left = signup.integer(4) - 1;
    if (left <= 0) {
      db_->prepare("DELETE FROM signups WHERE email = ?").bind(1, email).run();
      mailbox_.remove(email);
      // registerAccount checks this, so the address gets no new code for 24 hours. Without it,
      // registering again would hand out five more guesses each time.
      signupBlockedUntil_.insert(email, now + kWrongCodeBlockMs);
      throw error(410, "VERIFY_CODE_DESTROYED", "too many wrong codes; the sign-up was cancelled");
    }
    db_->prepare("UPDATE signups SET attempts_left = ? WHERE email = ?").bind(1, left).bind(2, email).run();
    throw error(400, "VERIFY_CODE_WRONG", "wrong code", QJsonObject{{"attempts_remaining", left}});
  }

  const QString userId = db_->transaction([&] {
    // Checked again beside the insert, since registration made its check up to 15 minutes earlier
    // and the name may have gone since.
    auto byName = db_->prepare("SELECT 1 FROM users WHERE username = ? OR email = ?");
    if (byName.bind(1, username).bind(2, email).next()) throw error(409, "USERNAME_TAKEN", "that username is taken");
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto insert =
        db_->prepare("INSERT INTO users (id, email, username, password_hash, created_at) VALUES (?, ?, ?, ?, ?)");
    insert.bind(1, id).bind(2, email).bind(3, username).bind(4, passwordHash).bind(5, now).run();
    // Removed together with the creation of the user, so the same code cannot be used a second
    // time.
    db_->prepare("DELETE FROM signups WHERE email = ?").bind(1, email).run();
    return id;
  });
  mailbox_.remove(email);
  // admit runs its own transaction after the account has been committed. If it fails the account
  // still exists, and login can add the first device.
  return ApiReply{200, admit(userId, platform, keys)};
}

// The order of checks decides what a caller learns: block, password, suspension, then device
// limit. Suspension details and the device list go out only after the right password.
ApiReply ServiceCore::login(const Request& r) {
  const QString email = normalEmail(r.body);
  const QString password = body::requiredString(r.body, QStringLiteral("password"));
  const QString platform = body::requiredString(r.body, QStringLiteral("platform"));
  const auto revokeId =
      body::optionalInteger(r.body, QStringLiteral("revoke_device_id"), 1, std::numeric_limits<qint64>::max());
  const DeviceKeys keys = deviceKeysOf(r.body);
  const qint64 now = clock_.nowMs();

  auto user = db_->prepare("SELECT id, password_hash, failed_logins, login_blocked_until FROM users WHERE email = ?");
  if (!user.bind(1, email).next()) throw error(404, "ACCOUNT_NOT_FOUND", "no account with this address");
  const QString userId = user.text(0);
  // Comes before the password check, so during a block even the right password is refused and
  // further guesses tell nothing.
  if (user.integer(3) > now) {
    throw error(429, "LOGIN_BLOCKED", "too many wrong passwords",
                QJsonObject{{"retry_after_seconds", secondsUntil(user.integer(3), now)}});
  }
  if (!passwordMatches(user.text(1), password)) {
    countWrongPassword(*db_, "UPDATE users SET failed_logins = ?, login_blocked_until = ? WHERE id = ?", userId,
                       user.integer(2), now);
    throw error(401, "INVALID_PASSWORD", "wrong password");
  }
  // The block end needs no reset: the check above has shown that it is past.
  db_->prepare("UPDATE users SET failed_logins = 0 WHERE id = ?").bind(1, userId).run();
  if (isSuspended(userId))
    throw ApiError{403, QStringLiteral("ACCOUNT_SUSPENDED"), QStringLiteral("account suspended"),
                   suspensionDetails(userId)};

  const QList<qint64> active = activeDevices(userId);
  // No device is current during a login, so 0 is passed; it matches no device id and is_current is
  // false in every row.
  const QJsonObject limitDetails{{"limit", options_.deviceLimit}, {"active_devices", deviceRows(userId, 0)}};
  // Naming a device to sign out swaps one for another, so the count does not grow and the limit is
  // not checked. Without a name and with a limit of 3, a third device gets in and a fourth is
  // refused; the error lists the active devices so the client can send one back as
  // revoke_device_id.
  if (revokeId) {
    if (!active.contains(*revokeId))
      throw error(409, "REVOKE_DEVICE_INVALID", "that device is not signed in", limitDetails);
    revokeDevice(*revokeId);
  } else if (active.size() >= options_.deviceLimit) {
    throw error(409, "DEVICE_LIMIT_REACHED", "too many devices", limitDetails);
  }
  return ApiReply{200, admit(userId, platform, keys)};
}

ApiReply ServiceCore::refresh(const Request& r) {
  const QString token = body::requiredString(r.body, QStringLiteral("refresh_token"));
  // The kind in the condition keeps an access token from being used here. The device is joined in
  // because its owner and its revocation decide the answer.
  auto q = db_->prepare(
      "SELECT t.expires_at, d.id, d.user_id, d.revoked_at FROM tokens t JOIN devices d ON d.id = t.device_id "
      "WHERE t.hash = ? AND t.kind = 'refresh'");
  if (!q.bind(1, digest(token)).next()) throw error(401, "SESSION_EXPIRED", "unknown refresh token");
  const qint64 deviceId = q.integer(1);
  const QString userId = q.text(2);
  // revokeDevice leaves the token rows in place, which lets this answer differ from the one for an
  // unknown token.
  if (!q.isNull(3)) throw error(401, "DEVICE_REVOKED", "this device was signed out");
  if (q.integer(0) <= clock_.nowMs()) {
    db_->prepare("DELETE FROM tokens WHERE hash = ?").bind(1, digest(token)).run();
    throw error(401, "SESSION_EXPIRED", "the session has expired");
  }
  // Checked before rotation, so a suspended account's refresh token is not spent by the refusal.
  if (isSuspended(userId))
    throw ApiError{403, QStringLiteral("ACCOUNT_SUSPENDED"), QStringLiteral("account suspended"),
                   suspensionDetails(userId)};
  // Rotation: the presented refresh token is spent.
  return ApiReply{200, db_->transaction([&] {
                    // Deleting the old token and storing the new pair happen together; if issuing
                    // fails, the client still holds a working token. The earlier access token is
                    // not touched and runs to its own expiry.
                    db_->prepare("DELETE FROM tokens WHERE hash = ?").bind(1, digest(token)).run();
                    return issueTokens(deviceId);
                  })};
}

// Follows the same course as registerAccount, but cooldown and block are kept by user id, not by
// address.
ApiReply ServiceCore::forgotPassword(const Request& r) {
  const QString email = normalEmail(r.body);
  const qint64 now = clock_.nowMs();
  const QString userId = userIdOf(email);
  if (userId.isEmpty()) throw error(404, "ACCOUNT_NOT_FOUND", "no account with this address");
  if (const qint64 until = resetBlockedUntil_.value(userId); until > now) {
    throw error(429, "RESET_BLOCKED", "too many wrong codes for this account today",
                QJsonObject{{"retry_after_seconds", secondsUntil(until, now)}});
  }
  auto own = db_->prepare("SELECT resend_at FROM resets WHERE user_id = ?");
  if (own.bind(1, userId).next() && own.integer(0) > now) {
    throw error(429, "FORGOT_COOLDOWN", "a code was sent just now",
                QJsonObject{{"retry_after_seconds", secondsUntil(own.integer(0), now)}});
  }
  // As at sign-up, mailing comes first so that a failure starts no cooldown.
  const QString code = mailCode(email);
  // A newer code replaces the older one for this user and brings the attempts back to five.
  auto insert = db_->prepare(
      "INSERT OR REPLACE INTO resets (user_id, code_hash, expires_at, resend_at, attempts_left) VALUES (?, ?, ?, ?, "
      "?)");
  insert.bind(1, userId)
      .bind(2, digest(code))
      .bind(3, now + kCodeLifetimeMs)
      .bind(4, now + kResendAfterMs)
      .bind(5, kCodeAttempts)
      .run();
  return ApiReply{200, QJsonObject{{"expires_in_seconds", kCodeLifetimeMs / 1000},
                                   {"resend_after_seconds", kResendAfterMs / 1000}}};
}

ApiReply ServiceCore::resetPassword(const Request& r) {
  const QString email = normalEmail(r.body);
  const QString code = body::requiredString(r.body, QStringLiteral("code")).trimmed();
  // Checked before the code, so a new password that is too short costs no attempt.
  const QString password = checkedPassword(r.body, QStringLiteral("password"));
  const qint64 now = clock_.nowMs();
  const QString userId = userIdOf(email);
  if (userId.isEmpty()) throw error(404, "ACCOUNT_NOT_FOUND", "no account with this address");
  // The block covers this route and forgotPassword, so for its duration no code can be requested
  // or tried.
  if (const qint64 until = resetBlockedUntil_.value(userId); until > now) {
    throw error(429, "RESET_BLOCKED", "too many wrong codes for this account today",
                QJsonObject{{"retry_after_seconds", secondsUntil(until, now)}});
  }
  auto reset = db_->prepare("SELECT code_hash, expires_at, attempts_left FROM resets WHERE user_id = ?");
  if (!reset.bind(1, userId).next()) throw error(404, "RESET_NOT_FOUND", "no live code for this address");
  if (reset.integer(1) <= now) throw error(410, "RESET_CODE_EXPIRED", "the code has expired");
  if (digest(code) != reset.text(0)) {
    // Same count as in verify: attempts_remaining goes 4, 3, 2, 1, and the fifth wrong code
    // destroys the reset.
    const qint64 left = reset.integer(2) - 1;
    if (left <= 0) {
      db_->prepare("DELETE FROM resets WHERE user_id = ?").bind(1, userId).run();
      mailbox_.remove(email);
      resetBlockedUntil_.insert(userId, now + kWrongCodeBlockMs);
      throw error(410, "RESET_CODE_DESTROYED", "too many wrong codes; the code was cancelled");
    }
    db_->prepare("UPDATE resets SET attempts_left = ? WHERE user_id = ?").bind(1, left).bind(2, userId).run();
    throw error(400, "RESET_CODE_WRONG", "wrong code", QJsonObject{{"attempts_remaining", left}});
  }
  // Hashing is slow by design and can throw. Done ahead of the transaction, it does not hold the
  // database, and a failure leaves the code usable.
  const QString hash = hashPassword(password);
  db_->transaction([&] {
    // Also lifts a running login block, so the user can sign in with the new password right away.
    // The code goes in the same transaction and cannot be used again.
    db_->prepare("UPDATE users SET password_hash = ?, failed_logins = 0, login_blocked_until = 0 WHERE id = ?")
        .bind(1, hash)
        .bind(2, userId)
        .run();
    db_->prepare("DELETE FROM resets WHERE user_id = ?").bind(1, userId).run();
  });
  mailbox_.remove(email);
  return ApiReply{200, {}};
}

// Needs a signed-in caller, whose id comes from the request's session and not from the body.
// Failures have their own counter and block, so wrong tries here do not lock login, nor the other
// way round.
ApiReply ServiceCore::changePassword(const Request& r) {
  const QString current = body::requiredString(r.body, QStringLiteral("current_password"));
  const QString next = checkedPassword(r.body, QStringLiteral("new_password"));
  const qint64 now = clock_.nowMs();
  auto user = db_->prepare("SELECT password_hash, failed_changes, change_blocked_until FROM users WHERE id = ?");
  if (!user.bind(1, r.caller->userId).next()) throw error(404, "NOT_FOUND", "no such account");
  if (user.integer(2) > now) {
    throw error(429, "PASSWORD_BLOCKED", "too many wrong passwords",
                QJsonObject{{"retry_after_seconds", secondsUntil(user.integer(2), now)}});
  }
  if (!passwordMatches(user.text(0), current)) {
    countWrongPassword(*db_, "UPDATE users SET failed_changes = ?, change_blocked_until = ? WHERE id = ?",
                       r.caller->userId, user.integer(1), now);
    // 403 where login answers 401: the caller's session is still valid, and only the password
    // given was wrong.
    throw error(403, "PASSWORD_INCORRECT", "that is not the current password");
  }
  db_->prepare("UPDATE users SET password_hash = ?, failed_changes = 0 WHERE id = ?")
      .bind(1, hashPassword(next))
      .bind(2, r.caller->userId)
      .run();
  return ApiReply{200, {}};
}

// Throws 404 for an unknown id, which listDevices uses as its existence check. A deleted user
// still has a row and gets a profile with `deleted` true.
QJsonObject ServiceCore::profileOf(const QString& userId) {
  auto q = db_->prepare("SELECT username, deleted_at IS NOT NULL, display_name, bio FROM users WHERE id = ?");
  if (!q.bind(1, userId).next()) throw error(404, "NOT_FOUND", "no such user");
  QJsonObject profile{
      {"user_id", userId}, {"username", q.text(0)}, {"is_bot", isBotAccount(userId)}, {"deleted", q.integer(1) != 0}};
  // A NULL column is left out of the reply, so clients must treat display_name, bio and avatar as
  // optional.
  if (!q.isNull(2)) profile.insert("display_name", q.text(2));
  if (!q.isNull(3)) profile.insert("bio", q.text(3));
  auto picture = db_->prepare("SELECT stamp FROM pictures WHERE kind = 'user' AND id = ?");
  if (picture.bind(1, userId).next()) profile.insert("avatar", picture.text(0));
  // Ordinary users get neither key, so a missing command_count differs from a bot with 0 commands.
  if (profile.value("is_bot").toBool()) {
    const QJsonArray commands = botCommandsOf(userId);
    profile.insert("commands", commands);
    profile.insert("command_count", commands.size());
  }
  return profile;
}

ApiReply ServiceCore::getMe(const Request& r) {
  QJsonObject me = profileOf(r.caller->userId);
  // The key is present only when there is a grant.
  if (const auto maker = makerGrantOf(r.caller->userId)) me.insert("maker", *maker);
  return ApiReply{200, me};
}

ApiReply ServiceCore::getUser(const Request& r) { return ApiReply{200, profileFor(r.params[0], r.caller->userId)}; }

ApiReply ServiceCore::getUserByUsername(const Request& r) {
  auto q = db_->prepare("SELECT id FROM users WHERE username = ?");
  // Folded to match the lower-case names that registration accepts: "Alice " finds alice.
  if (!q.bind(1, r.params[0].trimmed().toLower()).next()) throw error(404, "NOT_FOUND", "no such user");
  return ApiReply{200, profileFor(q.text(0), r.caller->userId)};
}

// Leaves out revoked devices and lists the rest oldest first. currentDevice sets just the
// is_current flag; pass 0 when no device is calling.
QJsonArray ServiceCore::deviceRows(const QString& userId, qint64 currentDevice) {
  auto q =
      db_->prepare("SELECT id, platform, created_at FROM devices WHERE user_id = ? AND revoked_at IS NULL ORDER BY id");
  q.bind(1, userId);
  QJsonArray rows;
  while (q.next()) {
    rows.append(QJsonObject{{"id", q.integer(0)},
                            {"platform", q.text(1)},
                            {"created_at", isoTime(q.integer(2))},
                            {"is_current", q.integer(0) == currentDevice}});
  }
  return rows;
}

ApiReply ServiceCore::listMyDevices(const Request& r) {
  return ApiReply{
      200, QJsonObject{{"devices", deviceRows(r.caller->userId, r.caller->deviceId)}, {"limit", options_.deviceLimit}}};
}

// Gives ids alone; platform and sign-in time appear only in the owner's own list.
ApiReply ServiceCore::listDevices(const Request& r) {
  profileOf(r.params[0]);  // 404 for an unknown user
  QJsonArray devices;
  for (qint64 id : activeDevices(r.params[0])) devices.append(QJsonObject{{"device_id", id}});
  return ApiReply{200, QJsonObject{{"devices", devices}}};
}

// Signs a device out but keeps its row, marked with revoked_at. Its tokens stay as well, so
// refresh can answer DEVICE_REVOKED. An unknown id changes no rows.
void ServiceCore::revokeDevice(qint64 deviceId) {
  auto owner = db_->prepare("SELECT user_id FROM devices WHERE id = ?");
  const QString userId = owner.bind(1, deviceId).next() ? owner.text(0) : QString();
  db_->transaction([&] {
    // The NULL condition keeps the first revocation time if the device is revoked again.
    db_->prepare("UPDATE devices SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL")
        .bind(1, clock_.nowMs())
        .bind(2, deviceId)
        .run();
    // With its prekeys gone, the device's keys can no longer be handed out to start new
    // conversations.
    db_->prepare("DELETE FROM weekly_prekeys WHERE device_id = ?").bind(1, deviceId).run();
    db_->prepare("DELETE FROM one_time_prekeys WHERE device_id = ?").bind(1, deviceId).run();
    // Messages still waiting for the device are dropped; acknowledged deliveries stay on record.
    db_->prepare("DELETE FROM deliveries WHERE device_id = ? AND acked = 0").bind(1, deviceId).run();
    db_->prepare("DELETE FROM voip_push_tokens WHERE device_id = ?").bind(1, deviceId).run();
  });
  // Both callbacks run after the transaction, so listeners see the device as gone. The second
  // needs an owner and is skipped for an unknown id.
  if (onDeviceRevoked) onDeviceRevoked(deviceId);
  if (onDevicesChanged && !userId.isEmpty()) onDevicesChanged(userId);
}

// Text that is no number, an id already revoked and another account's id all end in the same 404.
// The calling device may name itself.
ApiReply ServiceCore::deleteDevice(const Request& r) {
  bool ok = false;
  const qint64 deviceId = r.params[0].toLongLong(&ok);
  // Another account's device looks exactly like a device that does not exist.
  if (!ok || !activeDevices(r.caller->userId).contains(deviceId)) throw error(404, "NOT_FOUND", "no such device");
  revokeDevice(deviceId);
  return ApiReply{200, {}};
}

ApiReply ServiceCore::putVoipPushToken(const Request& r) {
  const QString token = body::requiredString(r.body, QStringLiteral("token"));
  if (token.isEmpty()) throw body::invalid(QStringLiteral("token"), QStringLiteral("required"));
  // The device id comes from the session, so a device can set just its own token; a later token
  // takes the place of the earlier one.
  db_->prepare("INSERT OR REPLACE INTO voip_push_tokens (device_id, token) VALUES (?, ?)")
      .bind(1, r.caller->deviceId)
      .bind(2, token)
      .run();
  return ApiReply{200, {}};
}

// Deleting a token that is not there succeeds: the device asks for its absence.
ApiReply ServiceCore::deleteVoipPushToken(const Request& r) {
  db_->prepare("DELETE FROM voip_push_tokens WHERE device_id = ?").bind(1, r.caller->deviceId).run();
  return ApiReply{200, {}};
}

// Empty when the device has stored no token, has deleted it or has been revoked, since
// revokeDevice removes the row.
std::optional<QString> ServiceCore::voipPushTokenOf(qint64 deviceId) {
  auto q = db_->prepare("SELECT token FROM voip_push_tokens WHERE device_id = ?");
  if (!q.bind(1, deviceId).next()) return std::nullopt;
  return q.text(0);
}

// Replies with an empty object whatever the request holds, so clients get no update details from
// this service.
ApiReply ServiceCore::appUpdate(const Request&) { return ApiReply{200, {}}; }

}  // namespace ravok::devservice
