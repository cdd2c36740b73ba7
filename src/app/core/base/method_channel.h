#pragma once
// Named method channels between the app and the native side (host and plug-ins), all in one
// process. Each channel has two ends: the app's and the native side's. A call from one end is
// answered by the handler the other end registered; the reply is a value or an error with a code
// and a message. Values use QVariant, which keeps 32-bit integers, 64-bit integers and doubles
// apart as the standard codec does.
//
// Channels are used from the main thread. Native background work posts to the main thread first.

#include <QHash>
#include <QMutex>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace ravok {

struct MethodCall {
  QString method;
  QVariant arguments;
};

// An error reply of the other end.
class PlatformException : public std::runtime_error {
 public:
  PlatformException(QString code, QString message, QVariant details = {});
  const QString& code() const { return code_; }
  const QString& message() const { return message_; }
  const QVariant& details() const { return details_; }

 private:
  QString code_;
  QString message_;
  QVariant details_;
};

// No handler on the other end (the plug-in is absent or not registered yet).
class MissingPluginException : public std::runtime_error {
 public:
  MissingPluginException(const QString& channel, const QString& method);
};

// Thrown by a handler that does not implement the called method; the caller sees a missing handler.
class NotImplementedException : public std::runtime_error {
 public:
  NotImplementedException() : std::runtime_error("not implemented") {}
};

// A handler answers with a value, throws PlatformException for an error reply, or throws
// NotImplementedException. Any other exception becomes an error reply with the code "error".
using MethodHandler = std::function<QCoro::Task<QVariant>(const MethodCall& call)>;

enum class ChannelSide { App, Native };

// The in-process bus that carries the calls of every channel.
class ChannelMessenger {
 public:
  static ChannelMessenger& instance();

  // Registers (or with an empty handler, removes) the handler of `side` for `channel`.
  void setHandler(const QString& channel, ChannelSide side, MethodHandler handler);
  bool hasHandler(const QString& channel, ChannelSide side) const;

  // Delivers `call` from `from` to the other end's handler.
  QCoro::Task<QVariant> send(QString channel, ChannelSide from, MethodCall call) const;

 private:
  mutable QMutex mutex_;
  QHash<QString, MethodHandler> appHandlers_;
  QHash<QString, MethodHandler> nativeHandlers_;
};

class MethodChannel {
 public:
  explicit MethodChannel(QString name, ChannelSide side = ChannelSide::App,
                         ChannelMessenger* messenger = &ChannelMessenger::instance());

  const QString& name() const { return name_; }

  // Answers the other end's calls on this channel.
  void setMethodCallHandler(MethodHandler handler);

  // Throws PlatformException on an error reply and MissingPluginException without a handler.
  QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) const;

  // As invokeMethod, but a missing handler or an error reply is logged as a platform error and
  // yields nullopt.
  QCoro::Task<std::optional<QVariant>> tryInvokeMethod(QString method, QVariant arguments = {}) const;

 private:
  QString name_;
  ChannelSide side_;
  ChannelMessenger* messenger_;
};

}  // namespace ravok
