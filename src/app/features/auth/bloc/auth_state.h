#pragma once
// The states and events of the session owner (AuthBloc). Values only; any thread.

#include <QString>
#include <optional>
#include <variant>

#include "core/base/completer.h"
#include "core/deeplink/app_links.h"

namespace ravok::auth {

// The stored session has not been examined yet.
struct AuthInitial {
  bool operator==(const AuthInitial&) const = default;
};

// A session runs.
struct Authenticated {
  QString userId;
  qint64 deviceId = 0;
  std::optional<QString> username;
  bool signingOut = false;

  Authenticated withSigningOut(bool flag) const {
    Authenticated copy = *this;
    copy.signingOut = flag;
    return copy;
  }
  bool operator==(const Authenticated&) const = default;
};

// Nobody is signed in. `reason` is the code of a refused token refresh ("SESSION_EXPIRED",
// "DEVICE_REVOKED" or another); `ownerEmail` comes only with "SESSION_EXPIRED".
struct SignedOut {
  std::optional<QString> reason;
  std::optional<QString> ownerEmail;
  bool operator==(const SignedOut&) const = default;
};

using AuthState = std::variant<AuthInitial, Authenticated, SignedOut>;

// True only for Authenticated with its flag set.
bool signingOut(const AuthState& state);
bool isSignedIn(const AuthState& state);
// "AuthInitial", "Authenticated" or "SignedOut", for logs and tests.
QString stateName(const AuthState& state);

struct SessionRestoreRequested {};
// The session admitter stored a new session; `completed` learns whether it now runs.
struct AdmitSucceeded {
  QString userId;
  qint64 deviceId = 0;
  std::optional<QString> username;
  std::optional<Completer<bool>> completed;
};
struct SignOutRequested {};
struct AccountDeleted {};
struct RefreshDenied {
  std::optional<QString> code;
};
using deeplink::ConversationInviteJoinConfirmed;
using deeplink::ExternalAddLinkReceived;
using deeplink::ExternalInviteTokenReceived;

using AuthEvent = std::variant<SessionRestoreRequested, AdmitSucceeded, SignOutRequested, AccountDeleted, RefreshDenied,
                               ExternalInviteTokenReceived, ConversationInviteJoinConfirmed, ExternalAddLinkReceived>;

}  // namespace ravok::auth
