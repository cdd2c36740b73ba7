/*
 * Translates between the updater and the host's method channel. Calls to the host go out as named
 * methods with a map of arguments, and replies are read by strict type, so an answer of an
 * unexpected shape counts as a failure to start and not as success. In the other direction one
 * handler passes the host's notice on as a plain exit code.
 */
#include "core/update/update_native.h"

#include "core/base/task.h"

namespace ravok::update {
namespace {

// Takes integers only; a missing, text or floating-point value gives -1. A value beyond the range
// of int is narrowed: 3221225477 becomes -1073741819.
int exitCodeOf(const QVariant& arguments) {
  switch (arguments.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return int(arguments.toLongLong());
    default:
      return -1;
  }
}

}  // namespace

ChannelWindowsUpdateNative::ChannelWindowsUpdateNative(MethodChannel channel) : channel_(std::move(channel)) {}

ChannelWindowsUpdateNative::~ChannelWindowsUpdateNative() {
  // Leaves the channel alone when this object has no handler on it.
  if (handlerSet_) channel_.setMethodCallHandler({});
}

QCoro::Task<QVariantMap> ChannelWindowsUpdateNative::state() {
  const QVariant reply = co_await channel_.invokeMethod(QStringLiteral("state"));
  co_return reply.toMap();
}

QCoro::Task<std::optional<QString>> ChannelWindowsUpdateNative::install(QString setup, bool releaseSigner,
                                                                        QString log) {
  QVariantMap arguments{
      {QStringLiteral("setup"), setup}, {QStringLiteral("releaseSigner"), releaseSigner}, {QStringLiteral("log"), log}};
  QVariantMap reply;
  try {
    const QVariant answer = co_await channel_.invokeMethod(QStringLiteral("install"), std::move(arguments));
    reply = answer.toMap();
  } catch (...) {
    co_return std::optional<QString>(describeException(std::current_exception()));
  }
  const QVariant started = reply.value(QStringLiteral("started"));
  // Only a real boolean true counts as started; the text "true" or the number 1 does not.
  if (started.typeId() == QMetaType::Bool && started.toBool()) co_return std::nullopt;
  const QVariant why = reply.value(QStringLiteral("why"));
  if (why.typeId() == QMetaType::QString) co_return std::optional<QString>(why.toString());
  // Reached also for a null reply, which became an empty map above.
  co_return std::optional<QString>(QStringLiteral("the runner did not run Setup"));
}

void ChannelWindowsUpdateNative::onSetupEnded(std::function<void(int code)> handler) {
  if (!handler) {
    channel_.setMethodCallHandler({});
    handlerSet_ = false;
    return;
  }
  handlerSet_ = true;
  channel_.setMethodCallHandler([handler = std::move(handler)](const MethodCall& call) -> QCoro::Task<QVariant> {
    if (call.method == QLatin1String("setupEnded")) handler(exitCodeOf(call.arguments));
    co_return QVariant();
  });
}

}  // namespace ravok::update
