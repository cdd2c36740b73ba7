#pragma once
// What the server holders' tests stand on: a service whose answers the test gives at once or
// holds and releases in the order it chooses, recording ports for the device's copies, and the
// records the service would send; and overlays whose sheets and popovers stay open until the
// test answers them.

#include <gtest/gtest.h>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <QTimeZone>
#include <memory>

#include "core/base/completer.h"
#include "core/network/api_exception.h"
#include "features/servers/bloc/join_server_bloc.h"
#include "features/servers/bloc/server_badges_cubit.h"
#include "features/servers/bloc/server_list_bloc.h"
#include "features/servers/notification_levels.h"
#include "l10n/app_localizations.h"
#include "shared/design/overlays/overlay_presenter.h"
#include "support/task_helpers.h"

namespace ravok::servers::test {

inline const l10n::AppLocalizations& english() {
  static const auto texts = l10n::AppLocalizations::lookup(QStringLiteral("en"));
  return texts;
}
inline const l10n::AppLocalizations& turkish() {
  static const auto texts = l10n::AppLocalizations::lookup(QStringLiteral("tr"));
  return texts;
}

// A refusal as the client reads it: status, code and details.
inline std::exception_ptr refusal(int status, const char* code, const QJsonObject& details = {}) {
  return std::make_exception_ptr(
      network::ApiException(QStringLiteral("refused"), status, QString::fromLatin1(code), details));
}
// A request that never reached the service.
inline std::exception_ptr unreachable() {
  return std::make_exception_ptr(network::ApiException(QStringLiteral("connection refused")));
}

inline network::ServerSummary summary(const QString& id, const QString& name,
                                      network::ServerRole role = network::ServerRole::member) {
  network::ServerSummary s;
  s.id = id;
  s.name = name;
  s.role = role;
  s.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
  s.permissions = network::Permissions{network::Permission::sendMessages};
  return s;
}

// One held answer: released by the test, with a value or an error.
template <typename T>
struct Held {
  Completer<T> answer;
  QString what;
};

// Each call is recorded ("list", "create Atlas", "leave s1", "delete s1"). Unless `holding`, it
// answers at once: the list with `servers` (or `listError`), a write with success (or
// `writeError`). Holding, a call waits until the test releases it.
class FakeDirectory final : public ServerDirectory {
 public:
  QCoro::Task<QList<network::ServerSummary>> listServers() override {
    calls << QStringLiteral("list");
    if (holding) {
      auto held = std::make_shared<Held<QList<network::ServerSummary>>>();
      held->what = QStringLiteral("list");
      lists << held;
      co_return co_await held->answer.wait();
    }
    if (listError) std::rethrow_exception(listError);
    co_return QList<network::ServerSummary>(servers);
  }
  QCoro::Task<network::ServerSummary> createServer(QString name) override {
    calls << QStringLiteral("create ") + name;
    if (writeError) std::rethrow_exception(writeError);
    network::ServerSummary made = summary(QStringLiteral("new"), name, network::ServerRole::owner);
    co_return made;
  }
  QCoro::Task<void> leaveServer(QString serverId) override {
    calls << QStringLiteral("leave ") + serverId;
    if (writeError) std::rethrow_exception(writeError);
    co_return;
  }
  QCoro::Task<void> deleteServer(QString serverId) override {
    calls << QStringLiteral("delete ") + serverId;
    if (writeError) std::rethrow_exception(writeError);
    co_return;
  }

  // Releases the held list call `i` (in arrival order) with `list`, or fails it.
  void release(int i, const QList<network::ServerSummary>& list) { lists.at(i)->answer.complete(list); }
  void fail(int i, std::exception_ptr error) { lists.at(i)->answer.fail(std::move(error)); }
  int listCalls() const { return int(calls.count(QStringLiteral("list"))); }

  QStringList calls;
  bool holding = false;
  QList<network::ServerSummary> servers;
  std::exception_ptr listError;
  std::exception_ptr writeError;
  QList<std::shared_ptr<Held<QList<network::ServerSummary>>>> lists;
};

class RecordingPictures final : public sync::AvatarPictures {
 public:
  QCoro::Task<void> prune(network::FaceKind, QSet<QString> keep) override {
    QStringList ids(keep.begin(), keep.end());
    ids.sort();
    calls << QStringLiteral("prune ") + ids.join(QLatin1Char(','));
    co_return;
  }
  QStringList calls;
};

class RecordingMedia final : public sync::MediaStore {
 public:
  QCoro::Task<void> remove(QString, sync::MediaOwner) override { co_return; }
  QCoro::Task<void> pruneMediaOfChannels(QSet<QString> channelIds) override {
    QStringList ids(channelIds.begin(), channelIds.end());
    ids.sort();
    calls << QStringLiteral("prune ") + ids.join(QLatin1Char(','));
    if (fails) throw std::runtime_error("disk full");
    co_return;
  }
  QStringList calls;
  bool fails = false;
};

class RecordingSweep final : public SecretChannelSweep {
 public:
  QCoro::Task<void> clearServersOutside(QSet<QString> kept) override {
    QStringList ids(kept.begin(), kept.end());
    ids.sort();
    calls << QStringLiteral("keep ") + ids.join(QLatin1Char(','));
    co_return;
  }
  QStringList calls;
};

// Levels by channel id; a lookup is recorded and, while `holding`, waits for the test.
class FakeLevels final : public ChannelLevels {
 public:
  QCoro::Task<network::NotificationLevelState> channelLevel(QString channelId) override {
    lookups << channelId;
    if (holding) {
      auto held = std::make_shared<Held<network::NotificationLevelState>>();
      held->what = channelId;
      pending << held;
      co_return co_await held->answer.wait();
    }
    if (failing.contains(channelId)) throw std::runtime_error("level unavailable");
    network::NotificationLevelState state;
    state.level =
        silenced.contains(channelId) ? network::NotificationLevel::never : network::NotificationLevel::everyMessage;
    co_return state;
  }
  Subscription levelChanges(std::function<void()> listener) override {
    return changes.listen([listener = std::move(listener)](const bool&) { listener(); });
  }
  // A level was written somewhere: the holder forgets its cache.
  void changed() { changes.publish(true); }

