/*
 * Stands in for the two services behind the bot screens, with state that tests can set and logs
 * they can read. InstantMaker keeps a list of bots and changes it as calls come in, so a later
 * read sees earlier edits. FakeServerBots hands out the members, roles and permissions given to
 * set() and signals changed when they are replaced. Both write a request down before acting on it,
 * so a refused call is in the log too. botsEnv ties these to a fixed time and predictable
 * permission words.
 */
#pragma once
// What the bot screens' tests share: a maker client whose calls answer at once (or fail as told), a
// server's members as the bots views read them, and the bots environment over fakes.

#include <QJsonArray>

#include "core/network/api_exception.h"
#include "features/bots/bots_env.h"
#include "features/bots/server_bots.h"
#include "features/bots/your_bots_cubit.h"
#include "support/fake_overlay_presenter.h"

namespace ravok::bots::test {

// Wrapped as an exception_ptr so a test can prepare the failure now and a fake can throw it later
// from inside its coroutine. The code is what tells one refusal from another; the status is 409
// for all of them.
inline std::exception_ptr refusal(const char* code, QJsonObject details = {}) {
  return std::make_exception_ptr(network::ApiException("no", 409, QString::fromLatin1(code), details));
}

// The id doubles as the username, so tests can use one word for both.
inline network::MakerBot makerBot(const QString& id, const QString& name) {
  network::MakerBot b;
  b.userId = id;
  b.username = id;
  b.displayName = name;
  return b;
}

// Keeps the bots the way a service would and answers every call at once.
struct InstantMaker final : MakerBotsPort {
  QCoro::Task<network::MakerBots> mine() override {
    // Stays set, so every read of the list fails until the test clears it. The other failures here
    // are swapped for null as they are thrown: they hit one call, and a retry goes through.
    if (mineFails) std::rethrow_exception(mineFails);
    co_return network::MakerBots(list);
  }
  QCoro::Task<network::MakerBot> create(QString displayName, QString, QString username) override {
    calls << "create " + username;
    if (createFails) std::rethrow_exception(std::exchange(createFails, nullptr));
    // The name is neither checked for duplicates nor held to the limit of 5; a test that wants a
    // refusal sets createFails.
    network::MakerBot b = makerBot(username, displayName);
    b.secretKey = network::BotSecretKeyStamp{"ab:cd", QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC)};
    list.bots.append(b);
    co_return b;
  }
  QCoro::Task<network::MakerBot> update(QString id, network::BotUpdate change) override {
    // The log holds the request body as well, so a test can check exactly which fields were sent.
    calls << "update " + id + ' ' + change.bodyText();
    if (updateFails) std::rethrow_exception(std::exchange(updateFails, nullptr));
    for (network::MakerBot& b : list.bots) {
      if (b.userId != id) continue;
      // Only fields that carry a value are applied; an empty optional leaves the bot's old value
      // alone.
      if (change.displayName) b.displayName = *change.displayName;
      if (change.about) b.about = *change.about;
      if (change.whoCanAdd) b.whoCanAdd = *change.whoCanAdd;
      if (change.askPermissions) b.ask.permissions = *change.askPermissions;
      if (change.askReadAll) b.ask.readAll = *change.askReadAll;
      if (change.askReason) b.ask.reason = *change.askReason;
      co_return network::MakerBot(b);
    }
    // Reached when no bot has the id, the same answer newSecretKey gives.
    throw network::ApiException("gone", 404, QStringLiteral("BOT_NOT_FOUND"), {});
  }
  QCoro::Task<void> setPicture(QString id, QByteArray) override {
    calls << "picture " + id;
    co_return;
  }
  QCoro::Task<network::MakerBot> newSecretKey(QString id, QString) override {
    calls << "key " + id;
    if (keyFails) std::rethrow_exception(std::exchange(keyFails, nullptr));
    for (network::MakerBot& b : list.bots) {
      if (b.userId == id) {
        // A different fingerprint from the "ab:cd" of a new bot, so a test can tell that the key
        // was replaced.
        b.secretKey = network::BotSecretKeyStamp{"ee:ff", QDateTime::currentDateTimeUtc()};
        co_return network::MakerBot(b);
      }
    }
    throw network::ApiException("gone", 404, QStringLiteral("BOT_NOT_FOUND"), {});
  }
  QCoro::Task<void> remove(QString id) override {
    calls << "delete " + id;
    if (removeFails) std::rethrow_exception(std::exchange(removeFails, nullptr));
    // An unknown id removes nothing and still succeeds.
    list.bots.removeIf([&id](const network::MakerBot& b) { return b.userId == id; });
    co_return;
  }

