/*
 * Sends the ring's requests to the host over an optional method channel, turning failed calls into
 * a plain "no ring".
 */
#include "core/calls/sharing_frame.h"

#include <QVariantMap>

namespace ravok::calls {

SharingFrame::SharingFrame(std::optional<MethodChannel> channel) : channel_(std::move(channel)) {}

// Taken by value, so the source lives in the coroutine's frame while the call is suspended.
QCoro::Task<bool> SharingFrame::show(CaptureSource source) const {
  if (!channel_ || !source.id) co_return false;
  const QVariantMap arguments{{QStringLiteral("sourceId"), *source.id},
                              {QStringLiteral("isWindow"), source.isWindow},
                              {QStringLiteral("color"), red},
                              {QStringLiteral("thickness"), thickness}};
  QVariant answer;
  try {
    answer = co_await channel_->invokeMethod(QStringLiteral("show"), arguments);
  } catch (const std::exception&) {
    co_return false;
  }
  // Only a real bool counts; toBool() alone would also accept a non-zero number as true.
  co_return answer.typeId() == QMetaType::Bool&& answer.toBool();
}

QCoro::Task<void> SharingFrame::hide() const {
  if (!channel_) co_return;
  try {
    co_await channel_->invokeMethod(QStringLiteral("hide"));
  } catch (const std::exception&) {
  }
}

}  // namespace ravok::calls
