/*
 * Runs the making of a secret channel, from picking readers through naming it to a single create
 * request. showCreateSecretChannel builds the form, feeds it the members state and hosts it in a
 * dialog or a pushed page. The form keeps only raw state (members, picks, step, error, busy) and
 * computes its lines when they are read, so one changed signal refreshes them all. A successful
 * request leaves the form busy and emits created(), on which the page goes back; a failed one
 * frees the form and shows an error line.
 */
#include "features/servers/secret_channels/secret_channel_creation.h"

#include <QVariantMap>

#include <qcoro/qcorosignal.h>

#include "core/base/task.h"
#include "core/identity/user_label.h"
#include "core/network/api_exception.h"
#include "features/servers/bloc/server_channels_bloc.h"
#include "features/servers/bloc/server_members_bloc.h"
#include "features/servers/secret_channels/secret_channel_readers.h"
#include "features/servers/server_openers.h"
#include "l10n/app_localizations.h"

namespace ravok::servers {

namespace {

QString nameOf(const network::ServerMember& member) {
  return identity::resolveUserName(member.displayName, member.userId, member.username);
}

// The result points into the list passed in and is null when no owner is listed; don't keep it
// past a change to that list.
const network::ServerMember* ownerIn(const QList<network::ServerMember>& members) {
  for (const network::ServerMember& member : members) {
    if (member.role == network::ServerRole::owner) return &member;
  }
  return nullptr;
}

}  // namespace

bool ReaderPicks::setQuery(const QString& text) {
  if (text == query_) return false;
  query_ = text;
  return true;
}

bool ReaderPicks::setChosen(const QString& userId, bool ticked) {
  // Ignoring a repeated tick also keeps ids unique in chosen_. Ticking a, then b, then unticking
  // and reticking a leaves b, a.
  if (ticked == chosen_.contains(userId)) return false;
  if (ticked) {
    chosen_ << userId;
  } else {
    chosen_.removeAll(userId);
  }
  return true;
}

QVariantList ReaderPicks::rows(const QList<network::ServerMember>& shown,
                               const std::function<QString(const network::ServerMember&)>& label) const {
  QVariantList out;
  for (const network::ServerMember& member : shown) {
    out << QVariantMap{{"userId", member.userId}, {"name", label(member)}, {"chosen", chosen_.contains(member.userId)}};
  }
  return out;
}

QList<network::ServerMember> readerCandidates(const QList<network::ServerMember>& members,
                                              const QSet<QString>& excluded) {
  QList<network::ServerMember> out;
  for (const network::ServerMember& member : members) {
    if (!member.isBot && !excluded.contains(member.userId)) out << member;
  }
  return out;
}

QString secretChannelSummaryLine(const l10n::AppLocalizations& texts, const std::optional<QString>& ownerLabel,
                                 int readers) {
  const QString counted = texts.count("secretChannelReaders", readers);
  if (!ownerLabel) {
    return readers == 0 ? texts.text("secretChannelSummaryYou") : texts.text("secretChannelSummaryYouAnd").arg(counted);
  }
  // The two-argument arg() fills both places in one pass, so a "%2" inside the owner's name is not
  // replaced by the count.
  return readers == 0 ? texts.text("secretChannelSummaryYouAnd").arg(*ownerLabel)
                      : texts.text("secretChannelSummaryYouOwnerAnd").arg(*ownerLabel, counted);
}

CreateSecretChannelForm::CreateSecretChannelForm(Create create, std::function<void()> refreshChannels, bool inDialog,
                                                 l10n::Translations& translations, QObject* parent)
    : QObject(parent),
      create_(std::move(create)),
      refreshChannels_(std::move(refreshChannels)),
      inDialog_(inDialog),
      translations_(translations) {
  // Texts are computed on reading, so announcing a change is enough to switch the language.
  connect(&translations_, &l10n::Translations::changed, this, &CreateSecretChannelForm::changed);
}

// Lines are kept as functions of the table, not as finished strings, so an error already on show
// follows a language change. An unset line reads as empty, which is how errorLine() says there is
// no error.
QString CreateSecretChannelForm::inLanguage(const TextLine& line) const {
  if (!line) return QString();
  const QString locale = translations_.localeName();
  return line(l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale));
}