  QStringList lookups;
  QSet<QString> silenced;
  QSet<QString> failing;
  bool holding = false;
  QList<std::shared_ptr<Held<network::NotificationLevelState>>> pending;
  Broadcast<bool> changes;
};

// Reads and writes of levels, recorded; reads answer from `levels` (held while `holding`).
class FakeNotificationLevels final : public NotificationLevels {
 public:
  QCoro::Task<network::NotificationLevelState> read(NotificationLevelScope scope, QString id) override {
    calls << QStringLiteral("read %1 %2").arg(scope == NotificationLevelScope::server ? "server" : "channel", id);
    if (holding) {
      auto held = std::make_shared<Held<network::NotificationLevelState>>();
      pending << held;
      co_return co_await held->answer.wait();
    }
    if (readError) std::rethrow_exception(readError);
    co_return network::NotificationLevelState(state);
  }
  QCoro::Task<void> write(NotificationLevelScope scope, QString id, network::NotificationLevel level) override {
    calls << QStringLiteral("write %1 %2 %3")
                 .arg(scope == NotificationLevelScope::server ? "server" : "channel", id, network::wireName(level));
    if (writeError) std::rethrow_exception(writeError);
    co_return;
  }
  QStringList calls;
  network::NotificationLevelState state;
  std::exception_ptr readError;
  std::exception_ptr writeError;
  bool holding = false;
  QList<std::shared_ptr<Held<network::NotificationLevelState>>> pending;
};

// Invites by code; a call is recorded ("preview KTX-492F", "redeem KTX-492F") and, while
// `holding`, waits for the test. Codes normalise as the service's client does.
class FakeInvites final : public InviteLookups {
 public:
  QCoro::Task<network::ServerInvitePreview> preview(QString code) override;
  QCoro::Task<network::ServerJoinResult> redeem(QString code) override;

  QStringList calls;
  network::ServerInvitePreview found{QStringLiteral("s9"), QStringLiteral("Atlas"), 3};
  std::exception_ptr previewError;
  std::exception_ptr redeemError;
  bool holding = false;
  QList<std::shared_ptr<Held<network::ServerInvitePreview>>> previews;
  QList<std::shared_ptr<Held<network::ServerJoinResult>>> redeems;
};

// An overlay presenter whose sheets and popovers stay open until the test answers them; toasts and
// submenu sheets are recorded ("toast <text>", "submenu <label>").
class HeldOverlays final : public design::OverlayPresenter {
 public:
  QCoro::Task<std::optional<QVariant>> showAdaptiveSheet(design::SheetSpec sheet) override {
    sheets << sheet;
    sheetAnswer = Completer<std::optional<QVariant>>();
    co_return co_await sheetAnswer.wait();
  }
  QCoro::Task<std::optional<QVariant>> showAnchoredPopover(design::PopoverSpec popover) override {
    popovers << popover;
    popoverAnswer = Completer<std::optional<QVariant>>();
    co_return co_await popoverAnswer.wait();
  }
  QCoro::Task<std::optional<QVariant>> showDesignDialog(design::DialogSpec) override { co_return std::nullopt; }
  QCoro::Task<bool> showConfirm(design::ConfirmSpec) override { co_return false; }
  QCoro::Task<std::optional<bool>> showNotice(design::NoticeSpec) override { co_return std::nullopt; }
  QCoro::Task<std::optional<QString>> showNameForm(design::NameFormSpec) override { co_return std::nullopt; }
  QCoro::Task<void> showRowActions(design::RowActionsSpec) override { co_return; }
  QCoro::Task<void> showActionsMenu(design::RowActionsSpec) override { co_return; }
  QCoro::Task<void> showSubmenuSheet(QPointer<QQuickItem>, design::RowAction action) override {
    calls << QStringLiteral("submenu ") + action.label;
    co_return;
  }
  void showToast(const QString& message, bool failure, const QString&) override {
    calls << QStringLiteral("toast ") + message + (failure ? QStringLiteral(" failure") : QString());
  }

  // The view model the last sheet or popover shows.
  template <typename Model>
  Model* sheetModel() const {
    return sheets.last().content.properties.value(QStringLiteral("viewModel")).template value<Model*>();
  }
  template <typename Model>
  Model* popoverModel() const {
    return popovers.last().content.properties.value(QStringLiteral("viewModel")).template value<Model*>();
  }

  QList<design::SheetSpec> sheets;
  QList<design::PopoverSpec> popovers;
  Completer<std::optional<QVariant>> sheetAnswer;
  Completer<std::optional<QVariant>> popoverAnswer;
  QStringList calls;
};

// Lets detached tasks and queued calls run.
inline void settle() {
  ravok::test::sleepUntil([] { return false; }, 30);
}

}  // namespace ravok::servers::test
