/*
 * Runs the join and create forms in two shapes and opens the server that comes out of them. The
 * show functions are coroutines: with desktop surfaces they await a sheet whose view model leaves
 * its result in a shared slot, then open that server; otherwise they push a page and finish. The
 * page models have no flow waiting for them, so their result callbacks queue the opening through
 * `later`. The server list is held by QPointer throughout, as it may go away before a form is
 * submitted.
 */
#include "features/servers/server_flows.h"

#include <QMetaObject>
#include <QVariantMap>
#include <memory>

#include "core/deeplink/app_links.h"
#include "features/servers/bloc/server_list_bloc.h"

namespace ravok::servers {

namespace {

QUrl viewUrl(const char* file) {
  return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/") + QLatin1String(file));
}

// Runs `move` on the next loop turn, unless the router is gone by then.
void later(const ServerOpeners& openers, std::function<void(const ServerOpeners&)> move) {
  // The router is also the context object of the queued call, so Qt drops the call if the router
  // is destroyed first. That is why the moves passed in may use `o.router` without testing it.
  if (!openers.router) return;
  QMetaObject::invokeMethod(
      openers.router.data(), [openers, move = std::move(move)] { move(openers); }, Qt::QueuedConnection);
}

// The parameters are taken by value because the coroutine keeps them in its own frame; a reference
// could dangle once the caller has returned.
QCoro::Task<std::optional<network::ServerSummary>> membershipIn(QPointer<ServerListBloc> list, QString serverId) {
  if (!list) co_return std::nullopt;
  co_return co_await list->memberOf(std::move(serverId));
}

QCoro::Task<network::ServerSummary> createIn(QPointer<ServerListBloc> list, QString name) {
  // Thrown inside a coroutine, so the error reaches whoever awaits the task, like a failed
  // request, and not the code that merely calls this.
  if (!list) throw std::runtime_error("the server list is gone");
  co_return co_await list->createServer(std::move(name));
}

CreateServerViewModel::Create creatorOver(QPointer<ServerListBloc> list) {
  return [list](QString name) { return createIn(list, std::move(name)); };
}

// Back from a page: one page down, or the servers branch when there is none.
std::function<void()> backFrom(const ServerOpeners& openers) {
  return [openers] {
    later(openers, [](const ServerOpeners& o) {
      if (o.router->canPop()) {
        o.router->pop();
      } else {
        o.router->go(QStringLiteral("/servers"));
      }
    });
  };
}

}  // namespace

MemberOf memberOfList(QPointer<ServerListBloc> list) {
  return [list](QString serverId) { return membershipIn(list, std::move(serverId)); };
}

QCoro::Task<void> showJoinServer(ServerFlows flows, QPointer<QObject> context, std::optional<QString> code) {
  if (code) {
    if (const std::optional<QString> normalised = deeplink::normalizeServerInviteCode(*code)) code = normalised;
  }
  if (!flows.env.desktop()) {
    // A code that does not normalise is never written into a location: the page opens empty.
    const bool usable = code && deeplink::normalizeServerInviteCode(*code);
    if (flows.openers.router) {
      flows.openers.router->push(usable ? deeplink::joinServerLocation(*code) : QStringLiteral("/servers/join"));
    }
    co_return;
  }
  const ServerOpeners openers = flows.openers;
  // Shared between this coroutine and the model's callback. The callback keeps its own reference,
  // so a result that comes after the flow has ended still writes to live memory and is simply not
  // read.
  auto joined = std::make_shared<std::optional<network::ServerJoinResult>>();
  const design::SurfaceModel<JoinServerViewModel> model(new JoinServerViewModel(
      joinServerBloc(flows.invites, memberOfList(openers.list), code), code, true, flows.env.translations,
      [joined](const network::ServerJoinResult& result) { *joined = result; }));
  design::SheetSpec sheet;
  sheet.maxWidth = 380;
  sheet.content.url = viewUrl("JoinServerDialog.qml");
  sheet.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}};
  const std::optional<QVariant> answer = co_await flows.env.overlays.showAdaptiveSheet(std::move(sheet));
  // Closed by its close control: nothing, whatever the holder learns afterwards.
  if (!answer || !*joined || !context) co_return;
  openJoinedServer(openers, **joined);
}

QCoro::Task<void> showCreateServer(ServerFlows flows, QPointer<QObject> context) {
  if (!flows.env.desktop()) {
    if (flows.openers.router) flows.openers.router->push(QStringLiteral("/servers/create"));
    co_return;
  }
  const ServerOpeners openers = flows.openers;
  auto created = std::make_shared<std::optional<network::ServerSummary>>();
  const design::SurfaceModel<CreateServerViewModel> model(
      new CreateServerViewModel(creatorOver(openers.list), true, flows.env.translations,
                                [created](const network::ServerSummary& server) { *created = server; }));
  design::SheetSpec sheet;
  sheet.maxWidth = 560;
  sheet.content.url = viewUrl("CreateServerDialog.qml");
  sheet.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}};
  const std::optional<QVariant> answer = co_await flows.env.overlays.showAdaptiveSheet(std::move(sheet));
  // `context` is tested after the await because the screen that asked may have been destroyed
  // while the sheet was up; the QPointer then reads null and nothing opens.
  if (!answer || !*created || !context) co_return;
  openServer(openers, serverArgsOfSummary(**created));
}

JoinServerViewModel* joinServerPageModel(const ServerFlows& flows, std::optional<QString> code, QObject* parent) {
  const ServerOpeners openers = flows.openers;
  auto* model = new JoinServerViewModel(
      joinServerBloc(flows.invites, memberOfList(openers.list), code), code, false, flows.env.translations,
      [openers](const network::ServerJoinResult& result) {
        // The result is captured by copy: the queued move runs after this callback has returned,
        // when the reference may no longer be valid.
        later(openers, [result](const ServerOpeners& o) { openJoinedServer(o, result); });
      },
      parent);
  model->setBack(backFrom(openers));
  return model;
}

CreateServerViewModel* createServerPageModel(const ServerFlows& flows, QObject* parent) {
  const ServerOpeners openers = flows.openers;
  auto* model = new CreateServerViewModel(
      creatorOver(openers.list), false, flows.env.translations,
      [openers](const network::ServerSummary& server) {
        later(openers, [server](const ServerOpeners& o) { openServer(o, serverArgsOfSummary(server)); });
      },
      parent);
  model->setBack(backFrom(openers));
  return model;
}

}  // namespace ravok::servers
