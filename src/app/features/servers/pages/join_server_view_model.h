#pragma once
// The body of joining a server, in its dialog or on its page: the code entry (the field, its
// failure line, "Look up") and the preview (the server's name and member count, "Join", "Not this
// one"), or a progress indicator while joining a server the user is in already. The typed code is
// kept here, upper-cased as it is typed, so it survives every step. The body hands the result to
// `onJoined` once, when its holder has joined.
//
// Main thread. The holder is the body's own; a late answer after the body went opens nothing.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "features/servers/bloc/join_server_bloc.h"

namespace ravok::l10n {
class Translations;
}

namespace ravok::servers {

// A holder over the invites and the membership check; with a code (even an empty one) it starts
// looking it up at once.
std::unique_ptr<JoinServerBloc> joinServerBloc(InviteLookups& invites, MemberOf memberOf, std::optional<QString> code);

// The code as typed, upper-cased, its length (so the caret) kept.
QString upperCaseFormatted(const QString& typed);

class JoinServerViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The join flow makes its body")
  Q_PROPERTY(bool inDialog READ inDialog CONSTANT)
  Q_PROPERTY(QString code READ code NOTIFY changed)
  // "entry", "preview" or "progress".
  Q_PROPERTY(QString step READ step NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString failureLine READ failureLine NOTIFY changed)
  Q_PROPERTY(QString previewName READ previewName NOTIFY changed)
  Q_PROPERTY(QString previewSubtitle READ previewSubtitle NOTIFY changed)

 public:
  using OnJoined = std::function<void(const network::ServerJoinResult&)>;

  // `code` is the field's first text (a link's code, normalised by the opener).
  JoinServerViewModel(std::unique_ptr<JoinServerBloc> bloc, std::optional<QString> code, bool inDialog,
                      l10n::Translations& translations, OnJoined onJoined, QObject* parent = nullptr);
  ~JoinServerViewModel() override;

  bool inDialog() const { return inDialog_; }
  const QString& code() const { return code_; }
  QString step() const;
  bool busy() const { return bloc_->busy(); }
  QString failureLine() const;
  QString previewName() const;
  QString previewSubtitle() const;
  JoinServerBloc& bloc() { return *bloc_; }

  // The field's text as the user left it; answers it upper-cased, for the field to take.
  Q_INVOKABLE QString typed(const QString& text);
  // "Look up" or the submit key: the trimmed code, unless empty or busy.
  Q_INVOKABLE void submit();
  Q_INVOKABLE void join();
  Q_INVOKABLE void notThisOne();

  // The page's way back; none: the button does nothing.
  void setBack(std::function<void()> back) { back_ = std::move(back); }
  Q_INVOKABLE void back() {
    if (back_) back_();
  }

 signals:
  void changed();
  // Once, after `onJoined` ran: the dialog closes.
  void joinedNow();

 private:
  std::function<void()> back_;
  void follow();

  std::unique_ptr<JoinServerBloc> bloc_;
  QString code_;
  bool inDialog_;
  l10n::Translations& translations_;
  OnJoined onJoined_;
  // The last preview shown: it stays while joining.
  std::optional<network::ServerInvitePreview> shownPreview_;
  bool handedOver_ = false;
};

}  // namespace ravok::servers
