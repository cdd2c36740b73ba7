#pragma once
// Who reads a secret channel, and changing it: the add-readers picker, the channel's info sheet
// (add readers, remove one, add yourself, leave, delete) and the reader pane of the workspace.
// The service has the last word on every change; its refusals become the lines shown.
//
// Counting: the picker, the sheet and the pane count the readers other than the server owner.
//
// Main thread. An answer that arrives after a body went changes nothing.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/navigation/route_args.h"
#include "core/navigation/router.h"
#include "core/navigation/sheet_page_push.h"
#include "core/network/server_api.h"
#include "core/network/server_records.h"
#include "core/storage/token_storage.h"
#include "core/sync/secret_notices.h"
#include "features/servers/secret_channels/secret_channel_creation.h"
#include "features/servers/servers_env.h"
#include "features/servers/text_line.h"

namespace ravok::servers {

// The candidates whose label holds the trimmed query, both folded for search; all for a blank one.
QList<network::ServerMember> candidatesMatching(const QList<network::ServerMember>& candidates, const QString& query);
// "n readers · End-to-end encrypted" ("1 reader · …"), `readers` counted as the caller counts them.
QString secretReaderLine(const l10n::AppLocalizations& texts, int readers);

// The picker of readers to add: candidates already filtered by the caller, the count the channel
// already has. Chosen ids that the query hides stay chosen.
class AddReadersForm final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The add-readers picker makes its body")
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString searchLabel READ searchLabel NOTIFY changed)
  Q_PROPERTY(QString query READ query NOTIFY changed)
  Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
  Q_PROPERTY(QVariantList candidates READ candidateRows NOTIFY changed)
  Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
  Q_PROPERTY(bool full READ full NOTIFY changed)
  Q_PROPERTY(QString capLine READ capLine NOTIFY changed)
  Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY changed)
  Q_PROPERTY(bool mayConfirm READ mayConfirm NOTIFY changed)

 public:
  AddReadersForm(QList<network::ServerMember> candidates, int existing, l10n::Translations& translations,
                 QObject* parent = nullptr);

  QString title() const;
  QString searchLabel() const;
  const QString& query() const { return picks_.query(); }
  // [{userId, name}] of the chosen ids in the order ticked.
  QVariantList chips() const;
  QList<network::ServerMember> shownCandidates() const;
  // [{userId, name, chosen}] of shownCandidates().
  QVariantList candidateRows() const;
  const QStringList& chosen() const { return picks_.chosen(); }
  int after() const { return existing_ + int(chosen().size()); }
  bool full() const;
  QString countLine() const;
  QString capLine() const;
  QString confirmLabel() const;
  bool mayConfirm() const { return !chosen().isEmpty() && !full(); }

  Q_INVOKABLE void setQuery(const QString& text);
  Q_INVOKABLE void setChosen(const QString& userId, bool ticked);
  Q_INVOKABLE void confirm();

 signals:
  void changed();
  // The chosen ids, in the order ticked; the host closes with them.
  void confirmed(const QStringList& userIds);

 private:
  l10n::AppLocalizations texts() const;

  QList<network::ServerMember> candidates_;
  int existing_;
  l10n::Translations& translations_;
  ReaderPicks picks_;
};

// The picker in a dialog 480 wide, or on a compact window with a router the page pushed as
// `addReadersLocation`; the chosen ids, or none when closed without confirming.
QCoro::Task<std::optional<QStringList>> showAddReaders(ServersEnv env, QList<network::ServerMember> candidates,
                                                       int existing, QPointer<navigation::Router> router = {},
                                                       QString serverId = {}, QString channelId = {});
QString addReadersLocation(const QString& serverId, const QString& channelId);

// The picker's page form ("AddReadersPage"): the app bar "Add readers" with Back over the body;
// confirming hands the ids back before the page goes.
class AddReadersPageModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the page directory")
  Q_PROPERTY(ravok::servers::AddReadersForm* form READ form CONSTANT)
  Q_PROPERTY(bool canGoBack READ canGoBack CONSTANT)

 public:
  AddReadersPageModel(QPointer<navigation::Router> router, const navigation::SheetPagePush& push,
                      QObject* parent = nullptr);

  AddReadersForm* form() const { return form_; }
  bool canGoBack() const { return link_.canGoBack(); }
  Q_INVOKABLE void back() { link_.back(); }

 private:
  navigation::SheetPageLink link_;
  QPointer<AddReadersForm> form_;
};

// What the reader sheets ask of the service and the device.
class SecretReaderCalls {
 public:
  virtual ~SecretReaderCalls() = default;
  virtual QCoro::Task<std::optional<QString>> userId() = 0;
  virtual QCoro::Task<QList<network::ServerMember>> listMembers(QString serverId) = 0;
  virtual QCoro::Task<network::ReaderList> addReaders(QString channelId, QStringList userIds) = 0;
  // "me" for the user.
  virtual QCoro::Task<network::ReaderList> removeReader(QString channelId, QString userId) = 0;
  virtual QCoro::Task<void> deleteChannel(QString channelId) = 0;
  // Removes the channel's messages and state from this device.
  virtual QCoro::Task<void> localClear(QString channelId) = 0;
};

