#pragma once
// Small pieces of the shell that code outside the views leans on: the constants fixed when the app
// is built (the service's address, whether the app draws its own notifications) and the table of
// texts for a locale; the room-leaving step that start-up hands to the update, suspension and
// device-tab watchers; and whether the user is in a call or a voice room.
//
// Main thread. The table lookup fails for a language the app does not speak; the room-leaving step
// fails when either leave fails, after both have ended.

#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

#include "core/lifecycle/app_quit.h"
#include "l10n/app_localizations.h"

namespace ravok::app {

struct AppConstants {
  // This build draws on a desktop; it has no mobile push.
  static constexpr bool kDesktop = true;
  static constexpr bool kMobilePush = false;

  // The service's address: `builtIn` trimmed, or plain HTTP to the loopback address on port 8080
  // when it is blank.
  static QString resolveApiBaseUrl(const QString& builtIn);
  // The address this process speaks to (the run setting, else the build's, else the loopback).
  static QString resolveApiBaseUrl();
  // Desktop notifiers when true, do-nothing ones otherwise.
  static constexpr bool drawsOwnNotifications() { return kDesktop && !kMobilePush; }
};

// The table of texts for `locale` for code outside the views (the tray, toasts, notices): English or
// Turkish whatever the region; std::invalid_argument naming the locale for any other language.
l10n::AppLocalizations lookupAppLocalizations(const QString& locale);

// The holders of a voice room and of a call, when they exist.
struct RoomHolders {
  lifecycle::VoiceRoomHolder* voice = nullptr;
  lifecycle::CallHolder* call = nullptr;
};

// Leaves the voice room and hangs up the call, both started at once; completes when both have
// ended, and fails with the first failure once both have.
QCoro::Task<void> leaveRoomsAndCall(RoomHolders holders);

// True while a call is neither idle nor over, or while the voice room is connecting, joined or lost.
bool inCallOrRoom(lifecycle::CallSessionState call, lifecycle::VoiceStatus voice);

}  // namespace ravok::app
