#pragma once
// The storage page's arithmetic: a size as people read it ("1.5 KB", "2048 TB") and the split of
// the stored media into files the service still holds (freed without a question: they download
// again) and files that exist only on this device (freed only once confirmed).
//
// Pure functions.

#include <QDateTime>
#include <QString>
#include <vector>

#include "core/storage/tables.h"

namespace ravok::settings_screens {

// Below 1024: "<n> B"; then KB, MB, GB, TB (the last), one decimal below 100 unless whole.
QString humanBytes(qint64 bytes);

struct MediaStorageSplit {
  std::vector<storage::MediaFile> refetchable;
  std::vector<storage::MediaFile> onlyCopy;

  // A row is refetchable while `now` is strictly before its expiry; every other row is an only
  // copy. Both keep the order of `rows`.
  static MediaStorageSplit of(const std::vector<storage::MediaFile>& rows, const QDateTime& now);
  // The same rule for one row.
  static bool refetchableAt(const storage::MediaFile& row, const QDateTime& now);
  qint64 refetchableBytes() const;
  qint64 onlyCopyBytes() const;
  bool isEmpty() const { return refetchable.empty() && onlyCopy.empty(); }
};

}  // namespace ravok::settings_screens
