#pragma once
// The time stamp of a message with an optional mark such as "(edited)", and its measured size,
// so that a bubble can leave room for it beside its last line. The measure uses the weight that
// is drawn: bold when the platform asks for bold text.
//
// Pure; main thread for `measureMessageTime` (font metrics).

#include <QDateTime>
#include <QFont>
#include <QSizeF>
#include <QString>
#include <optional>

namespace ravok::design {

// "" without a time; the clock time; the time, a space and the suffix; or the suffix alone.
QString messageTimeText(const std::optional<QDateTime>& time, const QString& locale, bool use24HourClock,
                        const QString& suffix = {});

// The laid-out size of `text` in `font` on one line, at weight 700 when `boldText`.
QSizeF measureMessageTime(const QString& text, QFont font, bool boldText);

}  // namespace ravok::design
