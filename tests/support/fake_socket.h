#pragma once
// The app's WebSocket manager over channels the test drives: each connect opens a FakeWsChannel
// that records the frames written to it, can be made to fail its writes, answers the pings that
// confirm frames only when told to (or at once in auto mode), and hands the manager whatever
// events the test delivers. Everything runs on the clock the test gives.

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>
#include <stdexcept>

#include "core/network/ws_manager.h"

namespace ravok::test {

class FakeWsChannel final : public network::WsChannel {
 public:
  void sendText(const QByteArray& utf8) override;
  void close() override { abort(); }
  void abort() override { markFinished(); }

  void completeHandshake() { markOpen(); }
  // Answers every ping written so far (a pong for each).
  void answerPings();
  void deliver(const QString& type, const QJsonObject& payload);

  QList<QByteArray> texts;
  // Every text also goes here, when set (it outlives the channel).
  std::shared_ptr<QList<QByteArray>> allTexts;
  QList<QByteArray> unansweredPings;
  int pingsWritten = 0;
  bool failWrites = false;
  bool autoAnswer = true;  // pongs go out on the next turn of the event loop

 protected:
  void writePing(const QByteArray& payload) override;
};

class FakeSocket {
  // Before the manager, which is built with them.
  QList<QPointer<FakeWsChannel>> channels_;
  std::shared_ptr<QList<QByteArray>> written_ = std::make_shared<QList<QByteArray>>();

 public:
  explicit FakeSocket(Clock& clock);
  ~FakeSocket();

  // Starts the manager when needed and completes the handshake of its new channel.
  void connect();
  // Stops the manager: the channel closes, and what waited for its pings learns they are lost.
  void disconnect();
  FakeWsChannel& channel();

  // Every frame written on every channel, in order, as JSON objects.
  QList<QJsonObject> frames() const;
  QList<QJsonObject> framesOfType(const QString& type) const;

  network::WsManager ws;
};

}  // namespace ravok::test
