/*
 * Builds the title, icon, subtitle and order of device rows from the service's device data. Title
 * and icon come from one table of known platforms, with separate fallbacks for a platform outside
 * it. The ordering functions take their list by value and return the reordered copy, and
 * currentFirst() builds on sortedByAge().
 */
#include "features/account/device_rows.h"

#include <algorithm>

#include "l10n/app_localizations.h"
#include "shared/text/text_helpers.h"

namespace ravok::account {

namespace {

struct Platform {
  const char* name;
  const char* label;
  const char* icon;
};
constexpr Platform kPlatforms[] = {
    {"android", "Android", "smartphone"}, {"ios", "iOS", "smartphone"},   {"windows", "Windows", "computer"},
    {"macos", "macOS", "computer"},       {"linux", "Linux", "computer"}, {"web", "Web", "language"},
};

// Points into the static table, so the result stays valid for the whole run; null means the
// platform is not listed.
const Platform* known(const QString& platform) {
  for (const Platform& p : kPlatforms) {
    if (platform == QLatin1String(p.name)) return &p;
  }
  return nullptr;
}

}  // namespace

QString platformLabel(const QString& platform, const l10n::AppLocalizations& texts) {
  if (const Platform* p = known(platform)) return QString::fromLatin1(p->label);
  // Must come before at(0) below, which requires a non-empty string.
  if (platform.isEmpty()) return texts.text("accountUnknownDevice");
  // The first character, which may be a surrogate pair, in upper case; the rest unchanged.
  const qsizetype first = platform.at(0).isHighSurrogate() && platform.size() > 1 ? 2 : 1;
  // An unlisted "freebsd" becomes "Freebsd". Cutting after one unit of a surrogate pair would
  // split the character, hence the length of 2 in that case.
  return text::upperFor(platform.left(first), texts.localeName()) + platform.mid(first);
}

QString platformIcon(const QString& platform) {
  if (const Platform* p = known(platform)) return QString::fromLatin1(p->icon);
  return QStringLiteral("devices_other");
}

QString formatAddedDate(const QDateTime& when, const QString& locale) { return text::shortDate(when, locale); }

QString deviceSubtitle(const network::DeviceRow& device, const l10n::AppLocalizations& texts) {
  const QString added = texts.text("accountAddedOn").arg(formatAddedDate(device.createdAt, texts.localeName()));
  if (device.label && !device.label->isEmpty()) return *device.label + QStringLiteral(" · ") + added;
  return added;
}

QList<network::DeviceRow> sortedByAge(QList<network::DeviceRow> devices) {
  // Stable, so devices with equal creation times keep the order they came in.
  std::stable_sort(devices.begin(), devices.end(),
                   [](const network::DeviceRow& a, const network::DeviceRow& b) { return a.createdAt < b.createdAt; });
  return devices;
}

QList<network::DeviceRow> currentFirst(QList<network::DeviceRow> devices) {
  devices = sortedByAge(std::move(devices));
  // The partition keeps the relative order within both groups, so the sort has to run first. With
  // A, B and C from oldest to newest and B current, the result is B, A, C.
  std::stable_partition(devices.begin(), devices.end(), [](const network::DeviceRow& d) { return d.isCurrent; });
  return devices;
}

}  // namespace ravok::account
