#pragma once
// Every key of the secure store, in one place and one style (`<group>_keys::<name>`), so that what
// clears stored data (the upgrade wipe, the erasure at sign-out) can name each one. The texts are
// the stored names: never change one without moving what is stored under it.

#include <QString>

namespace ravok::storage {

// The signed-in session and what waits for it.
namespace session_keys {
inline const QString accessToken = QStringLiteral("auth_access_token");
inline const QString refreshToken = QStringLiteral("auth_refresh_token");
inline const QString apiBaseUrl = QStringLiteral("auth_api_base_url");
inline const QString userId = QStringLiteral("auth_user_id");
inline const QString deviceId = QStringLiteral("auth_device_id");
inline const QString username = QStringLiteral("auth_username");
inline const QString ownerMarker = QStringLiteral("owner_marker");
inline const QString pendingInviteToken = QStringLiteral("pending_invite_token");
inline const QString pendingAddLink = QStringLiteral("pending_add_link");
inline const QString voipPushToken = QStringLiteral("voip_push_token_last");
// "1" while an erasure of the local data has begun and not yet finished every step.
inline const QString erasePending = QStringLiteral("erase_pending");
}  // namespace session_keys

// Key material of the encryption layer. Values are generated on the device; none is fixed.
namespace secret_keys {
// Standard base64 of the 32 random bytes of the identity signing / agreement key.
inline const QString identitySigningKey = QStringLiteral("identity_signing_key_b64");
inline const QString identityAgreementKey = QStringLiteral("identity_agreement_key_b64");
// Decimal integers: the next free prekey ids (1 when absent).
inline const QString nextOneTimePrekeyId = QStringLiteral("next_one_time_prekey_id");
inline const QString nextPqOneTimePrekeyId = QStringLiteral("next_pq_one_time_prekey_id");
inline const QString nextWeeklyPrekeyId = QStringLiteral("next_weekly_prekey_id");
// Decimal integer: when the current weekly prekeys were made, in ms since the epoch.
inline const QString weeklyPrekeyCreatedMs = QStringLiteral("weekly_prekey_created_ms");
// The push key pair (X25519), kept directly in the store by the push key.
inline const QString pushKeyPrivate = QStringLiteral("push_key_private_b64");
inline const QString pushKeyPublic = QStringLiteral("push_key_public_b64");
}  // namespace secret_keys

// One preference each, written by the settings services.
namespace setting_keys {
inline const QString themeMode = QStringLiteral("theme_mode");
inline const QString readReceipts = QStringLiteral("read_receipts_enabled");
inline const QString notificationPreview = QStringLiteral("notification_preview_enabled");
inline const QString appearOffline = QStringLiteral("appear_offline");
inline const QString avatarVisibility = QStringLiteral("avatar_visibility");
inline const QString mediaAutoDownload = QStringLiteral("media_auto_download");
inline const QString autoGainControl = QStringLiteral("auto_gain_control");
inline const QString noiseSuppression = QStringLiteral("noise_suppression");
inline const QString noiseSuppressionHighCheck = QStringLiteral("noise_suppression_high_check");
inline const QString outputVolume = QStringLiteral("output_volume");
inline const QString chosenCamera = QStringLiteral("chosen_camera");
inline const QString chosenMicrophone = QStringLiteral("chosen_microphone");
inline const QString chosenSpeaker = QStringLiteral("chosen_speaker");
inline const QString whatsNewSeen = QStringLiteral("whats_new_seen");
inline const QString languageChoice = QStringLiteral("language_choice");
inline const QString pushToTalk = QStringLiteral("push_to_talk");
inline const QString toggleShortcuts = QStringLiteral("toggle_shortcuts");
inline const QString collapsedSections = QStringLiteral("collapsed_sections");
inline const QString emojiRecent = QStringLiteral("emoji_recent");
inline const QString emojiSkinTone = QStringLiteral("emoji_skin_tone");
}  // namespace setting_keys

// The window and the tray: where the window was, and the tray's choices ("true" / "false").
namespace shell_keys {
inline const QString windowPlacement = QStringLiteral("window_placement");
inline const QString trayKeepsRunning = QStringLiteral("tray_keeps_running");
inline const QString trayStartsWithWindows = QStringLiteral("tray_starts_with_windows");
inline const QString trayCloseNoticed = QStringLiteral("tray_close_noticed");
}  // namespace shell_keys

}  // namespace ravok::storage
