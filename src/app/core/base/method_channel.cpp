/*
 * Routes a method call from one end of a named channel to the handler registered for the opposite
 * end, and turns whatever the handler throws into one of two exception types. The channel object
 * only holds a name, a side and a messenger; the handler tables live in the messenger, behind its
 * mutex.
 */
#include "core/base/method_channel.h"

#include "core/base/log.h"
#include "core/base/task.h"

namespace ravok {

// The base is initialised first, from the still intact arguments, before they are moved into the
// members. Code "busy" and message "in use" give what() as "busy: in use".
PlatformException::PlatformException(QString code, QString message, QVariant details)
    : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()),
      code_(std::move(code)),
      message_(std::move(message)),
      details_(std::move(details)) {}

MissingPluginException::MissingPluginException(const QString& channel, const QString& method)
    : std::runtime_error(QStringLiteral("missing handler for %1 on channel %2").arg(method, channel).toStdString()) {}

ChannelMessenger& ChannelMessenger::instance() {
  static ChannelMessenger messenger;
  return messenger;
}

void ChannelMessenger::setHandler(const QString& channel, ChannelSide side, MethodHandler handler) {
  QMutexLocker lock(&mutex_);
  auto& table = side == ChannelSide::App ? appHandlers_ : nativeHandlers_;
  if (handler) {
    table.insert(channel, std::move(handler));
  } else {
    table.remove(channel);
  }
}

bool ChannelMessenger::hasHandler(const QString& channel, ChannelSide side) const {
  QMutexLocker lock(&mutex_);
  return (side == ChannelSide::App ? appHandlers_ : nativeHandlers_).contains(channel);
}

// The arguments are taken by value so that the coroutine frame owns them across the suspension;
// the handler receives `call` by reference.
QCoro::Task<QVariant> ChannelMessenger::send(QString channel, ChannelSide from, MethodCall call) const {
  MethodHandler handler;
  {
    QMutexLocker lock(&mutex_);
    const auto& table = from == ChannelSide::App ? nativeHandlers_ : appHandlers_;
    // A copy, so the lock is not held while the handler runs, and the handler may replace or
    // remove itself meanwhile.
    handler = table.value(channel);
  }
  // Outside the try block, so this exception leaves unchanged; one that escapes from the handler
  // itself ends in the last catch as an "error" reply.
  if (!handler) throw MissingPluginException(channel, call.method);
  try {
    QVariant reply = co_await handler(call);
    co_return reply;
  } catch (const PlatformException&) {
    throw;
  } catch (const NotImplementedException&) {
    throw MissingPluginException(channel, call.method);
  } catch (...) {
    throw PlatformException(QStringLiteral("error"), describeException(std::current_exception()));
  }
}

MethodChannel::MethodChannel(QString name, ChannelSide side, ChannelMessenger* messenger)
    : name_(std::move(name)), side_(side), messenger_(messenger) {}

void MethodChannel::setMethodCallHandler(MethodHandler handler) {
  messenger_->setHandler(name_, side_, std::move(handler));
}

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) const {
  MethodCall call{std::move(method), std::move(arguments)};
  QVariant reply = co_await messenger_->send(name_, side_, std::move(call));
  co_return reply;
}

QCoro::Task<std::optional<QVariant>> MethodChannel::tryInvokeMethod(QString method, QVariant arguments) const {
  // Copies for the log lines: after the await nothing is read from this object, and `method` has
  // been moved into the call.
  const QString name = name_;
  const QString methodName = method;
  MethodCall call{std::move(method), std::move(arguments)};
  try {
    QVariant reply = co_await messenger_->send(name, side_, std::move(call));
    co_return reply;
  } catch (const MissingPluginException&) {
    log::platformError(name, methodName, QStringLiteral("missing handler"));
  } catch (const PlatformException& e) {
    log::platformError(name, methodName, QString::fromUtf8(e.what()));
  }
  // Only failures come here; a null QVariant reply is still an engaged optional.
  co_return std::nullopt;
}

}  // namespace ravok