// The picks are left alone here, so choices survive a reload of the members.
void CreateSecretChannelForm::setMembers(const ServerMembersState& members) {
  // Until the members are in, nobody is known as the owner.
  members_ = members.status == ServerMembersStatus::ready ? members.members : QList<network::ServerMember>{};
  selfUserId_ = members.selfUserId;
  emit changed();
}

std::optional<QString> CreateSecretChannelForm::ownerLabel() const {
  const network::ServerMember* owner = ownerIn(members_);
  if (!owner || owner->userId == selfUserId_) return std::nullopt;
  return nameOf(*owner);
}

QString CreateSecretChannelForm::stepTitle() const {
  return inLanguage([step = step_](const l10n::AppLocalizations& texts) {
    return texts.text(step == 0 ? "secretChannelStepReaders" : "secretChannelStepName");
  });
}

QString CreateSecretChannelForm::ruleLine() const {
  return inLanguage([owner = ownerLabel()](const l10n::AppLocalizations& texts) {
    return owner ? texts.text("secretChannelRuleWithOwner").arg(*owner) : texts.text("secretChannelRuleOwnerSelf");
  });
}

// The user and the owner are left out because they are readers anyway. An unknown owner excludes
// nobody, and the query narrows what remains.
QList<network::ServerMember> CreateSecretChannelForm::shownCandidates() const {
  QSet<QString> excluded{selfUserId_};
  if (const network::ServerMember* owner = ownerIn(members_)) excluded.insert(owner->userId);
  return candidatesMatching(readerCandidates(members_, excluded), picks_.query());
}

QVariantList CreateSecretChannelForm::candidateRows() const { return picks_.rows(shownCandidates(), nameOf); }

// The owner takes one place unless the user is the owner; an unknown owner is counted too. Against
// the cap of 50, a user who is not the owner can go on with 49 chosen (49 + 1 = 50) but not with
// 50, while the owner can go on with 50.
int CreateSecretChannelForm::chosenCount() const {
  const network::ServerMember* owner = ownerIn(members_);
  const bool selfOwns = owner && owner->userId == selfUserId_;
  return int(picks_.chosen().size()) + (selfOwns ? 0 : 1);
}

QString CreateSecretChannelForm::countLine() const {
  return inLanguage([n = chosenCount()](const l10n::AppLocalizations& texts) {
    return texts.text("secretChannelChosenCount").arg(n).arg(kSecretChannelReaderCap);
  });
}

QString CreateSecretChannelForm::summaryLine() const {
  // Uses the number of picks, not chosenCount(), because the line names the owner separately.
  return inLanguage([owner = ownerLabel(), n = int(picks_.chosen().size())](const l10n::AppLocalizations& texts) {
    return secretChannelSummaryLine(texts, owner, n);
  });
}

QString CreateSecretChannelForm::errorLine() const { return inLanguage(error_); }

QString CreateSecretChannelForm::forwardLabel() const {
  return inLanguage([step = step_](const l10n::AppLocalizations& texts) {
    return texts.text(step == 0 ? "secretChannelNext" : "secretChannelCreate");
  });
}

void CreateSecretChannelForm::setQuery(const QString& text) {
  if (picks_.setQuery(text)) emit changed();
}

void CreateSecretChannelForm::setChosen(const QString& userId, bool ticked) {
  if (picks_.setChosen(userId, ticked)) emit changed();
}

// On the readers step `name` is ignored and the form only moves on, clearing any error left from
// an earlier refusal.
void CreateSecretChannelForm::forward(const QString& name) {
  if (!mayGoForward()) return;
  if (step_ == 1) {
    submit(name);
    return;
  }
  step_ = 1;
  error_ = {};
  emit changed();
}

void CreateSecretChannelForm::back() {
  if (busy_ || step_ == 0) return;
  step_ = 0;
  emit changed();
}

