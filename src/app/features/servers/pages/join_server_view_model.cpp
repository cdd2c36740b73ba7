/*
 * Turns the states of a join holder into the step and texts a join form shows, and the form's
 * actions into events for that holder. A state change runs `follow`, which remembers the preview,
 * signals the view and hands the result over when the state is joined. Submitting, joining and
 * restarting do nothing while the holder is busy, but typing still updates the code.
 */
#include "features/servers/pages/join_server_view_model.h"

#include "l10n/app_localizations.h"

namespace ravok::servers {

std::unique_ptr<JoinServerBloc> joinServerBloc(InviteLookups& invites, MemberOf memberOf, std::optional<QString> code) {
  auto bloc = std::make_unique<JoinServerBloc>(invites, std::move(memberOf));
  if (code) bloc->add(JoinPreviewRequested{*code});
  return bloc;
}

QString upperCaseFormatted(const QString& typed) {
  // toUpper keeps the length of every code character; a text it would lengthen stays as typed,
  // so the caret stays where the user left it.
  const QString upper = typed.toUpper();
  // "ab1" gives "AB1"; "ß" would become "SS", two characters for one, and so stays "ß".
  return upper.size() == typed.size() ? upper : typed;
}

JoinServerViewModel::JoinServerViewModel(std::unique_ptr<JoinServerBloc> bloc, std::optional<QString> code,
                                         bool inDialog, l10n::Translations& translations, OnJoined onJoined,
                                         QObject* parent)
    : QObject(parent),
      bloc_(std::move(bloc)),
      code_(code.value_or(QString())),
      inDialog_(inDialog),
      translations_(translations),
      onJoined_(std::move(onJoined)) {
  connect(bloc_.get(), &StateHolderBase::stateChanged, this, &JoinServerViewModel::follow);
  connect(&translations_, &l10n::Translations::changed, this, &JoinServerViewModel::changed);
  // The holder may have been given a lookup before the connection above existed, so its current
  // state is taken once here.
  follow();
}

JoinServerViewModel::~JoinServerViewModel() {
  // The holder goes with the body: an answer still on its way changes nothing.
  bloc_->close();
}

void JoinServerViewModel::follow() {
  const JoinServerState& state = bloc_->state();
  // Stored before the signal, so getters called from it see the new preview. Later states do not
  // clear it, which lets the joining step go on showing it.
  if (const auto* ready = std::get_if<JoinServerReady>(&state)) shownPreview_ = ready->preview;
  emit changed();
  const auto* joined = std::get_if<JoinServerJoined>(&state);
  if (joined && !handedOver_) {
    // Set before the callback, so a state change caused by it cannot hand the result over a second
    // time.
    handedOver_ = true;
    if (onJoined_) onJoined_(joined->result);
    emit joinedNow();
  }
}

QString JoinServerViewModel::step() const {
  const JoinServerState& state = bloc_->state();
  if (std::holds_alternative<JoinServerEntry>(state) || std::holds_alternative<JoinServerChecking>(state)) {
    return QStringLiteral("entry");
  }
  if (std::holds_alternative<JoinServerReady>(state)) return QStringLiteral("preview");
  // Joining or joined: the preview stays when one was shown.
  return shownPreview_ ? QStringLiteral("preview") : QStringLiteral("progress");
}

QString JoinServerViewModel::failureLine() const {
  const auto* entry = std::get_if<JoinServerEntry>(&bloc_->state());
  // The state holds a function of the texts, not a finished line, so the failure is worded in the
  // current language on each read. A language change emits `changed`, which has the view read it
  // again.
  if (!entry || !entry->failure) return QString();
  const QString locale = translations_.localeName();
  return entry->failure(l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale));
}

QString JoinServerViewModel::previewName() const { return shownPreview_ ? shownPreview_->name : QString(); }

QString JoinServerViewModel::previewSubtitle() const {
  if (!shownPreview_) return QString();
  const QString locale = translations_.localeName();
  return shownPreview_->subtitleIn(l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale));
}

QString JoinServerViewModel::typed(const QString& text) {
  const QString formatted = upperCaseFormatted(text);
  if (formatted != code_) {
    code_ = formatted;
    emit changed();
  }
  return formatted;
}

void JoinServerViewModel::submit() {
  // Only the submitted copy is trimmed; `code_`, and with it the field, keeps its spaces.
  const QString trimmed = code_.trimmed();
  if (trimmed.isEmpty() || busy()) return;
  bloc_->add(JoinPreviewRequested{trimmed});
}

void JoinServerViewModel::join() {
  if (busy()) return;
  bloc_->add(JoinConfirmed{});
}

void JoinServerViewModel::notThisOne() {
  if (busy()) return;
  bloc_->add(JoinRestarted{});
}

}  // namespace ravok::servers
