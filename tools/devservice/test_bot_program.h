#pragma once
// The test bot's program: given a bot's secret key text, it connects to the loopback service's bot
// gateway, proves the key, declares commands that hold every kind of blank, and answers each use by
// the command's rule: "roll" in the channel, "whisper" privately, "ponder" in the channel after
// saying it is thinking (and, while ponders are held, only once released), "ignore" never. The key text is read once
// and wiped; only the bot id and the key's proof are kept, and neither is ever printed. Main thread.

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>
#include <optional>

#include "core/crypto/secret_bytes.h"

namespace ravok::devservice {

class TestBotProgram : public QObject {
  Q_OBJECT
 public:
  // The bot id and key proof of a version-1 key text; none when the text is not one.
  struct Identity {
    QString botId;
    crypto::SecretBytes proof;
  };
  static std::optional<Identity> identityOf(QString keyText);
  // The commands it declares: together their blanks are of every kind.
  static QJsonArray commands();

  TestBotProgram(QUrl gateway, Identity identity, QObject* parent = nullptr);

  void start();
  // Closes the connection; the bot shows as offline.
  void stop();
  // Sends another command list.
  void declare(const QJsonArray& commands);
  // While held, "ponder" says it is thinking and answers only once released.
  void holdPonders(bool hold);
  bool isReady() const { return ready_; }
  const QString& botId() const { return identity_.botId; }
  // Every error code the gateway sent, in order.
  const QStringList& errors() const { return errors_; }
  // The commands used so far, in order.
  const QStringList& used() const { return used_; }

 signals:
  void ready();
  void refused(const QString& code);
  void stopped();
  void commandUsed(const QString& command);

 private:
  void onText(const QString& text);
  void send(const QString& type, const QJsonObject& payload);

  QUrl gateway_;
  Identity identity_;
  QWebSocket socket_;
  bool ready_ = false;
  QStringList errors_;
  QStringList used_;
  bool holding_ = false;
  QList<QString> heldPonders_;  // their command ids
};

}  // namespace ravok::devservice