void CreateSecretChannelForm::submit(const QString& text) {
  // Repeated here because QML can call submit() directly, without the check in forward(); the busy
  // test keeps a second press from sending a second request.
  if (busy_ || step_ != 1) return;
  const QString name = text.trimmed();
  if (name.isEmpty()) {
    error_ = [](const l10n::AppLocalizations& texts) { return texts.text("secretChannelNameRequired"); };
    emit changed();
    return;
  }
  error_ = {};
  busy_ = true;
  emit changed();
  // Captures nothing: what the coroutine needs is passed as parameters, which are copied into its
  // frame, whereas captures would go with this local lambda once submit() returns. Its own copy of
  // `create` also lets the request finish after the form has gone.
  auto run = [](QPointer<CreateSecretChannelForm> self, Create create, QString name,
                QStringList readers) -> QCoro::Task<void> {
    // Holding the error until after the try block lets one check for a vanished form cover both
    // outcomes.
    std::exception_ptr error;
    try {
      co_await create(name, readers);
    } catch (...) {
      error = std::current_exception();
    }
    if (!self) co_return;
    if (error) {
      self->busy_ = false;
      self->error_ = failureLine(error);
      const std::optional<network::ApiException> refusal = network::apiExceptionOf(error);
      // The reader count can only be changed on the first step, so this refusal leads back there
      // with the error still set.
      if (refusal && refusal->code() == QStringLiteral("SECRET_CHANNEL_FULL")) self->step_ = 0;
      emit self->changed();
      co_return;
    }
    // Still busy: the host closes.
    if (self->refreshChannels_) self->refreshChannels_();
    // Checked again because the refresh callback runs outside code, which may have destroyed the
    // form.
    if (self) emit self->created();
  };
  runDetached(QStringLiteral("creating a secret channel"), run(this, create_, name, picks_.chosen()));
}

CreateSecretChannelPageModel::CreateSecretChannelPageModel(QPointer<navigation::Router> router,
                                                           const navigation::SheetPagePush& push, QObject* parent)
    : QObject(parent), link_(this, std::move(router), push), form_(link_.form<CreateSecretChannelForm>()) {
  // The form pointer can be null, in which case the page has nothing to wait for.
  if (form_) connect(form_, &CreateSecretChannelForm::created, this, &CreateSecretChannelPageModel::back);
}

bool CreateSecretChannelPageModel::canGoBack() const { return link_.canGoBack(); }

void CreateSecretChannelPageModel::back() { link_.back(); }

QCoro::Task<void> showCreateSecretChannel(ServersEnv env, QPointer<ServerChannelsBloc> channels,
                                          QPointer<ServerMembersBloc> members, CreateSecretChannelForm::Create create,
                                          QString serverId, QPointer<navigation::Router> router) {
  // A compact window without a router falls back to the dialog.
  const bool page = !env.desktop() && router;
  auto refresh = [channels] {
    if (channels) channels->add(ServerChannelsRefreshRequested{});
  };
  // Kept as a local so that it stays in the coroutine's frame across the awaits below; `form` is
  // just the raw pointer taken from it.
  const design::SurfaceModel<CreateSecretChannelForm> model(
      new CreateSecretChannelForm(std::move(create), std::move(refresh), !page, env.translations));
  CreateSecretChannelForm* form = model.get();
  if (members) {
    // With the form as context object, the connection ends when the form does.
    QObject::connect(members, &StateHolderBase::stateChanged, form, [form, members] {
      if (members) form->setMembers(members->state());
    });
    // The signal reports only later states, so the present one is handed over by hand. The load is
    // requested last, once the connection is there to receive its result.
    form->setMembers(members->state());
    members->add(ServerMembersLoadRequested{});
  }
  if (page) {
    co_await navigation::pushSheetPage(router, serverLocation(serverId) + QStringLiteral("/secret-channels/new"), form);
    co_return;
  }
  design::SheetSpec sheet;
  sheet.maxWidth = 480;
  sheet.content.url = QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/CreateSecretChannelDialog.qml"));
  sheet.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(form)}};
  co_await env.overlays.showAdaptiveSheet(std::move(sheet));
}

}  // namespace ravok::servers
