// sync_core_child: a sync core in a process of its own, for tests that end it at any moment.
//
//   sync_core_child --service <url> --folder <data folder> [--send <n>] [--receive <n>]
//
// Takes up the session stored in the folder, starts the signed-in services (which flush what an
// earlier run left queued), sends n texts to the folder's direct conversation and n to its group,
// and exits with 0 once the outbox is empty (3 when it does not empty in time). With
// RAVOK_KILL_AT=<moment>:<n> in the environment it ends itself with SIGKILL the n-th time the
// outbox reaches that moment (enqueueWritten, enqueueCommitted, frameWritten, sentMarkDue,
// sentMarked).
//
// With --receive the message router takes what the service hands over: the child exits with 0
// once its store holds n messages of others and their acknowledgements have reached the service
// (3 when that does not happen in time). RAVOK_KILL_AT=<moment>:<n> then names the router's
// moments (received, committed, acknowledged), counted over "new_message" events.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <atomic>
#include <csignal>
#include <cstdio>

#include "sync_core.h"

namespace {

using ravok::sync::OutboxProbe;
using ravok::sync::RouterProbe;

std::optional<RouterProbe> routerProbeNamed(const QString& name) {
  const std::pair<const char*, RouterProbe> names[] = {{"received", RouterProbe::received},
                                                       {"committed", RouterProbe::committed},
                                                       {"acknowledged", RouterProbe::acknowledged}};
  for (const auto& [text, probe] : names) {
    if (name == QLatin1String(text)) return probe;
  }
  return std::nullopt;
}

// Until the store holds `expected` messages of others and the router is idle; then until the
// acknowledgements are written (the socket batches them) and the service has read them.
bool receive(ravok::devservice::test::SyncCore& core, qint64 expected) {
  const QString own = core.userId();
  const auto held = [&] {
    return core.scalar(QStringLiteral("SELECT COUNT(*) FROM messages WHERE sender_id != '%1'").arg(own)) >= expected &&
           core.router->handlersRunning() == 0;
  };
  if (!ravok::test::waitUntil(held, 15000)) return false;
  ravok::test::waitUntil([] { return false; }, int(ravok::network::WsManager::kAckDelay.count()) + 50);
  return ravok::test::await(core.ws->confirmSent());
}

std::optional<OutboxProbe> probeNamed(const QString& name) {
  const std::pair<const char*, OutboxProbe> names[] = {{"enqueueWritten", OutboxProbe::enqueueWritten},
                                                       {"enqueueCommitted", OutboxProbe::enqueueCommitted},
                                                       {"frameWritten", OutboxProbe::frameWritten},
                                                       {"sentMarkDue", OutboxProbe::sentMarkDue},
                                                       {"sentMarked", OutboxProbe::sentMarked}};
  for (const auto& [text, probe] : names) {
    if (name == QLatin1String(text)) return probe;
  }
  return std::nullopt;
}

QString firstId(ravok::devservice::test::SyncCore& core, const char* type) {
  auto query = [type](ravok::storage::Connection& c) {
    return c.selectFirst(
        QStringLiteral("SELECT id FROM conversations WHERE conv_type = '%1' ORDER BY rowid").arg(QLatin1String(type)),
        [](const ravok::storage::Row& r) { return r.value<QString>(0); });
  };
  return ravok::test::await(core.db->run(std::move(query))).value_or(QString());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  const QCommandLineOption serviceOption("service", "The loopback service.", "url");
  const QCommandLineOption folderOption("folder", "The data folder.", "path");
  const QCommandLineOption sendOption("send", "Texts to send to each conversation.", "n", "0");
  const QCommandLineOption receiveOption("receive", "Messages of others to hold before the end.", "n");
  parser.addOptions({serviceOption, folderOption, sendOption, receiveOption});
  parser.process(app);

  ravok::devservice::test::SyncCore core(QUrl(parser.value(serviceOption)), parser.value(folderOption));
  const QStringList killAt = qEnvironmentVariable("RAVOK_KILL_AT").split(QLatin1Char(':'));
  if (const std::optional<OutboxProbe> point = probeNamed(killAt.value(0))) {
    auto left = std::make_shared<std::atomic<int>>(killAt.value(1).toInt());
    core.outbox->setProbe([point, left](OutboxProbe reached, const QString&) {
      if (reached == *point && --*left <= 0) std::raise(SIGKILL);
    });
  }
  if (parser.isSet(receiveOption)) {
    core.route();
    if (const std::optional<RouterProbe> point = routerProbeNamed(killAt.value(0))) {
      auto left = std::make_shared<int>(killAt.value(1).toInt());
      core.router->setProbe([point, left](RouterProbe reached, const QString&) {
        if (reached == *point && --*left <= 0) std::raise(SIGKILL);
      });
    }
    if (!core.start()) return 2;
    return receive(core, parser.value(receiveOption).toLongLong()) ? 0 : 3;
  }
  if (!core.start()) {
    std::fprintf(stderr, "sync_core_child: the socket did not connect\n");
    return 2;
  }
  const QString direct = firstId(core, "direct");
  const QString group = firstId(core, "group");
  const int count = parser.value(sendOption).toInt();
  for (int i = 0; i < count; ++i) {
    core.sendText(direct, QStringLiteral("direct %1").arg(i));
    core.sendText(group, QStringLiteral("group %1").arg(i));
  }
  return core.outboxDrained() ? 0 : 3;
}
