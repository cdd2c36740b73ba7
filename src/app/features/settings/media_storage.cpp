/*
 * Formats byte counts in steps of 1024, and sorts stored media rows by whether their expiry still
 * lies ahead, then sums each group's size.
 */
#include "features/settings/media_storage.h"

#include <cmath>
#include <numeric>

namespace ravok::settings_screens {
namespace {

qint64 sumOf(const std::vector<storage::MediaFile>& rows) {
  // The `qint64(0)` start sets the accumulator's type; a plain 0 would carry the sum in an int.
  return std::accumulate(rows.begin(), rows.end(), qint64(0),
                         [](qint64 sum, const storage::MediaFile& row) { return sum + row.sizeBytes; });
}

}  // namespace

QString humanBytes(qint64 bytes) {
  if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
  static const char* const units[] = {"KB", "MB", "GB", "TB"};
  double value = double(bytes) / 1024.0;
  int unit = 0;
  // The `unit < 3` bound keeps the index inside the four units, so larger sizes just grow in TB.
  while (value >= 1024.0 && unit < 3) {
    value /= 1024.0;
    ++unit;
  }
  // 1536 bytes gives 1.5 and prints "1.5 KB"; 2048 gives a whole 2 and prints "2 KB".
  const bool whole = value == std::floor(value);
  const QString number = value >= 100.0 || whole ? QString::number(value, 'f', 0) : QString::number(value, 'f', 1);
  return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

MediaStorageSplit MediaStorageSplit::of(const std::vector<storage::MediaFile>& rows, const QDateTime& now) {
  MediaStorageSplit split;
  for (const storage::MediaFile& row : rows) {
    if (refetchableAt(row, now)) {
      split.refetchable.push_back(row);
    } else {
      split.onlyCopy.push_back(row);
    }
  }
  return split;
}

bool MediaStorageSplit::refetchableAt(const storage::MediaFile& row, const QDateTime& now) {
  // A row without an expiry counts as an only copy, and so does one whose expiry equals `now`.
  return row.expiresAt && now < *row.expiresAt;
}

qint64 MediaStorageSplit::refetchableBytes() const { return sumOf(refetchable); }
qint64 MediaStorageSplit::onlyCopyBytes() const { return sumOf(onlyCopy); }

}  // namespace ravok::settings_screens