// The reader calls over the service, the token store and the secret channels' notices.
class ServiceSecretReaderCalls final : public SecretReaderCalls {
 public:
  ServiceSecretReaderCalls(network::ServerApi& api, storage::SignedInDevice& tokens, sync::SecretNotices& notices)
      : api_(api), tokens_(tokens), notices_(notices) {}
  QCoro::Task<std::optional<QString>> userId() override { return tokens_.getUserId(); }
  QCoro::Task<QList<network::ServerMember>> listMembers(QString serverId) override {
    return api_.listMembers(std::move(serverId));
  }
  QCoro::Task<network::ReaderList> addReaders(QString channelId, QStringList userIds) override {
    return api_.addChannelReaders(std::move(channelId), std::move(userIds));
  }
  QCoro::Task<network::ReaderList> removeReader(QString channelId, QString userId) override {
    return api_.removeChannelReader(std::move(channelId), std::move(userId));
  }
  QCoro::Task<void> deleteChannel(QString channelId) override { return api_.deleteChannel(std::move(channelId)); }
  QCoro::Task<void> localClear(QString channelId) override { return notices_.localClear(std::move(channelId)); }

 private:
  network::ServerApi& api_;
  storage::SignedInDevice& tokens_;
  sync::SecretNotices& notices_;
};

// The picker as the sheets open it; tests give their own.
using PickReaders =
    std::function<QCoro::Task<std::optional<QStringList>>(QList<network::ServerMember> candidates, int existing)>;

// The info sheet's body: who reads the channel and what the user may change.
class SecretChannelInfoForm final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The secret channel info makes its body")
  Q_PROPERTY(QString channelName READ channelName CONSTANT)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString readerLine READ readerLine NOTIFY changed)
  Q_PROPERTY(QString secrecyLine READ secrecyLine NOTIFY changed)
  Q_PROPERTY(bool outside READ outside NOTIFY changed)
  Q_PROPERTY(bool mayAddMyself READ mayAddMyself NOTIFY changed)
  Q_PROPERTY(bool showsAddMyself READ showsAddMyself NOTIFY changed)
  Q_PROPERTY(bool showsAddReaders READ showsAddReaders NOTIFY changed)
  Q_PROPERTY(bool showsLeave READ showsLeave NOTIFY changed)
  Q_PROPERTY(bool showsDelete READ showsDelete NOTIFY changed)
  Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
  Q_PROPERTY(QVariantList rows READ rowItems NOTIFY changed)

 public:
  struct Setup {
    navigation::ChannelRouteArgs args;
    QStringList readers;
    bool isReader = false;
    SecretReaderCalls& calls;
    ServersEnv env;
    PickReaders pick;
    // The user left or deleted the channel.
    std::function<void()> handBack;
  };

  explicit SecretChannelInfoForm(Setup setup, QObject* parent = nullptr);

  const QString& channelName() const { return args_.channelName; }
  bool loading() const { return loading_; }
  bool failed() const { return failed_; }
  bool busy() const { return busy_; }
  const QStringList& readers() const { return readers_; }
  bool isReader() const { return isReader_; }
  std::optional<QString> ownerId() const;
  int chosenCount() const;
  bool manager() const;
  bool iAmOwner() const;
  QString readerLine() const;
  QString secrecyLine() const;
  bool outside() const { return !isReader_; }
  bool showsAddMyself() const { return !isReader_ && manager(); }
  bool mayAddMyself() const { return showsAddMyself() && !busy_ && myId_.has_value(); }
  bool showsAddReaders() const { return isReader_ && manager(); }
  bool showsLeave() const { return isReader_ && !iAmOwner(); }
  bool showsDelete() const { return manager(); }
  QString errorLine() const;
  // The owner first when a reader, then every other reader, as members (a placeholder for one
  // the members list lacks).
  QList<network::ServerMember> rows() const;
  // [{userId, name, me, tag, removable}] of rows().
  QVariantList rowItems() const;

  Q_INVOKABLE void load();
  Q_INVOKABLE void addMyself();
  Q_INVOKABLE void addReaders();
  Q_INVOKABLE void remove(const QString& userId);
  Q_INVOKABLE void leave();
  Q_INVOKABLE void deleteChannel();

  // The awaited forms of the verbs, for callers that wait for their end.
  QCoro::Task<void> loaded();
  QCoro::Task<void> added(QStringList userIds);
  QCoro::Task<void> pickedAndAdded();
  QCoro::Task<void> removed(QString userId);
  QCoro::Task<void> left();
  QCoro::Task<void> deleted();

 signals:
  void changed();
  // Left or deleted: the host closes, then the hand-back runs.
  void finished();

 private:
  QString inLanguage(const TextLine& line) const;
  network::ServerMember memberOf(const QString& userId) const;
  // Busy while `call` runs; its answer replaces the readers, its failure shows.
  QCoro::Task<void> changeReaders(std::function<QCoro::Task<network::ReaderList>()> call);
  void took(const network::ReaderList& list);
  void fail(std::exception_ptr error);
  void finish();

  navigation::ChannelRouteArgs args_;
  QStringList readers_;
  bool isReader_;
  SecretReaderCalls& calls_;
  ServersEnv env_;
  PickReaders pick_;
  std::function<void()> handBack_;
  QList<network::ServerMember> members_;
  std::optional<QString> myId_;
  TextLine error_;
  bool loading_ = true;
  bool failed_ = false;
  bool busy_ = false;
  bool finished_ = false;
};

