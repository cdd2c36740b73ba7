/*
 * Runs a WsManager on in-memory channels, so tests can drive a connection without a network. Each
 * time the manager opens a channel, the factory hands it a fake one and keeps a weak pointer to
 * it; connect() then completes the handshake by hand. Written texts go into one list shared by the
 * channels, which frames() parses, and deliver() plays the server's side.
 */
#include "support/fake_socket.h"

#include <QJsonDocument>
#include <QTimer>

#include "support/task_helpers.h"

namespace ravok::test {
namespace {

QCoro::Task<std::optional<QString>> token() { co_return std::optional<QString>(QStringLiteral("token")); }

// channels is captured by reference and must outlive the manager, which may call the factory again
// for a later connection.
network::WsManager::Dependencies dependencies(Clock& clock, QList<QPointer<FakeWsChannel>>& channels,
                                              std::shared_ptr<QList<QByteArray>> written) {
  network::WsManager::Dependencies deps;
  deps.clock = &clock;
  deps.baseAddress = QStringLiteral("http://127.0.0.1:1");
  deps.accessToken = [] { return token(); };
  // A constant makes whatever the manager derives from it repeatable.
  deps.random = [] { return 0.0; };
  deps.openChannel = [&channels, written](Clock&, const QUrl&, const network::HeaderList&, Millis) {
    auto channel = std::make_unique<FakeWsChannel>();
    channel->allTexts = written;
    channels.append(channel.get());
    return std::unique_ptr<network::WsChannel>(std::move(channel));
  };
  return deps;
}

}  // namespace

void FakeWsChannel::sendText(const QByteArray& utf8) {
  // A planned failure throws even on a closed channel; otherwise a closed channel drops the text
  // silently.
  if (failWrites) throw std::runtime_error("socket write failed");
  if (!isOpen()) return;
  texts.append(utf8);
  if (allTexts) allTexts->append(utf8);
  noteTextWritten();
}

void FakeWsChannel::writePing(const QByteArray& payload) {
  ++pingsWritten;
  unansweredPings.append(payload);
  if (autoAnswer) {
    QPointer<FakeWsChannel> self(this);
    // Answers on a later turn of the event loop, so that the pong doesn't arrive inside
    // writePing().
    QTimer::singleShot(0, this, [self] {
      if (self) self->answerPings();
    });
  }
}

void FakeWsChannel::answerPings() {
  // The list is emptied first, so a ping written during notePong() waits for the next call.
  for (const QByteArray& ping : std::exchange(unansweredPings, {})) notePong(ping);
}

void FakeWsChannel::deliver(const QString& type, const QJsonObject& payload) {
  emit textReceived(QString::fromUtf8(
      QJsonDocument(QJsonObject{{"type", type}, {"payload", payload}}).toJson(QJsonDocument::Compact)));
}

FakeSocket::FakeSocket(Clock& clock) : ws(dependencies(clock, channels_, written_)) {}

FakeSocket::~FakeSocket() { await(ws.stop()); }

void FakeSocket::connect() {
  const qsizetype before = channels_.size();
  await(ws.start());
  // Compares counts because channels of earlier connections stay in the list.
  if (channels_.size() == before) throw std::runtime_error("no channel was opened");
  channels_.last()->completeHandshake();
  if (ws.state() != network::WsConnectionState::Connected) throw std::runtime_error("the socket did not connect");
}

void FakeSocket::disconnect() { await(ws.stop()); }

// The manager owns the channel, so the weak pointer is null once it was destroyed.
FakeWsChannel& FakeSocket::channel() {
  if (channels_.isEmpty() || !channels_.last()) throw std::runtime_error("no channel");
  return *channels_.last();
}

// Covers the channels of all connections so far; text that isn't a JSON object appears as an empty
// object.
QList<QJsonObject> FakeSocket::frames() const {
  QList<QJsonObject> out;
  for (const QByteArray& text : *written_) out.append(QJsonDocument::fromJson(text).object());
  return out;
}

QList<QJsonObject> FakeSocket::framesOfType(const QString& type) const {
  QList<QJsonObject> out;
  for (const QJsonObject& frame : frames()) {
    if (frame.value("type").toString() == type) out.append(frame);
  }
  return out;
}

}  // namespace ravok::test
