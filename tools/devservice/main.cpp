// ravok-devservice: the loopback Ravok service for running the app on this machine.

#include <unistd.h>

#include <csignal>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <memory>

#include "dev_service.h"

namespace {

// A test or a shell ends the service with SIGTERM or ^C; quitting the event loop instead of dying lets the
// service's destructors run, so the temporary blob folder goes with it rather than piling up in /tmp.
int endingPipe[2] = {-1, -1};

// Runs as a signal handler, where only async-signal-safe calls are allowed. write() is one, and
// QCoreApplication::quit() isn't, so the handler just sends a byte for the event loop to notice.
// The byte's value means nothing.
void askToEnd(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(endingPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("ravok-devservice"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("The loopback Ravok service, on 127.0.0.1 only."));
  parser.addHelpOption();
  const QCommandLineOption portOption(QStringList{"p", "port"}, QStringLiteral("Port to listen on (default 8080)."),
                                      QStringLiteral("port"), QStringLiteral("8080"));
  const QCommandLineOption dataOption(QStringList{"d", "data"},
                                      QStringLiteral("SQLite data file (default :memory:, lost at exit)."),
                                      QStringLiteral("file"), QStringLiteral(":memory:"));
  const QCommandLineOption certificateOption(
      QStringList{"tls-cert"}, QStringLiteral("PEM certificate (chain) of the server: serve HTTPS and wss only."),
      QStringLiteral("file"));
  const QCommandLineOption keyOption(QStringList{"tls-key"}, QStringLiteral("PEM private key of --tls-cert."),
                                     QStringLiteral("file"));
  const QCommandLineOption blobsOption(QStringLiteral("blob-folder"),
                                       QStringLiteral("Folder of the blob store (default: a temporary one)."),
                                       QStringLiteral("folder"));
  const QCommandLineOption multipartOption(QStringLiteral("multipart-above"),
                                           QStringLiteral("Uploads above this many bytes go in parts."),
                                           QStringLiteral("bytes"));
  const QCommandLineOption partOption(QStringLiteral("part-size"), QStringLiteral("Bytes per part."),
                                      QStringLiteral("bytes"));
  parser.addOption(portOption);
  parser.addOption(dataOption);
  parser.addOption(certificateOption);
  parser.addOption(keyOption);
  parser.addOption(blobsOption);
  parser.addOption(multipartOption);
  parser.addOption(partOption);
  // The switch only lets standard input be read. Apart from "people-limits", which main handles
  // itself, the lines are passed to DevService::control, so this help text has to be kept in step
  // with it by hand.
  const QCommandLineOption controlOption(
      QStringLiteral("control"),
      QStringLiteral(
          "Take test controls from standard input, one a line: \"suspend EMAIL [REASON]\", "
          "\"lift EMAIL\", \"invite SERVER\", \"channel SERVER KIND NAME\", \"post EMAIL CHANNEL TEXT\", "
          "\"takedown SERVER [REASON]\", \"seat SERVER COUNT [PREFIX]\", \"bot SERVER NAME [offline]\", "
          "\"seed CHANNEL COUNT\", \"throttle-invites SECONDS\", \"caps CHANNELS CREATES READERS ROLES\", "
          "\"echo-first DEVICE on|off\", \"people-limits FRIENDS OUTGOING PHOTOS-AN-HOUR PHOTO-BYTES\", "
          "\"made-by SERVER NAME EMAIL\", \"holdings USER_ID\", \"feedback-limited on|off\", "
          "\"feedback EMAIL\", \"refuse-invite DEVICE\", \"voice-move EMAIL CHANNEL BY_EMAIL\", "
          "\"voice-disconnect EMAIL BY_EMAIL\", \"voice-close CHANNEL\", \"sfu-remove ROOM IDENTITY\", "
          "\"sfu-delete ROOM\", \"maker EMAIL LIMIT\", \"maker-revoke EMAIL\", \"reports-limited on|off\", "
          "\"reports EMAIL\", \"throttle METHOD ROUTE SECONDS [CODE]\", \"clear-throttles\", \"befriend EMAIL EMAIL\", "
          "\"seat-user SERVER EMAIL\", \"cut EMAIL SECONDS\", \"expire EMAIL\"; "
          "each answers \"control: done LINE\" (with \" = VALUE\" when it "
          "makes something) or \"control: refused LINE\"."));
  parser.addOption(controlOption);
  // Prints and exits by itself on --help or an unknown option, so nothing below runs in those
  // cases.
  parser.process(app);
  // Refuses one without the other; with neither, both file names stay empty. Exit code 2 marks a
  // bad command line, and 1 a service that couldn't start.
  if (parser.isSet(certificateOption) != parser.isSet(keyOption)) {
    qCritical("ravok-devservice: --tls-cert and --tls-key go together");
    return 2;
  }

  bool ok = false;
  const uint port = parser.value(portOption).toUInt(&ok);
  // toUInt already refuses text and negative numbers. The upper bound must be tested before the
  // cast to quint16, which would turn 65536 into 0.
  if (!ok || port > 65535) {
    qCritical("ravok-devservice: %s is not a port", qPrintable(parser.value(portOption)));
    return 2;
  }
  ravok::devservice::DevServiceOptions options;
  options.port = static_cast<quint16>(port);
  options.dataFile = parser.value(dataOption);
  options.blobFolder = parser.value(blobsOption);
  // Set only when given, so that otherwise the defaults of DevServiceOptions stand.
  if (parser.isSet(multipartOption)) options.multipartAbove = parser.value(multipartOption).toLongLong();
  if (parser.isSet(partOption)) options.partSize = parser.value(partOption).toLongLong();
  options.printMail = true;
  options.tlsCertificateFile = parser.value(certificateOption);
  options.tlsKeyFile = parser.value(keyOption);

  ravok::devservice::DevService service(options);
  if (!service.start()) {
    qCritical("ravok-devservice: %s", qPrintable(service.error()));
    return 1;
  }
  // The handlers go in before the line that tells a test it may start (and end) the service.
  std::unique_ptr<QSocketNotifier> ending;
  // If no pipe can be made, the handlers aren't installed and both signals keep their default
  // action, which ends the process at once.
  if (::pipe(endingPipe) == 0) {
    ending = std::make_unique<QSocketNotifier>(endingPipe[0], QSocketNotifier::Read);
    // The notifier fires inside the event loop, where quitting is allowed. exec() then returns and
    // main's locals, the service among them, are destroyed in the normal way.
    QObject::connect(ending.get(), &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    // Installed after the pipe is open, because the handler writes to endingPipe[1], which is -1
    // until then.
    std::signal(SIGTERM, askToEnd);
    std::signal(SIGINT, askToEnd);
  }
  qInfo("ravok-devservice: listening on %s", qPrintable(service.baseUrl().toString()));
  QTextStream input(stdin);
  // A control line sent as soon as the listening message appears isn't lost: it waits in standard
  // input until exec() starts the loop.
  QSocketNotifier controls(STDIN_FILENO, QSocketNotifier::Read);
  // Without --control nothing is read from standard input, whatever it is attached to.
  controls.setEnabled(parser.isSet(controlOption));
  QObject::connect(&controls, &QSocketNotifier::activated, [&] {
    const QString line = input.readLine();
    // A null line means end of input, while a blank line is empty but not null and goes on. A
    // closed input stays readable, so without switching the notifier off it would fire over and
    // over.
    if (line.isNull()) {  // the test closed its end
      controls.setEnabled(false);
      return;
    }
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Needs exactly four values after the word; with fewer or more, the line falls through to
    // service.control like the others.
    if (words.size() == 5 && words.at(0) == QLatin1String("people-limits")) {
      ravok::devservice::PeopleLimits limits;
      bool ok[4] = {};
      limits.maxFriends = words.at(1).toInt(&ok[0]);
      limits.maxOutgoingRequests = words.at(2).toInt(&ok[1]);
      limits.avatarChangesPerHour = words.at(3).toInt(&ok[2]);
      limits.avatarMaxBytes = words.at(4).toLongLong(&ok[3]);
      // The limits change together or not at all: "people-limits 100 20 5 x" fails on its last
      // value, sets nothing and is answered with "refused".
      const bool done = ok[0] && ok[1] && ok[2] && ok[3];
      if (done) service.setPeopleLimits(limits);
      qInfo("control: %s %s", done ? "done" : "refused", qPrintable(line));
      return;
    }
    qInfo("%s", qPrintable(service.control(line)));
  });
  // The lambda holds references to main's locals, which is sound because they outlive this call,
  // the only place where events are delivered.
  return app.exec();
}
