// Not run by CTest. Filtering the slash menu of 25 bots × 50 commands on each keystroke, beside a
// plain loop that folds and compares the same 1,250 names, in the same run; prints both and their
// ratio (medians of the rounds). Build it in Release (the bench preset) for figures.
#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "shared/bots/slash_query.h"
#include "shared/text/text_helpers.h"

using namespace ravok;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 201;
  const char* words[] = {"roll", "flip", "kick", "ban", "play", "skip", "queue", "poll", "remind", "weather"};
  QList<CommandBot> bots;
  QStringList names;
  for (int b = 0; b < 25; ++b) {
    CommandBot bot(QStringLiteral("bot-%1").arg(b), QStringLiteral("Helper %1").arg(b));
    bot.username = QStringLiteral("helper%1").arg(b);
    bot.displayName = QStringLiteral("Helper Number %1").arg(b);
    for (int c = 0; c < 50; ++c) {
      const QString name = QStringLiteral("%1%2").arg(QString::fromLatin1(words[c % 10])).arg(c);
      bot.commands.append(BotCommand(name));
      names << name;
    }
    bots.append(bot);
  }
  // The keystrokes of typing "/remind4".
  const QStringList typed{"/", "/r", "/re", "/rem", "/remi", "/remin", "/remind", "/remind4"};
  std::vector<double> menu;
  std::vector<double> plain;
  qsizetype sink = 0;
  for (int r = 0; r < rounds; ++r) {
    QElapsedTimer t;
    t.start();
    for (const QString& text : typed) {
      for (const bots::SlashMenuGroup& g : bots::slashMenuGroups(bots, *bots::activeSlashQuery(text))) {
        sink += g.commands.size();
      }
    }
    menu.push_back(double(t.nsecsElapsed()) / typed.size());
    t.restart();
    for (const QString& text : typed) {
      const QString q = text::foldForSearch(text.mid(1));
      for (const QString& name : names) sink += text::foldForSearch(name).startsWith(q) ? 1 : 0;
    }
    plain.push_back(double(t.nsecsElapsed()) / typed.size());
  }
  const double m = median(menu);
  const double p = median(plain);
  std::printf(
      "slash menu of 1250 commands, per keystroke: %.1f us; plain fold-and-compare loop: %.1f us; "
      "ratio %.2f (rounds %d, sink %lld)\n",
      m / 1000, p / 1000, m / p, rounds, static_cast<long long>(sink));
  return 0;
}