// The sheet over the channel: a dialog 480 wide, or on a compact window with a router the page
// pushed as `secretInfoLocation` (its picker then a page too). Completes when it closes; the
// hand-back runs after that.
QCoro::Task<void> showSecretChannelInfo(ServersEnv env, SecretReaderCalls& calls, navigation::ChannelRouteArgs args,
                                        bool isReader, std::function<void()> handBack, QStringList readers,
                                        QPointer<navigation::Router> router = {});
QString secretInfoLocation(const QString& serverId, const QString& channelId);

// The info's page form ("SecretChannelInfoPage"): the channel's name with Back over the body.
class SecretChannelInfoPageModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the page directory")
  Q_PROPERTY(ravok::servers::SecretChannelInfoForm* form READ form CONSTANT)
  Q_PROPERTY(bool canGoBack READ canGoBack CONSTANT)

 public:
  SecretChannelInfoPageModel(QPointer<navigation::Router> router, const navigation::SheetPagePush& push,
                             QObject* parent = nullptr);

  SecretChannelInfoForm* form() const { return form_; }
  bool canGoBack() const { return link_.canGoBack(); }
  Q_INVOKABLE void back() { link_.back(); }

 private:
  navigation::SheetPageLink link_;
  QPointer<SecretChannelInfoForm> form_;
};

// The workspace's reader pane of the open channel, over the server's channels and members holders.
class SecretReaderPaneModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The workspace makes the reader pane")
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
  Q_PROPERTY(bool manager READ manager NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
  Q_PROPERTY(QString ownerLabel READ ownerLabel NOTIFY changed)
  Q_PROPERTY(QString alwaysHere READ alwaysHere NOTIFY changed)
  Q_PROPERTY(bool ownerShown READ ownerShown NOTIFY changed)
  Q_PROPERTY(QString ownerUserId READ ownerUserId NOTIFY changed)
  Q_PROPERTY(QString ownerName READ ownerName NOTIFY changed)
  Q_PROPERTY(QString readersLabel READ readersLabel NOTIFY changed)
  Q_PROPERTY(QVariantList rows READ rowItems NOTIFY changed)
  Q_PROPERTY(QString addLabel READ addLabel NOTIFY changed)
  Q_PROPERTY(QString removeLabel READ removeLabel NOTIFY changed)

 public:
  SecretReaderPaneModel(navigation::ChannelRouteArgs args, QPointer<ServerChannelsBloc> channels,
                        QPointer<ServerMembersBloc> members, SecretReaderCalls& calls, ServersEnv env, PickReaders pick,
                        QObject* parent = nullptr);

  // The readers of the channel's row; none while the list is not loaded.
  std::optional<QStringList> readerIds() const;
  bool loaded() const { return readerIds().has_value(); }
  std::optional<QString> ownerId() const;
  int countedReaders() const;
  bool manager() const;
  bool busy() const { return busy_; }
  QString title() const;
  QString subtitle() const;
  QString errorLine() const;
  QString ownerLabel() const;
  QString alwaysHere() const;
  // {userId, name, me} of the owner when a reader; empty otherwise.
  QVariantMap ownerItem() const;
  bool ownerShown() const { return !ownerItem().isEmpty(); }
  QString ownerUserId() const { return ownerItem().value(QStringLiteral("userId")).toString(); }
  QString ownerName() const { return ownerItem().value(QStringLiteral("name")).toString(); }
  QString readersLabel() const;
  // [{userId, name, me, removable}] of every reader but the owner, in order.
  QVariantList rowItems() const;
  QString addLabel() const;
  QString removeLabel() const;

  Q_INVOKABLE void add();
  Q_INVOKABLE void remove(const QString& userId);
  QCoro::Task<void> added();
  QCoro::Task<void> removed(QString userId);
  // Its view has let go (another channel): it follows nothing more and tells nothing, since the
  // rows of that view go a turn after it and would read it through a view already gone.
  void retire();

 signals:
  void changed();

 private:
  QString inLanguage(const TextLine& line) const;
  network::ServerMember memberOf(const QString& userId) const;
  const QList<network::ServerMember>& members() const;
  // Busy while `call` runs; then the failure's line, or the channel list asked to refresh.
  QCoro::Task<void> change(std::function<QCoro::Task<void>()> call);
  void reread();

  navigation::ChannelRouteArgs args_;
  QPointer<ServerChannelsBloc> channels_;
  QPointer<ServerMembersBloc> members_;
  SecretReaderCalls& calls_;
  ServersEnv env_;
  PickReaders pick_;
  TextLine error_;
  bool busy_ = false;
  bool retired_ = false;
};

}  // namespace ravok::servers
