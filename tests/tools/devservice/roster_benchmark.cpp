// Benchmark (run by hand, not by ctest): a server's roster of 5,000 members read whole through the
// app's client (ServerApi::listMembers: ten pages of 500, each parsed into members and merged by
// user id), beside its anchor, the same ten pages fetched with bare GETs (the same socket stack and
// token, the bodies read and nothing parsed), in turn, run after run. A second figure sets the
// same pages fetched through the app's HTTP client (its steps, the token read from the secure store
// for each request, nothing parsed) beside the bare GETs, to tell the client's own cost from the
// roster's reading. The service runs as a process of its own (ravok-devservice --control) and seats
// the members. Build in Release to compare:
//   roster_benchmark [runs = 15] [members = 5000]

#include <sys/resource.h>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <cstdio>

#include "media_side.h"
#include "service_process.h"
#include "support/paired_runs.h"
#include "support/task_helpers.h"

namespace ravok::devservice::test {
namespace {

using ravok::test::await;
using ravok::test::waitUntil;

QNetworkReply* get(QNetworkAccessManager& network, const QUrl& url, const QString& token) {
  QNetworkRequest request(url);
  request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  request.setRawHeader("X-Ravok-App-Version", "1.0.11");
  QNetworkReply* reply = network.get(request);
  waitUntil([&] { return reply->isFinished(); }, 30000);
  if (reply->error() != QNetworkReply::NoError) {
    throw std::runtime_error("a bare page failed: " + reply->errorString().toStdString());
  }
  reply->deleteLater();
  return reply;
}

// The address of each page of the roster, found once by following its cursors.
QList<QUrl> pagesOf(QNetworkAccessManager& network, const QUrl& base, const QString& serverId, const QString& token) {
  QList<QUrl> pages;
  QString cursor;
  do {
    QUrl url = base.resolved(QUrl(QStringLiteral("/v1/servers/%1/members").arg(serverId)));
    QUrlQuery query{{QStringLiteral("limit"), QStringLiteral("500")}};
    if (!cursor.isEmpty()) query.addQueryItem(QStringLiteral("after"), cursor);
    url.setQuery(query);
    pages << url;
    cursor = QJsonDocument::fromJson(get(network, url, token)->readAll()).object().value("next_cursor").toString();
  } while (!cursor.isEmpty());
  return pages;
}

// Seconds of one whole read of the roster's pages with plain GETs, their bodies read.
double bareGets(QNetworkAccessManager& network, const QList<QUrl>& pages, const QString& token) {
  return ravok::test::secondsOf([&] {
    for (const QUrl& page : pages) {
      if (get(network, page, token)->readAll().isEmpty()) throw std::runtime_error("an empty page");
    }
  });
}

int benchmark(int runs, int members) {
  ServiceProcess service({QStringLiteral("--control")});
  const QUrl base = service.baseUrl();
  auto owner = signedUpCore(base, "owner", [&service](const QString& email) { return service.mailedCode(email); });
  const network::ServerSummary server = await(owner->servers->createServer(QStringLiteral("Roster")));
  QElapsedTimer seating;
  seating.start();
  service.control(QStringLiteral("seat %1 %2 guest").arg(server.id).arg(members - 1));
  std::printf("seated %d members in %lld ms\n", members - 1, static_cast<long long>(seating.elapsed()));
  const QString token = owner->accessToken();
  QNetworkAccessManager network;
  // Warm both roads once: connections, the service's statement cache.
  if (await(owner->servers->listMembers(server.id)).size() != members) throw std::runtime_error("the roster is short");
  const QList<QUrl> pages = pagesOf(network, base, server.id, token);
  std::printf("%lld pages\n", static_cast<long long>(pages.size()));

  ravok::test::printLoad("before");
  const ravok::test::PairedFigure figure = ravok::test::pairedRuns(
      runs, [&] { return bareGets(network, pages, token) * 1000; },
      [&] {
        return ravok::test::secondsOf([&] {
                 if (await(owner->servers->listMembers(server.id)).size() != members) {
                   throw std::runtime_error("the roster is short");
                 }
               }) *
               1000;
      });
  ravok::test::printFigure("the roster through listMembers vs bare GETs of its pages", figure, "ms");
  const ravok::test::PairedFigure client = ravok::test::pairedRuns(
      runs, [&] { return bareGets(network, pages, token) * 1000; },
      [&] {
        return ravok::test::secondsOf([&] {
                 for (const QUrl& page : pages) {
                   network::QueryList query;
                   for (const auto& [key, value] : QUrlQuery(page).queryItems(QUrl::FullyDecoded))
                     query.append({key, value});
                   await(owner->api->call("GET", page.path(), std::nullopt, query));
                 }
               }) *
               1000;
      });
  ravok::test::printFigure("the same pages through the app's HTTP client vs bare GETs", client, "ms");
  // The client's own processor time per roster: where no core is free, the times above follow it.
  const auto cpuMs = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
  };
  const double before = cpuMs();
  for (int i = 0; i < runs; ++i) bareGets(network, pages, token);
  const double bare = cpuMs();
  for (int i = 0; i < runs; ++i) await(owner->servers->listMembers(server.id));
  std::printf("client processor time per roster: bare GETs %.1f ms, listMembers %.1f ms\n", (bare - before) / runs,
              (cpuMs() - bare) / runs);
  ravok::test::printLoad("after");
  return figure.ratio <= 1.2 ? 0 : 2;
}

}  // namespace
}  // namespace ravok::devservice::test

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
  const int members = argc > 2 ? std::atoi(argv[2]) : 5000;
  try {
    return ravok::devservice::test::benchmark(runs, members);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "roster_benchmark: %s\n", e.what());
    return 1;
  }
}
