/*
 * Installs one thread kit for QML and adapts the app-link door to it. A tapped app link reaches
 * AppLinkDoorPort, which passes it to the door with the mounted screen's context, or with its own
 * RouterContext when none is mounted; a failure comes back as one line of text.
 */
#include "app/thread_kit_install.h"

#include "core/network/api_exception.h"

namespace ravok::app {

// A screen for links tapped while no navigator is mounted: pages go on the router's stack, and a
// server invite goes to the session owner, which opens its join flow as for a link from outside.
class AppLinkDoorPort::RouterContext final : public deeplink::LinkContext {
 public:
  RouterContext(deeplink::AppLinkDoor& door, deeplink::LinkRouter* links) : door_(door), links_(links) {}

  void push(const QString& location) override {
    if (links_) links_->push(location);
  }
  // Without a code nothing happens. With one, the invite is handed to the door and the task ends
  // without awaiting a join.
  QCoro::Task<void> showJoinServer(std::optional<QString> code) override {
    if (code) door_.hand(deeplink::ExternalInviteTokenReceived{*code});
    co_return;
  }

 private:
  deeplink::AppLinkDoor& door_;
  deeplink::LinkRouter* links_;
};

AppLinkDoorPort::AppLinkDoorPort(deeplink::AppLinkDoor& door, deeplink::LinkRouter* links,
                                 const l10n::Translations* translations)
    : door_(door),
      links_(links),
      translations_(translations),
      routerContext_(std::make_unique<RouterContext>(door, links)) {}

AppLinkDoorPort::~AppLinkDoorPort() = default;

void AppLinkDoorPort::open(const QUrl& uri, QPointer<QQuickItem>, std::optional<QString> confirmedBy,
                           std::function<void(QString line)> onFailed) {
  deeplink::LinkContext* mounted = links_ ? links_->mountedContext() : nullptr;
  const l10n::Translations* translations = translations_;
  // Captures the translations pointer, not this, and reads the language only on failure; an
  // unsupported one gives English.
  auto failed = [translations, onFailed = std::move(onFailed)](std::exception_ptr error) {
    if (!onFailed) return;
    const QString language = translations ? translations->localeName() : QString();
    const l10n::AppLocalizations texts =
        l10n::AppLocalizations::lookup(l10n::isSupported(language) ? language : QStringLiteral("en"));
    onFailed(network::apiFailureLine(texts, error));
  };
  door_.open(uri, mounted ? mounted : routerContext_.get(), std::move(confirmedBy), std::move(failed));
}

ThreadKitInstallation::ThreadKitInstallation(design::OverlayPresenter& overlays, ThreadKitServices services) {
  // Without a door service door_ stays null, and the kit gets a null link door.
  if (services.door) door_ = std::make_unique<AppLinkDoorPort>(*services.door, services.links, services.translations);
  kit_ = std::make_unique<design::ThreadKit>(design::LinkPorts{&overlays, &launcher_, door_.get(), &clipboard_});
  kit_->emojiPrefs = services.emojiPrefs;
  design::ThreadKit::install(kit_.get());
}

ThreadKitInstallation::~ThreadKitInstallation() {
  // Clears only its own kit: a newer installation may already have replaced it.
  if (design::ThreadKit::current() == kit_.get()) design::ThreadKit::install(nullptr);
}

}  // namespace ravok::app
