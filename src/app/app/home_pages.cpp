#include "app/home_pages.h"

#include <QPointer>

#include "core/navigation/router.h"
#include "features/auth/bloc/auth_bloc.h"
#include "features/home/home_shell_view_model.h"
#include "l10n/app_localizations.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::app {
namespace {

// The signed-in user as the session owner knows them.
class SessionIdentity final : public home::SessionIdentitySource {
 public:
  explicit SessionIdentity(auth::AuthBloc& bloc) : bloc_(&bloc) {
    connect(&bloc, &StateHolderBase::stateChanged, this, &SessionIdentity::changed);
  }
  bool authenticated() const override { return running(); }
  QString userId() const override { return running() ? running()->userId : QString(); }
  QString username() const override { return running() ? running()->username.value_or(QString()) : QString(); }

 private:
  const auth::Authenticated* running() const {
    return bloc_ ? std::get_if<auth::Authenticated>(&bloc_->state()) : nullptr;
  }
  QPointer<auth::AuthBloc> bloc_;
};

struct HomePagesShared {
  explicit HomePagesShared(HomePagesParts p) : parts(p), identity(*parts.session) {}

  home::ShellSources sources() { return {.session = &identity}; }

  HomePagesParts parts;
  SessionIdentity identity;
};

}  // namespace

std::shared_ptr<void> addHomePages(PageDirectory& directory, HomePagesParts parts) {
  auto shared = std::make_shared<HomePagesShared>(parts);
  HomePagesShared* s = shared.get();
  const PageDirectory* screens = &directory;
  directory.add(navigation::Router::kShellPage,
                {QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Home/HomeShellPage.qml")),
                 [s, screens](const navigation::RoutePage&, QObject* parent) -> QObject* {
                   home::ShellPageMaker branchPage = [screens](const navigation::RoutePage& page) {
                     const PageScreen made = screenFor(*screens, page);
                     return home::ShellPageView{made.view, made.viewModel};
                   };
                   return new home::HomeShellViewModel(*s->parts.router, s->sources(), *s->parts.overlays,
                                                       std::move(branchPage), s->parts.translations, parent);
                 }});
  return shared;
}

}  // namespace ravok::app
