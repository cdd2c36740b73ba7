/*
 * Takes a typed name through one creation request at a time and tells the form how it went. submit
 * checks the name and starts a detached coroutine, which either stores a failure line or hands the
 * new server to onCreated_. Error lines are kept as functions of the texts, so they follow a
 * change of language.
 */
#include "features/servers/pages/create_server_view_model.h"

#include "core/base/task.h"
#include "core/network/api_exception.h"
#include "l10n/app_localizations.h"

namespace ravok::servers {

namespace {

QString inLanguage(const TextLine& line, const l10n::Translations& translations) {
  if (!line) return QString();
  const QString locale = translations.localeName();
  return line(l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale));
}

}  // namespace

CreateServerViewModel::CreateServerViewModel(Create create, bool inDialog, l10n::Translations& translations,
                                             OnCreated onCreated, QObject* parent)
    : QObject(parent),
      create_(std::move(create)),
      inDialog_(inDialog),
      translations_(translations),
      onCreated_(std::move(onCreated)) {
  connect(&translations_, &l10n::Translations::changed, this, &CreateServerViewModel::changed);
}

QString CreateServerViewModel::nameError() const { return inLanguage(nameError_, translations_); }

QString CreateServerViewModel::failure() const { return inLanguage(failure_, translations_); }

void CreateServerViewModel::edited() {
  // With no line showing, typing emits nothing.
  if (!nameError_ && !failure_) return;
  nameError_ = {};
  failure_ = {};
  emit changed();
}

void CreateServerViewModel::submit(const QString& text) {
  const QString name = text.trimmed();
  if (busy_) return;
  if (name.isEmpty()) {
    nameError_ = [](const l10n::AppLocalizations& texts) { return texts.text("serverCreateNameRequired"); };
    emit changed();
    return;
  }
  // Set before the coroutine is called, since it starts running at once and may already clear the
  // flag on a quick failure.
  busy_ = true;
  failure_ = {};
  emit changed();
  // Captures nothing: the lambda object is gone once submit returns, while parameters are copied
  // into the coroutine and survive its waits.
  auto run = [](QPointer<CreateServerViewModel> self, Create create, QString name) -> QCoro::Task<void> {
    std::exception_ptr error;
    network::ServerSummary created;
    try {
      created = co_await create(name);
    } catch (...) {
      error = std::current_exception();
    }
    if (!self) co_return;
    if (error) {
      self->busy_ = false;
      self->failure_ = failureLine(error);
      emit self->changed();
      co_return;
    }
    // Still busy: the opener closes the dialog or leaves the page.
    if (self->onCreated_) self->onCreated_(created);
    // onCreated_ may have destroyed this model, so the pointer is checked again.
    if (self) emit self->createdNow();
  };
  runDetached(QStringLiteral("creating a server"), run(this, create_, name));
}

}  // namespace ravok::servers
