/*
 * Turns a constant table of services into registrations on a `ServiceRegistry`, and answers which
 * services a given one pulls in. `registrationTable` is the one source for both jobs:
 * `configureDependencies` walks it to register closures, and `reachableFrom` walks it as a graph
 * without building anything. Names tie everything together, since a row's id is the key in the
 * registry, in `makers` and in other rows' dependency texts. Rows may name later ones, as
 * `AppLifecycleService` names `PickupBoxCollector`, because a closure looks names up only when it
 * runs. The eager `Router` row needs the others registered first, so it must stay last.
 */
#include "app/registrations.h"

#include <QSet>

#include "app/registry_placeholders.h"

namespace ravok::app {
namespace {

// clang-format off
const RegistrationRow kRows[] = {
    {"ContentPanes", Lifetime::LazySingleton, ""},  // 1
    {"GlobalShortcut", Lifetime::LazySingleton, ""},  // 2
    {"NoiseSuppressionEngine", Lifetime::LazySingleton, ""},  // 3
    {"ShortcutTones", Lifetime::LazySingleton, ""},  // 4
    {"SecureStore", Lifetime::LazySingleton, ""},  // 5
    {"AppLinkDoor", Lifetime::LazySingleton, ""},  // 6
    {"PendingAddLink", Lifetime::LazySingleton, ""},  // 7
    {"PendingInvite", Lifetime::LazySingleton, ""},  // 8
    {"FullScreenDisplay", Lifetime::LazySingleton, ""},  // 9
    {"WindowFocusProbe", Lifetime::LazySingleton, ""},  // 10
    {"MediaPlatform", Lifetime::LazySingleton, ""},  // 11
    {"BlobTransport", Lifetime::LazySingleton, ""},  // 12
    {"AppUpdateStore", Lifetime::LazySingleton, ""},  // 13
    {"NetworkStatus", Lifetime::LazySingleton, ""},  // 14
    {"NotificationRouter", Lifetime::LazySingleton, ""},  // 15
    {"WindowRaiser", Lifetime::LazySingleton, ""},  // 16
    {"AccountSuspensionStore", Lifetime::LazySingleton, ""},  // 17
    {"BrowserDevice", Lifetime::LazySingleton, ""},  // 18
    {"SessionSignals", Lifetime::LazySingleton, ""},  // 19
    {"LanguageWriteThrough", Lifetime::LazySingleton, ""},  // 20
    {"AppDatabase", Lifetime::LazySingleton, ""},  // 21
    {"DraftStore", Lifetime::LazySingleton, ""},  // 22
    {"CommunityUnreadStore", Lifetime::LazySingleton, ""},  // 23
    {"FriendPresenceStore", Lifetime::LazySingleton, ""},  // 24
    {"ServerClockAlign", Lifetime::LazySingleton, ""},  // 25
    {"ServerPermissionsNudge", Lifetime::LazySingleton, ""},  // 26
    {"VoicePresenceStore", Lifetime::LazySingleton, ""},  // 27
    {"BuildFilesGone", Lifetime::LazySingleton, ""},  // 28
    {"SelfUpdate", Lifetime::LazySingleton, ""},  // 29
    {"TabUpdate", Lifetime::LazySingleton, ""},  // 30
    {"MicPermissionGateway", Lifetime::LazySingleton, ""},  // 31
    {"CameraDevices", Lifetime::LazySingleton, ""},  // 32
    {"MicrophoneDevices", Lifetime::LazySingleton, ""},  // 33
    {"NotificationSwitch", Lifetime::LazySingleton, "SecureStore"},  // 34
    {"AutoGainControlService", Lifetime::LazySingleton, "SecureStore"},  // 35
    {"ChosenCameraService", Lifetime::LazySingleton, "SecureStore"},  // 36
    {"ChosenMicrophoneService", Lifetime::LazySingleton, "SecureStore"},  // 37
    {"ChosenSpeakerService", Lifetime::LazySingleton, "SecureStore"},  // 38
    {"CollapsedSectionsService", Lifetime::LazySingleton, "SecureStore"},  // 39
    {"EmojiPrefsService", Lifetime::LazySingleton, "SecureStore"},  // 40
    {"LanguageChoiceService", Lifetime::LazySingleton, "SecureStore"},  // 41
    {"NoiseSuppressionService", Lifetime::LazySingleton, "SecureStore"},  // 42
    {"NotificationPreviewToggleService", Lifetime::LazySingleton, "SecureStore"},  // 43
    {"OutputVolumeService", Lifetime::LazySingleton, "SecureStore"},  // 44
    {"PushToTalkService", Lifetime::LazySingleton, "SecureStore"},  // 45
    {"ReadReceiptToggleService", Lifetime::LazySingleton, "SecureStore"},  // 46
    {"ThemeModeService", Lifetime::LazySingleton, "SecureStore"},  // 47
    {"ToggleShortcutService", Lifetime::LazySingleton, "SecureStore"},  // 48
    {"WhatsNewSeenService", Lifetime::LazySingleton, "SecureStore"},  // 49
    {"TokenStorage", Lifetime::LazySingleton, "SecureStore"},  // 50
    {"TrayPrefs", Lifetime::LazySingleton, "SecureStore"},  // 51
    {"SpeakerDevices", Lifetime::LazySingleton, ""},  // 52
    {"PickupBoxLocation", Lifetime::LazySingleton, ""},  // 53
    {"SessionAwakeProbe", Lifetime::LazySingleton, ""},  // 54
    {"WsManager", Lifetime::LazySingleton, "TokenStorage"},  // 55
    {"FriendPresenceSync", Lifetime::LazySingleton, "WsManager FriendPresenceStore"},  // 56
    {"HighPreparation", Lifetime::LazySingleton, "NoiseSuppressionEngine NoiseSuppressionService"},  // 57
    {"AutoDownloadPolicyService", Lifetime::LazySingleton, "SecureStore NetworkStatus"},  // 58
    {"AppLifecycleService", Lifetime::LazySingleton, "WsManager AppDatabase SessionAwakeProbe WindowFocusProbe PickupBoxCollector"},  // 59
    {"PickupBox", Lifetime::LazySingleton, "PickupBoxLocation"},  // 60
    {"LocalAudioPrefs", Lifetime::LazySingleton, "AppDatabase"},  // 61
    {"MessageScopeResolver", Lifetime::LazySingleton, "AppDatabase"},  // 62
    {"FriendBadgeCubit", Lifetime::Factory, "AppDatabase"},  // 63
    {"MediaStore", Lifetime::LazySingleton, "AppDatabase MediaPlatform"},  // 64
    {"WhatsNew", Lifetime::LazySingleton, "WhatsNewSeenService"},  // 65
    {"AttachmentSender", Lifetime::LazySingleton, "MediaPlatform"},  // 66
    {"DownloadPauseGuard", Lifetime::LazySingleton, "MediaPlatform"},  // 67
    {"SecretsStore", Lifetime::LazySingleton, "SecureStore"},  // 68
    {"RoomRuntime", Lifetime::LazySingleton, "NoiseSuppressionEngine"},  // 69
    {"PresenceReporter", Lifetime::LazySingleton, "WsManager AppLifecycleService"},  // 70
    {"DeviceSightings", Lifetime::LazySingleton, "AppDatabase TokenStorage MessageScopeResolver"},  // 71
    {"SignedInDevice", Lifetime::LazySingleton, "TokenStorage", true},  // 72
    {"EffectiveLanguage", Lifetime::LazySingleton, "LanguageChoiceService LanguageWriteThrough"},  // 73
    {"DeviceKeyManager", Lifetime::LazySingleton, "AppDatabase SecretsStore SignedInDevice"},  // 74
    {"CallDoorbell", Lifetime::LazySingleton, "AppDatabase EffectiveLanguage"},  // 75
    {"RatchetSessions", Lifetime::LazySingleton, "AppDatabase DeviceKeyManager"},  // 76
    {"HttpClient:api", Lifetime::LazySingleton, "TokenStorage SessionSignals EffectiveLanguage AppUpdateStore AccountSuspensionStore"},  // 77
    {"FriendNotifier", Lifetime::LazySingleton, "AppLifecycleService AppDatabase EffectiveLanguage"},  // 78
    {"MissedCallNotice", Lifetime::LazySingleton, "EffectiveLanguage"},  // 79
    {"ApiClient", Lifetime::LazySingleton, "HttpClient:api"},  // 80
    {"DeviceApi", Lifetime::LazySingleton, "ApiClient TokenStorage DeviceSightings"},  // 81
    {"AccountSuspensionApi", Lifetime::LazySingleton, "ApiClient"},  // 82
    {"AppUpdateApi", Lifetime::LazySingleton, "ApiClient"},  // 83
    {"AttachmentApi", Lifetime::LazySingleton, "ApiClient"},  // 84
    {"AuthApi", Lifetime::LazySingleton, "ApiClient"},  // 85
    {"AvatarApi", Lifetime::LazySingleton, "ApiClient"},  // 86
    {"BlockApi", Lifetime::LazySingleton, "ApiClient"},  // 87
    {"BotApi", Lifetime::LazySingleton, "ApiClient"},  // 88
    {"CallsApi", Lifetime::LazySingleton, "ApiClient"},  // 89
    {"ChannelAttachmentApi", Lifetime::LazySingleton, "ApiClient"},  // 90
    {"ChannelCommandsApi", Lifetime::LazySingleton, "ApiClient"},  // 91
    {"ConversationApi", Lifetime::LazySingleton, "ApiClient"},  // 92
    {"FeedbackApi", Lifetime::LazySingleton, "ApiClient"},  // 93
    {"FriendApi", Lifetime::LazySingleton, "ApiClient"},  // 94
    {"InviteApi", Lifetime::LazySingleton, "ApiClient"},  // 95
    {"NotificationLevelApi", Lifetime::LazySingleton, "ApiClient"},  // 96
    {"ReadPositionApi", Lifetime::LazySingleton, "ApiClient"},  // 97
    {"ReportApi", Lifetime::LazySingleton, "ApiClient"},  // 98
    {"ChannelApi", Lifetime::LazySingleton, "ApiClient"},  // 99
    {"ServerApi", Lifetime::LazySingleton, "ApiClient"},  // 100
    {"ServerInviteApi", Lifetime::LazySingleton, "ApiClient"},  // 101
    {"UserApi", Lifetime::LazySingleton, "ApiClient"},  // 102
    {"VoiceChannelApi", Lifetime::LazySingleton, "ApiClient"},  // 103
    {"ThumbnailLoader", Lifetime::LazySingleton, "AttachmentApi BlobTransport MediaStore"},  // 104
    {"MakerApprovalStore", Lifetime::LazySingleton, "UserApi"},  // 105
    {"ServerBadgesCubit", Lifetime::Factory, "CommunityUnreadStore AppDatabase NotificationLevelApi"},  // 106
    {"CommunityUnreadSync", Lifetime::LazySingleton, "WsManager CommunityUnreadStore ReadPositionApi ChannelApi ServerApi TokenStorage NotificationRouter AppLifecycleService"},  // 107
    {"KeyApi", Lifetime::LazySingleton, "ApiClient TokenStorage"},  // 108
    {"BlockList", Lifetime::LazySingleton, "AppDatabase BlockApi"},  // 109
    {"FaceDirectory", Lifetime::LazySingleton, "AppDatabase UserApi AvatarCache"},  // 110
    {"AttachmentUploadManager", Lifetime::LazySingleton, "AppDatabase AttachmentApi BlobTransport MediaStore MediaPlatform"},  // 111
    {"ChannelAttachmentDownloader", Lifetime::LazySingleton, "ChannelAttachmentApi BlobTransport MediaStore DownloadPauseGuard"},  // 112
    {"AvatarCache", Lifetime::LazySingleton, "AppDatabase AvatarApi"},  // 113
    {"ConversationListBloc", Lifetime::LazySingleton, "ConversationApi UserApi AppDatabase TokenStorage FaceDirectory AvatarCache BlockList"},  // 114
    {"VoiceChannelDirectory", Lifetime::LazySingleton, "ServerApi"},  // 115
    {"AppearOfflineService", Lifetime::LazySingleton, "SecureStore UserApi"},  // 116
    {"AvatarVisibilityService", Lifetime::LazySingleton, "SecureStore UserApi"},  // 117
    {"ChannelTargets", Lifetime::LazySingleton, "ServerApi"},  // 118
    {"AttachmentDownloader", Lifetime::LazySingleton, "AttachmentApi BlobTransport MediaStore DownloadPauseGuard"},  // 119
    {"FriendsSyncManager", Lifetime::LazySingleton, "AppDatabase FriendApi UserApi WsManager AvatarCache FaceDirectory BlockList"},  // 120
    {"FriendsCubit", Lifetime::Factory, "AppDatabase FriendApi FriendsSyncManager"},  // 121
    {"ChannelNotificationListener", Lifetime::LazySingleton, "WsManager TokenStorage ServerApi NotificationLevelApi AppDatabase NotificationPreviewToggleService NotificationRouter AppLifecycleService FaceDirectory EffectiveLanguage"},  // 122
    {"ChatCrypto", Lifetime::LazySingleton, "AppDatabase KeyApi RatchetSessions DeviceSightings"},  // 123
    {"PreKeyTopUp", Lifetime::LazySingleton, "KeyApi DeviceKeyManager"},  // 124
    {"SenderKeyCrypto", Lifetime::LazySingleton, "AppDatabase TokenStorage MessageScopeResolver ChatCrypto"},  // 125
    {"CallCrypto", Lifetime::Factory, "ChatCrypto"},  // 126
    {"ServerListBloc", Lifetime::LazySingleton, "ServerApi AppDatabase FaceDirectory AvatarCache MediaStore ServerPermissionsNudge SecretNotices CommunityUnreadStore"},  // 127
    {"LiveKitRoomMedia", Lifetime::LazySingleton, "RoomRuntime CallsApi VoiceChannelApi CallCrypto TokenStorage ChosenMicrophoneService ChosenSpeakerService ChosenCameraService NoiseSuppressionService AutoGainControlService HighPreparation"},  // 128
    {"InboundMessageProcessor", Lifetime::LazySingleton, "AppDatabase ChatCrypto SenderKeyCrypto MessageScopeResolver PickupBox MediaStore"},  // 129
    {"SenderKeyManager", Lifetime::LazySingleton, "TokenStorage ChatCrypto SenderKeyCrypto DeviceApi"},  // 130
    {"CallSignalingService", Lifetime::LazySingleton, "WsManager CallCrypto TokenStorage MissedCallNotice DeviceApi"},  // 131
    {"VoiceChannelSignalingService", Lifetime::LazySingleton, "WsManager CallCrypto TokenStorage VoicePresenceStore"},  // 132
    {"PickupBoxCollector", Lifetime::LazySingleton, "PickupBox InboundMessageProcessor TokenStorage"},  // 133
    {"RoomMedia", Lifetime::LazySingleton, "LiveKitRoomMedia", true},  // 134
    {"RoomDiagnostics", Lifetime::LazySingleton, "LiveKitRoomMedia", true},  // 135
    {"VoipPushBridge", Lifetime::LazySingleton, "DeviceApi TokenStorage CallSignalingService CallsApi"},  // 136
    {"AudioDevicePicks", Lifetime::LazySingleton, "MicrophoneDevices ChosenMicrophoneService SpeakerDevices ChosenSpeakerService RoomMedia"},  // 137
    {"SecretNotices", Lifetime::LazySingleton, "AppDatabase SenderKeyManager MediaStore ServerApi TokenStorage FaceDirectory DraftStore"},  // 138
    {"OutboxManager", Lifetime::LazySingleton, "AppDatabase WsManager ChatCrypto ServerClockAlign SenderKeyManager"},  // 139
    {"NoiseSuppressionLevels", Lifetime::LazySingleton, "NoiseSuppressionService RoomMedia NoiseSuppressionEngine HighPreparation"},  // 140
    {"ToggleShortcuts", Lifetime::LazySingleton, "ToggleShortcutService GlobalShortcut RoomMedia ShortcutTones"},  // 141
    {"PushToTalk", Lifetime::LazySingleton, "PushToTalkService RoomMedia GlobalShortcut"},  // 142
    {"MessageSendPipeline", Lifetime::LazySingleton, "AppDatabase OutboxManager TokenStorage SenderKeyManager AttachmentSender AttachmentUploadManager WsManager MessageScopeResolver MediaStore FaceDirectory"},  // 143
    {"AttachmentUploadResumer", Lifetime::LazySingleton, "WsManager AttachmentUploadManager MessageSendPipeline"},  // 144
    {"CameraChooser", Lifetime::LazySingleton, "RoomMedia"},  // 145
    {"CallBloc", Lifetime::LazySingleton, "CallSignalingService RoomMedia CallCrypto MicPermissionGateway TokenStorage VoipPushBridge AppLifecycleService LocalAudioPrefs OutputVolumeService"},  // 146
    {"MicrophoneTest", Lifetime::LazySingleton, "NoiseSuppressionEngine NoiseSuppressionLevels ChosenMicrophoneService ChosenSpeakerService OutputVolumeService AutoGainControlService MicrophoneDevices RoomRuntime RoomMedia"},  // 147
    {"ActiveCallProbe", Lifetime::LazySingleton, "CallBloc"},  // 148
    {"WsMessageNotifier", Lifetime::LazySingleton, "AppDatabase TokenStorage NotificationPreviewToggleService MessageSendPipeline ReadReceiptToggleService WsManager EffectiveLanguage"},  // 149
    {"NotificationHandler", Lifetime::LazySingleton, "NotificationRouter AppLifecycleService WindowRaiser WsMessageNotifier ChannelNotificationListener TokenStorage ChannelTargets EffectiveLanguage"},  // 150
    {"VoiceChannelBloc", Lifetime::LazySingleton, "RoomMedia CallCrypto VoiceChannelSignalingService VoicePresenceStore TokenStorage WsManager DeviceApi ActiveCallProbe VoipPushBridge AppLifecycleService EffectiveLanguage LocalAudioPrefs OutputVolumeService VoiceChannelDirectory"},  // 151
    {"MessageRouter", Lifetime::LazySingleton, "WsManager AppDatabase InboundMessageProcessor SenderKeyManager TokenStorage ServerClockAlign CallSignalingService ReadReceiptToggleService VoicePresenceStore VoiceChannelSignalingService AppLifecycleService WsMessageNotifier FriendPresenceStore FriendNotifier FaceDirectory ConversationApi ServerPermissionsNudge MessageScopeResolver SecretNotices PreKeyTopUp ChannelNotificationListener ChatCrypto FriendsSyncManager NotificationRouter DeviceSightings BlockList"},  // 152
    {"ChatBloc", Lifetime::FactoryWithParameter, "AppDatabase MessageSendPipeline NotificationRouter WsManager AppLifecycleService ReadReceiptToggleService"},  // 153
    {"NotificationService", Lifetime::LazySingleton, "DeviceApi NotificationHandler"},  // 154
    {"ShownNotifications", Lifetime::LazySingleton, "NotificationService"},  // 155
    {"LocalDataEraser", Lifetime::LazySingleton, "AppDatabase TokenStorage DeviceKeyManager PickupBox ShownNotifications DraftStore"},  // 156
    {"SessionAdmitter", Lifetime::LazySingleton, "DeviceKeyManager KeyApi TokenStorage LocalDataEraser AuthApi AppDatabase"},  // 157
    {"AuthBloc", Lifetime::LazySingleton, "AuthApi InviteApi PendingInvite TokenStorage UserApi WsManager OutboxManager MessageRouter NotificationService AppLifecycleService VoipPushBridge DeviceApi SessionSignals LocalDataEraser PreKeyTopUp ChannelNotificationListener AttachmentUploadResumer FriendsSyncManager FriendPresenceSync PresenceReporter PickupBoxCollector PendingAddLink CommunityUnreadSync"},  // 158
    {"Router", Lifetime::Eager, "AuthBloc"},  // 159
};
// clang-format on

}  // namespace

// The list keeps the order of the text, and that order matters beyond this method: it becomes the
// order of lookups and the positions at which a maker finds its dependencies. "WsManager
// FriendPresenceStore" gives WsManager at 0 and FriendPresenceStore at 1. The text is split afresh
// on each call, so a caller that needs the list more than once should hold on to it.
QStringList RegistrationRow::dependencyIds() const {
  // Only the blank separates, so an id such as "HttpClient:api" stays whole. Skipping empty parts
  // makes an empty text give an empty list; otherwise the split would return one empty name, which
  // would then be looked up as a service. It also makes a doubled blank between two names
  // harmless.
  return QString::fromLatin1(dependencies).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The span views the constant array above and owns nothing. The array has static storage, so the
// view and the `const char*` texts in its rows stay valid until the program ends. Its length comes
// from the array itself, so a new row is picked up by both walks below without a count to change
// here.
std::span<const RegistrationRow> registrationTable() { return kRows; }

// Walks depth first and notes a name before the names it depends on, so `root` comes first and the
// result is not the order in which builds finish: a service's dependencies are complete before it
// is, yet stand after it here. Each name appears once, at the place where the walk first met it. A
// `root` that has no row gives a list with just that name.
QStringList reachableFrom(const QString& root) {
  // Indexes the rows by id first, so that each step of the walk is a hash lookup and not a search
  // through the table. Ids have to be unique for this: `insert` replaces an earlier entry, so of
  // two rows with the same id only the later one's dependencies would be followed.
  QHash<QString, QStringList> dependencies;
  for (const RegistrationRow& row : registrationTable()) dependencies.insert(row.id(), row.dependencyIds());
  QStringList found;
  // Holds the same names as `found`. The set answers quickly whether a name was met, while the
  // list keeps the order that the caller gets.
  QSet<QString> seen;
  // A `std::function` with a written-out type, because the lambda calls itself through this
  // variable, which `auto` would not allow. It captures the locals, itself included, by reference,
  // so it must not outlive this call.
  std::function<void(const QString&)> visit = [&](const QString& name) {
    // Cuts off both shared dependencies and rings. From `NoiseSuppressionLevels`, the walk through
    // `RoomMedia` goes on to `LiveKitRoomMedia`, which leads to `RoomRuntime` and so to
    // `NoiseSuppressionEngine`, and also names `HighPreparation`. When the row's own third and
    // fourth names, the engine and `HighPreparation`, come up, both return here and add nothing.
    if (seen.contains(name)) return;
    // Marked before the descent, not after it: if two rows led back to each other, the second
    // visit would find the mark and return, where a later mark would let the recursion run on
    // without end.
    seen.insert(name);
    found.append(name);
    // A name without a row yields an empty list, so it is still reported but leads nowhere. An
    // alias row is followed like any other, which puts both the alias and its target in the
    // result.
    for (const QString& next : dependencies.value(name)) visit(next);
  };
  visit(root);
  return found;
}

// What goes into `makers` must be complete before this call. Each maker is copied into its row's
// closure here, so an entry added or replaced afterwards changes nothing, and the eager row runs
// its maker, and those of what it reaches, during the loop. Whatever those makers use must
// therefore be ready as well. `makers` itself need not outlive the call.
ServiceRegistry& configureDependencies(ServiceRegistry& registry, const Makers& makers) {
  for (const RegistrationRow& row : registrationTable()) {
    const QString name = row.id();
    const QStringList dependencies = row.dependencyIds();
    // An alias row gets no closure of its own: its `lifetime` is not passed on, and an entry for
    // its name in `makers` is never read. To change what `RoomMedia` hands out, change the maker
    // of `LiveKitRoomMedia`; `RoomDiagnostics` is an alias of the same row, so both names lead to
    // one object.
    if (row.alias) {
      // Takes the first name only; `value(0)` gives an empty name, not an out-of-range access, if
      // the row lists none. A second name on an alias row would be ignored here, though
      // `reachableFrom` would still follow it, so such a row should list exactly one.
      registry.addAlias(name, dependencies.value(0));
      continue;
    }
    // Gives an empty function when `makers` has no entry under exactly this name. That raises no
    // error here: a key spelled differently from the row's id is simply never read, and the
    // service is registered with the placeholder.
    Maker maker = makers.value(name);
    // The closure holds copies of the name, the list and the maker, since it runs long after this
    // loop's locals are gone. The registry comes in as `r` at each build and is not captured, so
    // the closure holds no reference to it.
    registry.add(name, row.lifetime,
                 [name, dependencies, maker](ServiceRegistry& r, const QVariant& parameter) -> Built {
                   QList<Built> found;
                   found.reserve(dependencies.size());
                   // Position is the agreement between row and maker: `found[i]` answers the i-th
                   // name in the row, so reordering or inserting names in the table means changing
                   // the maker too. An error thrown by a lookup leaves the closure before the
                   // maker runs, so a maker never sees a shorter list. The lookups pass no
                   // argument on; `parameter` reaches only the service that was asked for. The
                   // table fits this, as `ChatBloc`, its one row with a parameter, is no other
                   // row's dependency.
                   for (const QString& dependency : dependencies) found.append(r.lookup(dependency));
                   if (maker) return maker(r, found, parameter);
                   // Reached only after the dependencies were looked up, so a placeholder brings
                   // its whole subtree to life just as a real service would. Replacing it with a
                   // maker later leaves the order of builds below it as it was.
                   return pendingService(name, found, parameter);
                 });
  }
  return registry;
}

}  // namespace ravok::app