  network::MakerBots list{5, false, {}};
  std::exception_ptr mineFails, createFails, updateFails, keyFails, removeFails;
  QStringList calls;
};

// A server's members for the bots views: the events it was sent, and the ask it answers.
class FakeServerBots final : public ServerBotsPort {
 public:
  QString serverId() const override { return QStringLiteral("s1"); }
  bool ready() const override { return true; }
  QList<network::ServerMember> members() const override { return members_; }
  QList<network::Role> roles() const override { return roles_; }
  std::optional<network::Permissions> permissions() const override { return permissions_; }
  // People can never be removed through here, whatever the viewer's permissions are.
  bool mayRemove(const network::ServerMember& member) const override {
    return member.isBot && (network::permits(permissions_, network::Permission::kickMembers) ||
                            network::permits(permissions_, network::Permission::manageServer));
  }
  // Only noted: the member keeps its old value until the test calls set(). The flag is written as
  // a number, so switching off for dice gives "read-all dice 0".
  void setReadAll(const QString& id, bool on) override { sent << QStringLiteral("read-all %1 %2").arg(id).arg(on); }
  void remove(const QString& id) override {
    sent << "remove " + id;
    // Unlike setReadAll, this changes the members at once and tells the views.
    members_.removeIf([&id](const network::ServerMember& m) { return m.userId == id; });
    emit changed();
  }
  void nudge() override { sent << "nudge"; }
  QCoro::Task<network::BotAsk> readBotAsk(QString handle) override {
    sent << "ask " + handle;
    if (askFails) std::rethrow_exception(askFails);
    co_return network::BotAsk(ask);
  }
  void openCard(const QString& id, QQuickItem*, std::optional<QPointF>) override { sent << "card " + id; }

  // Replaces all three before signalling, so a listener never sees new members with old
  // permissions. Leaving out the roles clears those set earlier.
  void set(QList<network::ServerMember> members, std::optional<network::Permissions> permissions,
           QList<network::Role> roles = {}) {
    members_ = std::move(members);
    permissions_ = std::move(permissions);
    roles_ = std::move(roles);
    emit changed();
  }

  QStringList sent;
  network::BotAsk ask;
  std::exception_ptr askFails;

 private:
  QList<network::ServerMember> members_;
  QList<network::Role> roles_;
  std::optional<network::Permissions> permissions_;
};

inline network::ServerMember botMember(const QString& id, const QString& name) {
  network::ServerMember m;
  m.userId = id;
  m.username = id;
  m.displayName = name;
  m.isBot = true;
  return m;
}

// Leaves isBot at its default, which is what separates it from botMember.
inline network::ServerMember person(const QString& id, const QString& name) {
  network::ServerMember m;
  m.userId = id;
  m.username = id;
  m.displayName = name;
  return m;
}

// The words for permissions are their wire names behind a prefix, so a test can tell a label from
// a description without real texts. The environment keeps references to the translations and
// overlays, which must outlive it.
inline BotsEnv botsEnv(l10n::Translations& translations, ravok::test::FakeOverlayPresenter& overlays,
                       QStringList* copied = nullptr, bool desktop = true) {
  BotsEnv env{translations, overlays, {}, [desktop] { return desktop; }, {}, {}, {}};
  env.permissions.label = [](const l10n::AppLocalizations&, network::Permission p) {
    return QStringLiteral("L:") + network::wireName(p);
  };
  env.permissions.description = [](const l10n::AppLocalizations&, network::Permission p) {
    return QStringLiteral("D:") + network::wireName(p);
  };
  // Without a list the copy function is left as it was built above. With one, the list has to
  // outlive the environment, as only its address is kept.
  if (copied) env.copy = [copied](const QString& text) { *copied << text; };
  env.now = [] { return QDateTime::fromMSecsSinceEpoch(1'700'100'000'000, Qt::UTC); };
  return env;
}

}  // namespace ravok::bots::test
