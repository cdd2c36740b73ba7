// Loading the emoji asset (read and parse) and one search keystroke over the whole catalogue, as
// the picker runs them: the first search of a language also builds its index, counted apart.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "shared/emoji/emoji_catalogue.h"
#include "support/task_helpers.h"

using namespace ravok::emoji;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  constexpr int kLoads = 20;
  double bestLoadMs = 1e9;
  for (int i = 0; i < kLoads; ++i) {
    QElapsedTimer timer;
    timer.start();
    EmojiCatalogueLoader loader(readEmojiAsset);
    const auto catalogue = ravok::test::await(loader.load());
    bestLoadMs = std::min(bestLoadMs, timer.nsecsElapsed() / 1e6);
    if (catalogue->entries().empty()) return 1;
  }
  const auto catalogue = ravok::test::await(EmojiCatalogue::load());

  for (const char* language : {"en", "tr"}) {
    QElapsedTimer timer;
    timer.start();
    catalogue->search(QStringLiteral("a"), QString::fromLatin1(language));
    const double indexMs = timer.nsecsElapsed() / 1e6;

    // Every prefix of a few typed queries, as keystrokes.
    const QStringList typed = {QStringLiteral("smiling face with heart"), QStringLiteral("red heart"),
                               QStringLiteral("flag tr"), QStringLiteral("el"), QStringLiteral(":thumbs up:")};
    int keystrokes = 0;
    qsizetype found = 0;
    std::vector<double> times;
    timer.restart();
    for (int round = 0; round < 20; ++round) {
      for (const QString& query : typed) {
        for (qsizetype n = 1; n <= query.size(); ++n) {
          QElapsedTimer one;
          one.start();
          found += catalogue->search(query.left(n), QString::fromLatin1(language)).size();
          times.push_back(one.nsecsElapsed() / 1e3);
          ++keystrokes;
        }
      }
    }
    const double meanUs = timer.nsecsElapsed() / 1e3 / keystrokes;
    std::sort(times.begin(), times.end());
    // The worst keystroke on a shared machine is mostly the scheduler's: the 99th percentile beside it.
    std::printf(
        "%s: index built in %.2f ms; search keystroke mean %.1f us, p99 %.1f us, worst %.1f us (%d keystrokes, "
        "%lld hits)\n",
        language, indexMs, meanUs, times[times.size() * 99 / 100], times.back(), keystrokes,
        static_cast<long long>(found));
  }
  std::printf("load (read + parse, %zu entries): best of %d %.2f ms\n", catalogue->entries().size(), kLoads,
              bestLoadMs);
  return 0;
}
