#pragma once
// LiveKit's own client as a peer of the call tests: livekit_peer.mjs under node, driven through
// its standard input and read from the JSON lines it writes (see the script). What it hears of
// each publisher is in a file of its own, read here as 48 kHz mono 16-bit samples.
//
// enterLoopbackNetwork() puts the process, before it has any thread, into a network namespace of
// its own whose one interface holds 127.0.0.1: libwebrtc gathers on no loopback interface and
// would otherwise offer every address of the machine. Main thread.

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QVector>
#include <functional>
#include <string>
#include <vector>

#include "support/task_helpers.h"

extern char** environ;

namespace ravok::callmedia::test {

namespace detail {

inline bool run(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool write(const char* path, const char* text) {
  QFile file(QString::fromLatin1(path));
  return file.open(QIODevice::WriteOnly) && file.write(text) > 0;
}

}  // namespace detail

// Empty when the process is in its own loopback network now, else why not.
inline QString enterLoopbackNetwork() {
  if (unshare(CLONE_NEWNET) != 0) return QStringLiteral("no network namespace of its own (it needs root)");
  // No IPv6 at all, so that no link-local address is gathered; 127.0.0.1 moves from lo to one end
  // of a veth pair that holds nothing else.
  detail::write("/proc/sys/net/ipv6/conf/all/disable_ipv6", "1");
  detail::write("/proc/sys/net/ipv6/conf/default/disable_ipv6", "1");
  const std::vector<std::vector<std::string>> steps = {
      {"ip", "link", "set", "lo", "up"},
      {"ip", "addr", "del", "127.0.0.1/8", "dev", "lo"},
      {"ip", "link", "add", "lk0", "type", "veth", "peer", "name", "lk1"},
      {"ip", "link", "set", "lk1", "up"},
      {"ip", "link", "set", "lk0", "up"},
      {"ip", "addr", "add", "127.0.0.1/8", "dev", "lk0"},
  };
  for (const auto& step : steps) {
    if (!detail::run(step))
      return QStringLiteral("its network could not be set up (ip %1 failed)").arg(QString::fromStdString(step[2]));
  }
  return {};
}

class LiveKitPeer {
 public:
  // Starts the peer; it joins at once. A hex `sharedKey` turns on LiveKit's shared-key encryption.
  LiveKitPeer(const QString& url, const QString& token, double tone, const QString& sharedKey = {}) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
      unavailable_ = QStringLiteral("node is not installed");
      return;
    }
    QStringList arguments{QStringLiteral(RAVOK_TESTS_DIR "/app/core/callmedia/livekit_peer.mjs"),
                          QStringLiteral("--url"),
                          url,
                          QStringLiteral("--token"),
                          token,
                          QStringLiteral("--tone"),
                          QString::number(tone),
                          QStringLiteral("--out"),
                          folder_.path()};
    if (!sharedKey.isEmpty()) arguments << QStringLiteral("--shared-key") << sharedKey;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
      while (process_.canReadLine()) {
        const QJsonObject line = QJsonDocument::fromJson(process_.readLine()).object();
        if (line.value("event") == QLatin1String("unavailable")) unavailable_ = line.value("error").toString();
        if (line.value("event") == QLatin1String("frames"))
          frames_[line.value("identity").toString()] = line.value("frames").toInt();
        lines_.append(line);
      }
    });
    process_.start(node, arguments);
  }
  ~LiveKitPeer() { leave(); }

  // Waits until it loaded LiveKit's binding (true) or could not (false, with the reason).
  bool loaded(int timeoutMs = 20000) {
    ravok::test::waitUntil([&] { return saw("ready") || !unavailable_.isEmpty() || exited(); }, timeoutMs);
    return saw("ready");
  }
  QString unavailable() const { return unavailable_; }
  bool exited() const { return process_.state() == QProcess::NotRunning; }

  bool saw(const QString& event, const std::function<bool(const QJsonObject&)>& matches = nullptr) const {
    for (const QJsonObject& line : lines_) {
      if (line.value("event") == event && (!matches || matches(line))) return true;
    }
    return false;
  }
  bool waitFor(const QString& event, const std::function<bool(const QJsonObject&)>& matches = nullptr,
               int timeoutMs = 20000) {
    return ravok::test::waitUntil([&] { return saw(event, matches); }, timeoutMs);
  }
  // The track it subscribed to of a publisher, as it reported it.
  QJsonObject trackOf(const QString& identity) const {
    for (const QJsonObject& line : lines_) {
      if (line.value("event") == QLatin1String("track") && line.value("identity") == identity) return line;
    }
    return {};
  }
  QString failure() const {
    for (const QJsonObject& line : lines_) {
      if (line.value("event") == QLatin1String("failed")) return line.value("error").toString();
    }
    return {};
  }
  // Audio frames (10 ms each) received of a publisher so far, as last reported.
  int framesFrom(const QString& identity) const { return frames_.value(identity); }
  QVector<qint16> audioFrom(const QString& identity) const {
    QFile file(QDir(folder_.path()).filePath(QString(identity).replace(QLatin1Char(':'), QLatin1Char('_')) + ".raw"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    QVector<qint16> samples(bytes.size() / 2);
    memcpy(samples.data(), bytes.constData(), size_t(samples.size()) * 2);
    return samples;
  }

  void leave() {
    if (process_.state() == QProcess::NotRunning) return;
    // The SFU it leaves runs on this thread: the wait turns the event loop.
    process_.write("leave\n");
    if (!ravok::test::waitUntil([&] { return exited(); }, 10000)) {
      process_.kill();
      process_.waitForFinished(3000);
    }
  }

 private:
  QTemporaryDir folder_;
  QProcess process_;
  QList<QJsonObject> lines_;
  QHash<QString, int> frames_;
  QString unavailable_;
};

}  // namespace ravok::callmedia::test
