/*
 * Carries method calls between the byte messages of the host's channels and the QVariant calls of
 * the app's bus. Send decodes a message and starts Deliver, which waits for the app's answer and
 * encodes it for the reply sink. SetMessageHandler goes the other way: it wraps a byte handler in
 * a coroutine that encodes the app's call, waits for the reply bytes and turns them into a value
 * or an exception. Both directions share ToVariant and ToEncodable.
 */
#include "linux/app_bus.h"

#include <QFuture>
#include <QPromise>
#include <memory>

#include <qcoro/qcorofuture.h>

#include "core/base/task.h"

namespace ravok::host {
namespace {

QString ToQString(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
std::string ToStd(const QString& text) { return text.toStdString(); }

// Runs on after Send has returned, so it takes its arguments by value. It holds the bus pointer
// and not the messenger, so only the bus has to outlive a call under way.
QCoro::Task<void> Deliver(ChannelMessenger* bus, QString channel, ravok::MethodCall call,
                          BinaryMessenger::ReplySink onReply) {
  MethodReply reply = ReplyNotImplemented{};
  try {
    QVariant value = co_await bus->send(channel, ChannelSide::Native, std::move(call));
    reply = ReplySuccess{ToEncodable(value)};
  } catch (const MissingPluginException&) {
    reply = ReplyNotImplemented{};
  } catch (const PlatformException& e) {
    reply = ReplyError{ToStd(e.code()), ToStd(e.message()), ToEncodable(e.details())};
  }
  if (onReply) onReply(EncodeReply(reply));
}

}  // namespace

QVariant ToVariant(const EncodableValue& value) {
  return std::visit(
      [](const auto& v) -> QVariant {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return QVariant();
        } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double>) {
          return QVariant(v);
        } else if constexpr (std::is_same_v<T, int32_t>) {
          // The explicit int here and qlonglong below fix the type id of the QVariant, from which
          // ToEncodable picks the width again on the way back.
          return QVariant(int(v));
        } else if constexpr (std::is_same_v<T, int64_t>) {
          return QVariant(qlonglong(v));
        } else if constexpr (std::is_same_v<T, std::string>) {
          return QVariant(ToQString(v));
        } else if constexpr (std::is_same_v<T, EncodableList>) {
          QVariantList list;
          for (const auto& item : v) list.append(ToVariant(item));
          return list;
        } else {
          QVariantMap map;
          for (const auto& [key, item] : v) {
            if (const std::string* text = key.AsString()) map.insert(ToQString(*text), ToVariant(item));
          }
          return map;
        }
      },
      value.variant());
}

EncodableValue ToEncodable(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
      return {};
    case QMetaType::Bool:
      return value.toBool();
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UShort:
      return int32_t(value.toInt());
    // Unsigned 32-bit values widen to 64 bits because the upper half of their range does not fit
    // int32_t: 0xFF112233 is 4279312947, above the limit of 2147483647.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
      return int64_t(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
      return value.toDouble();
    case QMetaType::QString:
      return ToStd(value.toString());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
      EncodableList list;
      for (const QVariant& item : value.toList()) list.push_back(ToEncodable(item));
      return list;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
      EncodableMap map;
      // toMap also turns a hash into a map, so one loop serves both types and the keys come in
      // sorted order.
      const QVariantMap entries = value.toMap();
      for (auto it = entries.begin(); it != entries.end(); ++it)
        map[EncodableValue(ToStd(it.key()))] = ToEncodable(*it);
      return map;
    }
    default:
      // Types without a case of their own travel as text when Qt can convert them, otherwise as
      // null.
      return value.canConvert<QString>() ? EncodableValue(ToStd(value.toString())) : EncodableValue();
  }
}

void AppBusMessenger::Send(const std::string& channel, std::vector<uint8_t> message, ReplySink onReply) {
  auto call = DecodeMethodCall(message);
  if (!call) {
    if (onReply) onReply(EncodeReply(ReplyError{"bad-message", "the call could not be decoded", {}}));
    return;
  }
  ravok::MethodCall busCall{ToQString(call->method), ToVariant(call->arguments)};
  runDetached(QStringLiteral("host call on %1").arg(ToQString(channel)),
              Deliver(bus_, ToQString(channel), std::move(busCall), std::move(onReply)));
}

void AppBusMessenger::SetMessageHandler(const std::string& channel, MessageHandler handler) {
  const QString name = ToQString(channel);
  // An empty handler is passed on as empty: wrapped in the lambda below, it would look to the bus
  // like a handler that is set.
  if (!handler) {
    bus_->setHandler(name, ChannelSide::Native, {});
    return;
  }
  auto shared = std::make_shared<MessageHandler>(std::move(handler));
  bus_->setHandler(name, ChannelSide::Native, [shared](const ravok::MethodCall& call) -> QCoro::Task<QVariant> {
    // The reply lands in `slot`. Only the reply sink holds the promise: a result destroyed
    // unanswered drops it, which finishes the wait with no reply instead of leaving it forever.
    auto slot = std::make_shared<std::optional<MethodReply>>();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    // The capture and `call` are used only before the wait. After it the code reads locals alone,
    // since a capture lives in the lambda object and not in the coroutine's frame, and the handler
    // may be replaced meanwhile.
    const auto bytes = EncodeMethodCall(host::MethodCall{ToStd(call.method), ToEncodable(call.arguments)});
    (*shared)(bytes, [slot, done = std::move(done)](std::span<const uint8_t> replyBytes) {
      auto reply = DecodeReply(replyBytes);
      *slot = reply ? *reply : MethodReply(ReplyError{"bad-reply", "the reply could not be decoded", {}});
      // Finishing comes after the slot is filled, because it releases the wait below. A handler
      // that answers at once has finished the future before the wait is reached.
      done->finish();
    });
    co_await future;
    if (!*slot) throw PlatformException(QStringLiteral("no-reply"), QStringLiteral("the host dropped the call"));
    const MethodReply reply = **slot;
    if (const auto* success = std::get_if<ReplySuccess>(&reply)) co_return ToVariant(success->value);
    if (const auto* error = std::get_if<ReplyError>(&reply)) {
      throw PlatformException(ToQString(error->code), ToQString(error->message), ToVariant(error->details));
    }
    throw NotImplementedException();
  });
}

}  // namespace ravok::host
