#pragma once
// Making a secret channel in two steps, readers and then the name: who may be picked, how the
// chosen readers are counted against the cap, the lines the steps show, and the one request. The
// creator and the server owner are always readers and are never offered, nor are bots.
//
// Main thread. The form's names follow the members state it is given; an answer that arrives after
// the form went changes nothing.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/navigation/router.h"
#include "core/navigation/sheet_page_push.h"
#include "core/network/server_records.h"
#include "features/servers/servers_env.h"
#include "features/servers/text_line.h"

namespace ravok::l10n {
class AppLocalizations;
class Translations;
}  // namespace ravok::l10n

namespace ravok::servers {

struct ServerMembersState;
class ServerChannelsBloc;
class ServerMembersBloc;

inline constexpr int kSecretChannelReaderCap = 50;

// The members that may be offered as readers, in the list's order: not bots and not in `excluded`.
// Deleted accounts stay.
QList<network::ServerMember> readerCandidates(const QList<network::ServerMember>& members,
                                              const QSet<QString>& excluded);

// Readers being picked from a list with a search, as creating a channel and adding readers both do:
// the ids in the order ticked (a choice that the search hides stays chosen) and the search's text.
class ReaderPicks {
 public:
  const QStringList& chosen() const { return chosen_; }
  const QString& query() const { return query_; }
  // Each false when nothing changed.
  bool setQuery(const QString& text);
  bool setChosen(const QString& userId, bool ticked);
  // [{userId, name, chosen}] of the candidates the search keeps, named by `label`.
  QVariantList rows(const QList<network::ServerMember>& shown,
                    const std::function<QString(const network::ServerMember&)>& label) const;

 private:
  QStringList chosen_;
  QString query_;
};

// The name step's line: who will read the channel besides the user, `readers` counting those
// chosen (neither the user nor the owner); `ownerLabel` is none when the user owns the server or
// the owner is unknown.
QString secretChannelSummaryLine(const l10n::AppLocalizations& texts, const std::optional<QString>& ownerLabel,
                                 int readers);

// The body of both hosts (dialog and page).
class CreateSecretChannelForm final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The secret channel flow makes its body")
  Q_PROPERTY(bool inDialog READ inDialog CONSTANT)
  Q_PROPERTY(int step READ step NOTIFY changed)
  Q_PROPERTY(QString stepTitle READ stepTitle NOTIFY changed)
  Q_PROPERTY(QString ruleLine READ ruleLine NOTIFY changed)
  Q_PROPERTY(QString ownerLabel READ ownerLabelText NOTIFY changed)
  Q_PROPERTY(QString query READ query NOTIFY changed)
  Q_PROPERTY(QVariantList candidates READ candidateRows NOTIFY changed)
  Q_PROPERTY(int chosenCount READ chosenCount NOTIFY changed)
  Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
  Q_PROPERTY(bool full READ full NOTIFY changed)
  Q_PROPERTY(bool capLineShown READ capLineShown NOTIFY changed)
  Q_PROPERTY(QString summaryLine READ summaryLine NOTIFY changed)
  Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool mayGoForward READ mayGoForward NOTIFY changed)
  Q_PROPERTY(QString forwardLabel READ forwardLabel NOTIFY changed)

 public:
  // The service's createChannel of a secret channel: the trimmed name and the readers in the
  // order they were ticked.
  using Create =
      std::function<QCoro::Task<std::optional<network::ChannelSummary>>(QString name, QStringList readerIds)>;

  CreateSecretChannelForm(Create create, std::function<void()> refreshChannels, bool inDialog,
                          l10n::Translations& translations, QObject* parent = nullptr);

  // Every members state (the form asks for a load when it opens; until then nobody is the owner).
  void setMembers(const ServerMembersState& members);

  bool inDialog() const { return inDialog_; }
  int step() const { return step_; }
  QString stepTitle() const;
  QString ruleLine() const;
  // The owner's name when the owner is known and is someone else.
  std::optional<QString> ownerLabel() const;
  QString ownerLabelText() const { return ownerLabel().value_or(QString()); }
  const QString& query() const { return picks_.query(); }
  // The candidates the query keeps, as shown.
  QList<network::ServerMember> shownCandidates() const;
  // [{userId, name, chosen}] of shownCandidates().
  QVariantList candidateRows() const;
  const QStringList& chosen() const { return picks_.chosen(); }
  // The readers besides the user: the chosen ones, and the owner when that is someone else.
  int chosenCount() const;
  QString countLine() const;
  bool full() const { return chosenCount() > kSecretChannelReaderCap; }
  bool capLineShown() const { return step_ == 0 && full(); }
  QString summaryLine() const;
  QString errorLine() const;
  bool busy() const { return busy_; }
  bool mayGoForward() const { return !busy_ && (step_ != 0 || !full()); }
  QString forwardLabel() const;

  Q_INVOKABLE void setQuery(const QString& text);
  Q_INVOKABLE void setChosen(const QString& userId, bool ticked);
  // "Next" on the readers step, "Create" (a submit of `name`) on the name step.
  Q_INVOKABLE void forward(const QString& name);
  Q_INVOKABLE void back();
  Q_INVOKABLE void submit(const QString& name);

 signals:
  void changed();
  // The channel was made and the list asked to refresh: the host closes.
  void created();

 private:
  QString inLanguage(const TextLine& line) const;

  Create create_;
  std::function<void()> refreshChannels_;
  bool inDialog_;
  l10n::Translations& translations_;
  QList<network::ServerMember> members_;
  QString selfUserId_;
  int step_ = 0;
  ReaderPicks picks_;
  TextLine error_;
  bool busy_ = false;
};

// The page form of compact windows ("CreateSecretChannelPage"): the step's title and Back over
// the body; the page pops once the channel is made.
class CreateSecretChannelPageModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the page directory")
  Q_PROPERTY(ravok::servers::CreateSecretChannelForm* form READ form CONSTANT)
  Q_PROPERTY(bool canGoBack READ canGoBack CONSTANT)

 public:
  // The push's end is told when the page goes.
  CreateSecretChannelPageModel(QPointer<navigation::Router> router, const navigation::SheetPagePush& push,
                               QObject* parent = nullptr);

  CreateSecretChannelForm* form() const { return form_; }
  bool canGoBack() const;
  Q_INVOKABLE void back();

 private:
  navigation::SheetPageLink link_;
  QPointer<CreateSecretChannelForm> form_;
};

// "New secret channel" over the server's members (asked to load): the form in a dialog 480 wide,
// or on a compact window with a router the page pushed above the server; once made, the channel
// list refreshed. Completes when the form closes.
QCoro::Task<void> showCreateSecretChannel(ServersEnv env, QPointer<ServerChannelsBloc> channels,
                                          QPointer<ServerMembersBloc> members, CreateSecretChannelForm::Create create,
                                          QString serverId = {}, QPointer<navigation::Router> router = {});

}  // namespace ravok::servers
