// ravok-testbot: the loopback service's test bot. Run it with the gateway's address; it reads the
// bot's secret key text from the first line of its standard input (never from its arguments, the
// environment or a file) and runs until "stop" is read or the input closes. Later lines: "hold" and
// "release" hold "ponder"'s answers back and let them go; "declare" sends its list again with one
// command more ("coin").
//
//   ravok-testbot ws://127.0.0.1:PORT/v1/bots/ws

#include <unistd.h>

#include <QCoreApplication>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTextStream>
#include <cstdio>

#include "test_bot_program.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 2) {
    std::fputs("usage: ravok-testbot GATEWAY_URL (the key text on standard input)\n", stderr);
    return 2;
  }
  QTextStream in(stdin);
  auto identity = ravok::devservice::TestBotProgram::identityOf(in.readLine());
  if (!identity) {
    std::fputs("ravok-testbot: that is not a bot's key text\n", stderr);
    return 2;
  }
  ravok::devservice::TestBotProgram bot(QUrl(args.at(1)), std::move(*identity));
  QObject::connect(&bot, &ravok::devservice::TestBotProgram::ready, [] {
    std::puts("testbot: ready");
    std::fflush(stdout);
  });
  QObject::connect(&bot, &ravok::devservice::TestBotProgram::refused, [](const QString& code) {
    std::fprintf(stderr, "testbot: refused %s\n", qPrintable(code));
    QCoreApplication::exit(1);
  });
  QObject::connect(&bot, &ravok::devservice::TestBotProgram::stopped, [] { QCoreApplication::quit(); });
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    const QString line = in.readLine();
    const QString word = line.trimmed();
    if (line.isNull() || word == QLatin1String("stop")) {
      input.setEnabled(false);
      bot.stop();
    } else if (word == QLatin1String("hold") || word == QLatin1String("release")) {
      bot.holdPonders(word == QLatin1String("hold"));
    } else if (word == QLatin1String("declare")) {
      QJsonArray more = ravok::devservice::TestBotProgram::commands();
      more.append(QJsonObject{{"name", "coin"}, {"description", "Flips a coin"}});
      bot.declare(more);
    }
  });
  bot.start();
  return app.exec();
}
