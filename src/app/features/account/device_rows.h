#pragma once
// The texts and icon of one device of the account, as the device list and the device picker draw
// it, and the order they list devices in. The platform is compared exactly, case included; an
// unknown one is shown with its first character in upper case by the rules of the app's language.
//
// Pure functions; any thread.

#include <QDateTime>
#include <QList>
#include <QString>

#include "core/network/auth_api.h"

namespace ravok::l10n {
class AppLocalizations;
}

namespace ravok::account {

QString platformLabel(const QString& platform, const l10n::AppLocalizations& texts);
// The icon's name: a phone, a computer, a globe or another device.
QString platformIcon(const QString& platform);
// The local date in "d MMM y" in the language of `locale` ("en", "tr").
QString formatAddedDate(const QDateTime& when, const QString& locale);
// "Added <date>", after the label and " · " when the device has one.
QString deviceSubtitle(const network::DeviceRow& device, const l10n::AppLocalizations& texts);

// Oldest first.
QList<network::DeviceRow> sortedByAge(QList<network::DeviceRow> devices);
// The current device first, then the others oldest first.
QList<network::DeviceRow> currentFirst(QList<network::DeviceRow> devices);

}  // namespace ravok::account
