<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="appName">
        <source>Ravok</source>
        <translation>Ravok</translation>
    </message>
    <message id="commonLoading">
        <source>Loading</source>
        <translation>Loading</translation>
    </message>
    <message id="userDeletedAccount">
        <source>Deleted account</source>
        <translation>Deleted account</translation>
    </message>
    <message id="mentionUnknown">
        <source>@unknown</source>
        <translation>@unknown</translation>
    </message>
    <message id="presenceOnline">
        <source>online</source>
        <translation>online</translation>
    </message>
    <message id="presenceAway">
        <source>away</source>
        <translation>away</translation>
    </message>
    <message id="presenceOffline">
        <source>offline</source>
        <translation>offline</translation>
    </message>
    <message id="avatarOpenPicture">
        <source>Open profile picture</source>
        <translation>Open profile picture</translation>
    </message>
    <message id="badgeUnread">
        <source>%1 unread</source>
        <translation>%1 unread</translation>
    </message>
    <message id="botTag">
        <source>BOT</source>
        <translation>BOT</translation>
    </message>
    <message id="botBlankKindText">
        <source>text</source>
        <translation>text</translation>
    </message>
    <message id="botBlankKindWholeNumber">
        <source>whole number</source>
        <translation>whole number</translation>
    </message>
    <message id="botBlankKindNumber">
        <source>number</source>
        <translation>number</translation>
    </message>
    <message id="botBlankKindYesNo">
        <source>yes/no</source>
        <translation>yes/no</translation>
    </message>
    <message id="botBlankKindMember">
        <source>member</source>
        <translation>member</translation>
    </message>
    <message id="botBlankKindChannel">
        <source>channel</source>
        <translation>channel</translation>
    </message>
    <message id="botBlankKindRole">
        <source>role</source>
        <translation>role</translation>
    </message>
    <message id="botBlankKindChoice">
        <source>choice</source>
        <translation>choice</translation>
    </message>
    <message id="botBlankOptional">
        <source> · optional</source>
        <translation> · optional</translation>
    </message>
    <message id="botFormMore">
        <source>More · </source>
        <translation>More · </translation>
    </message>
    <message id="botFormClose">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="botFormClear">
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message id="botYes">
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message id="botNo">
        <source>No</source>
        <translation>No</translation>
    </message>
    <message id="botPickerSearch">
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message id="botPickerFailed">
        <source>Couldn't load this list. Try again.</source>
        <translation>Couldn't load this list. Try again.</translation>
    </message>
    <message id="botPickerEmpty">
        <source>Nothing to pick here.</source>
        <translation>Nothing to pick here.</translation>
    </message>
    <message id="botAskerWaiting">
        <source>Waiting for %1… /%2</source>
        <translation>Waiting for %1… /%2</translation>
    </message>
    <message id="botAskerThinking">
        <source>%1 is thinking…</source>
        <translation>%1 is thinking…</translation>
    </message>
    <message id="botAskerNoAnswer">
        <source>%1 didn't answer.</source>
        <translation>%1 didn't answer.</translation>
    </message>
    <message id="botAskerOffline">
        <source>%1 is offline. Try again later.</source>
        <translation>%1 is offline. Try again later.</translation>
    </message>
    <message id="botAskerSwitchedOff">
        <source>%1 is switched off.</source>
        <translation>%1 is switched off.</translation>
    </message>
    <message id="botOnlyYou">
        <source>Only you can see this</source>
        <translation>Only you can see this</translation>
    </message>
    <message id="botDismiss">
        <source>Dismiss</source>
        <translation>Dismiss</translation>
    </message>
    <message id="botUsedCommand">
        <source>%1 used /%2</source>
        <translation>%1 used /%2</translation>
    </message>
    <message id="botStateOffline">
        <source>offline</source>
        <translation>offline</translation>
    </message>
    <message id="botStateSwitchedOff">
        <source>switched off</source>
        <translation>switched off</translation>
    </message>
    <message id="botCardDeleted">
        <source>This bot was deleted</source>
        <translation>This bot was deleted</translation>
    </message>
    <message id="botCardReadsAll">
        <source>Reads every message in the channels it can see</source>
        <translation>Reads every message in the channels it can see</translation>
    </message>
    <message id="botCardSeesCommands">
        <source>Sees only its commands and mentions of it</source>
        <translation>Sees only its commands and mentions of it</translation>
    </message>
    <message id="botCardSwitchedOff">
        <source>This bot is switched off. It can't answer or play until it's switched back on.</source>
        <translation>This bot is switched off. It can't answer or play until it's switched back on.</translation>
    </message>
    <message id="botCommandsHeading">
        <source>Commands</source>
        <translation>Commands</translation>
    </message>
    <message id="botAllCommands">
        <source>All %1 commands</source>
        <translation>All %1 commands</translation>
    </message>
    <message id="botMakerRevoked">
        <source>Your bots are switched off. They stay in their servers but can't connect. You can only delete them.</source>
        <translation>Your bots are switched off. They stay in their servers but can't connect. You can only delete them.</translation>
    </message>
    <message id="botUsernameTaken">
        <source>@%1 is taken. Try another.</source>
        <translation>@%1 is taken. Try another.</translation>
    </message>
    <message id="botLimitReached" numerus="yes">
        <source>You've reached the limit of %n bots</source>
        <translation><numerusform>You've reached the limit of 1 bot</numerusform><numerusform>You've reached the limit of %n bots</numerusform></translation>
    </message>
    <message id="botReadsAllMessages">
        <source>Reads all messages</source>
        <translation>Reads all messages</translation>
    </message>
    <message id="botSwitchedOff">
        <source>Switched off</source>
        <translation>Switched off</translation>
    </message>
    <message id="trayOpen">
        <source>Open Ravok</source>
        <translation>Open Ravok</translation>
    </message>
    <message id="trayQuit">
        <source>Quit Ravok</source>
        <translation>Quit Ravok</translation>
    </message>
    <message id="trayStillRunningTitle">
        <source>Ravok is still running</source>
        <translation>Ravok is still running</translation>
    </message>
    <message id="trayStillRunningBody">
        <source>It's in the tray, so messages and calls still reach you. Quit Ravok in its menu ends it.</source>
        <translation>It's in the tray, so messages and calls still reach you. Quit Ravok in its menu ends it.</translation>
    </message>
    <message id="overlayDismiss">
        <source>Dismiss</source>
        <translation>Dismiss</translation>
    </message>
    <message id="overlayCancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="confirmTypeToConfirm">
        <source>Type %1 to confirm</source>
        <translation>Type %1 to confirm</translation>
    </message>
    <message id="formClose">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="noticeDismiss">
        <source>Dismiss</source>
        <translation>Dismiss</translation>
    </message>
    <message id="rowActionsNone">
        <source>No actions available</source>
        <translation>No actions available</translation>
    </message>
    <message id="composerSendMessage">
        <source>Send message</source>
        <translation>Send message</translation>
    </message>
    <message id="rowHoverMore">
        <source>More</source>
        <translation>More</translation>
    </message>
    <message id="contextPaneClose">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="bulkSelectedCount">
        <source>%1 selected</source>
        <translation>%1 selected</translation>
    </message>
    <message id="bulkClear">
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message id="notificationYou">
        <source>You</source>
        <translation>You</translation>
    </message>
    <message id="notificationSend">
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message id="notificationReply">
        <source>Reply</source>
        <translation>Reply</translation>
    </message>
    <message id="notificationPicture">
        <source>Picture</source>
        <translation>Picture</translation>
    </message>
    <message id="notificationCouldNotSend">
        <source>Couldn't send</source>
        <translation>Couldn't send</translation>
    </message>
    <message id="notificationRetry">
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message id="notificationNewMessage">
        <source>New message</source>
        <translation>New message</translation>
    </message>
    <message id="notificationOpenToRead">
        <source>Open app to read your message</source>
        <translation>Open app to read your message</translation>
    </message>
    <message id="notificationGroupChat">
        <source>Group chat</source>
        <translation>Group chat</translation>
    </message>
    <message id="notificationServer">
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message id="notificationChannel">
        <source>channel</source>
        <translation>channel</translation>
    </message>
    <message id="notificationPhoto">
        <source>Photo</source>
        <translation>Photo</translation>
    </message>
    <message id="notificationVideo">
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message id="notificationFile">
        <source>File</source>
        <translation>File</translation>
    </message>
    <message id="notificationReacted">
        <source>Reacted %1 to &quot;%2&quot;</source>
        <translation>Reacted %1 to &quot;%2&quot;</translation>
    </message>
    <message id="notificationMoreMessages" numerus="yes">
        <source>+%n more messages</source>
        <translation><numerusform>+%n more message</numerusform><numerusform>+%n more messages</numerusform></translation>
    </message>
    <message id="notificationFriendRequested">
        <source>sent you a friend request</source>
        <translation>sent you a friend request</translation>
    </message>
    <message id="notificationFriendAccepted">
        <source>accepted your friend request</source>
        <translation>accepted your friend request</translation>
    </message>
    <message id="callMissedBodyDesktop">
        <source>Click to open Ravok</source>
        <translation>Click to open Ravok</translation>
    </message>
    <message id="callRouteSpeaker">
        <source>Speaker</source>
        <translation>Speaker</translation>
    </message>
    <message id="callRouteEarpiece">
        <source>Earpiece</source>
        <translation>Earpiece</translation>
    </message>
    <message id="callRouteBluetooth">
        <source>Bluetooth</source>
        <translation>Bluetooth</translation>
    </message>
    <message id="callSessionReconnecting">
        <source>Reconnecting…</source>
        <translation>Reconnecting…</translation>
    </message>
    <message id="callSessionSharing">
        <source>Sharing your screen</source>
        <translation>Sharing your screen</translation>
    </message>
    <message id="callSessionInVoice">
        <source>In voice</source>
        <translation>In voice</translation>
    </message>
    <message id="callRingingPageTitle">
        <source>Incoming call · Ravok</source>
        <translation>Incoming call · Ravok</translation>
    </message>
    <message id="callIncomingVoiceTitle">
        <source>Incoming voice call</source>
        <translation>Incoming voice call</translation>
    </message>
    <message id="callIncomingVideoTitle">
        <source>Incoming video call</source>
        <translation>Incoming video call</translation>
    </message>
    <message id="callMissedTitle">
        <source>Missed call</source>
        <translation>Missed call</translation>
    </message>
    <message id="callMissedVideoTitle">
        <source>Missed video call</source>
        <translation>Missed video call</translation>
    </message>
    <message id="shareBarLine">
        <source>Sharing %1 · %2p · %3 fps</source>
        <translation>Sharing %1 · %2p · %3 fps</translation>
    </message>
    <message id="sharePillLine">
        <source>Sharing %1 · %2p %3</source>
        <translation>Sharing %1 · %2p %3</translation>
    </message>
    <message id="shareRefusalStart">
        <source>Couldn't start sharing. Try again.</source>
        <translation>Couldn't start sharing. Try again.</translation>
    </message>
    <message id="shareRefusalSwitch">
        <source>Couldn't switch screen. Try again.</source>
        <translation>Couldn't switch screen. Try again.</translation>
    </message>
    <message id="shareRefusalQuality">
        <source>Couldn't change quality. Try again.</source>
        <translation>Couldn't change quality. Try again.</translation>
    </message>
    <message id="shareRefusalRecordingBar">
        <source>Allow screen capture</source>
        <translation>Allow screen capture</translation>
    </message>
    <message id="shareRefusalRecordingSurface">
        <source>Ravok needs screen recording permission to share</source>
        <translation>Ravok needs screen recording permission to share</translation>
    </message>
    <message id="cameraRefusalFailed">
        <source>Couldn't turn the camera on. Try again.</source>
        <translation>Couldn't turn the camera on. Try again.</translation>
    </message>
    <message id="cameraRefusalDenied">
        <source>Ravok needs your camera to turn it on</source>
        <translation>Ravok needs your camera to turn it on</translation>
    </message>
    <message id="channelDoorOverrideAllow">
        <source>Allow</source>
        <translation>Allow</translation>
    </message>
    <message id="channelDoorOverrideInherit">
        <source>Inherit</source>
        <translation>Inherit</translation>
    </message>
    <message id="channelDoorOverrideDeny">
        <source>Deny</source>
        <translation>Deny</translation>
    </message>
    <message id="serverPermissionGrantRule">
        <source>You can't hand out a permission you don't hold yourself.</source>
        <translation>You can't hand out a permission you don't hold yourself.</translation>
    </message>
    <message id="serverMembersPageCounts">
        <source>%1 · %2</source>
        <translation>%1 · %2</translation>
    </message>
    <message id="supportLine">
        <source>To ask about it, write to %1.</source>
        <translation>To ask about it, write to %1.</translation>
    </message>
    <message id="routerNotFoundTitle">
        <source>Not found</source>
        <translation>Not found</translation>
    </message>
    <message id="routerNotFoundBody">
        <source>That page doesn't exist.</source>
        <translation>That page doesn't exist.</translation>
    </message>
    <message id="routerGoHome">
        <source>Go home</source>
        <translation>Go home</translation>
    </message>
    <message id="channelPlaceholderTitle">
        <source>Channel</source>
        <translation>Channel</translation>
    </message>
    <message id="fileTooLarge">
        <source>%1 is larger than the %2 limit.</source>
        <translation>%1 is larger than the %2 limit.</translation>
    </message>
    <message id="refusalForbidden">
        <source>You can't do that here.</source>
        <translation>You can't do that here.</translation>
    </message>
    <message id="refusalLadderRefused">
        <source>You can't do that — you rank below them.</source>
        <translation>You can't do that — you rank below them.</translation>
    </message>
    <message id="refusalCannotConnect">
        <source>They can't join that channel.</source>
        <translation>They can't join that channel.</translation>
    </message>
    <message id="refusalNotInVoice">
        <source>They're not in a voice channel here.</source>
        <translation>They're not in a voice channel here.</translation>
    </message>
    <message id="refusalSecretChannelFull">
        <source>This Secret channel is full (50 readers max).</source>
        <translation>This Secret channel is full (50 readers max).</translation>
    </message>
    <message id="refusalChannelKind">
        <source>That can't be done in this kind of channel.</source>
        <translation>That can't be done in this kind of channel.</translation>
    </message>
    <message id="refusalAttachmentUnavailable">
        <source>This file is no longer available.</source>
        <translation>This file is no longer available.</translation>
    </message>
    <message id="refusalAttachmentUnreadable">
        <source>That image could not be read.</source>
        <translation>That image could not be read.</translation>
    </message>
    <message id="refusalNameInvalid">
        <source>Names must be 1 to 100 characters.</source>
        <translation>Names must be 1 to 100 characters.</translation>
    </message>
    <message id="refusalChannelOrderStale">
        <source>The channels changed while you were reordering them. Try again.</source>
        <translation>The channels changed while you were reordering them. Try again.</translation>
    </message>
    <message id="refusalRoleOrderStale">
        <source>The roles changed while you were reordering them. Try again.</source>
        <translation>The roles changed while you were reordering them. Try again.</translation>
    </message>
    <message id="refusalTransferRequiresMember">
        <source>Ownership can only go to someone who is still a member.</source>
        <translation>Ownership can only go to someone who is still a member.</translation>
    </message>
    <message id="refusalRoleNameInvalid">
        <source>Role names must be 1 to 32 characters, and can't be “everyone”.</source>
        <translation>Role names must be 1 to 32 characters, and can't be “everyone”.</translation>
    </message>
    <message id="refusalEveryoneRoleFixed">
        <source>The everyone role takes permissions and nothing else.</source>
        <translation>The everyone role takes permissions and nothing else.</translation>
    </message>
    <message id="refusalEveryoneRoleNotAssignable">
        <source>Every member holds the everyone role; it can't be given or taken.</source>
        <translation>Every member holds the everyone role; it can't be given or taken.</translation>
    </message>
    <message id="refusalOverrideMaskConflict">
        <source>A permission can't be both allowed and denied.</source>
        <translation>A permission can't be both allowed and denied.</translation>
    </message>
    <message id="refusalSecretChannelNoOverrides">
        <source>A Secret channel has no exceptions — edit its readers instead.</source>
        <translation>A Secret channel has no exceptions — edit its readers instead.</translation>
    </message>
    <message id="refusalRoleCapReached">
        <source>This server already has 50 roles. Delete one to add another.</source>
        <translation>This server already has 50 roles. Delete one to add another.</translation>
    </message>
    <message id="refusalOwnerCannotLeave">
        <source>The owner can't leave — transfer ownership or delete the server.</source>
        <translation>The owner can't leave — transfer ownership or delete the server.</translation>
    </message>
    <message id="refusalGrantRefused">
        <source>You can't grant a permission you don't hold.</source>
        <translation>You can't grant a permission you don't hold.</translation>
    </message>
    <message id="refusalSecretChannelOutside">
        <source>Only a reader of this Secret channel can change who reads it.</source>
        <translation>Only a reader of this Secret channel can change who reads it.</translation>
    </message>
    <message id="refusalSecretChannelSelfAddOnly">
        <source>An administrator outside a Secret channel can add only themselves.</source>
        <translation>An administrator outside a Secret channel can add only themselves.</translation>
    </message>
    <message id="refusalSecretChannelOwnerStays">
        <source>The owner always reads this channel — transfer the server or delete the channel.</source>
        <translation>The owner always reads this channel — transfer the server or delete the channel.</translation>
    </message>
    <message id="refusalMemberNotFound">
        <source>They're no longer a member of this server.</source>
        <translation>They're no longer a member of this server.</translation>
    </message>
    <message id="refusalBanNotFound">
        <source>That ban has already been lifted.</source>
        <translation>That ban has already been lifted.</translation>
    </message>
    <message id="refusalRoleNotFound">
        <source>That role no longer exists.</source>
        <translation>That role no longer exists.</translation>
    </message>
    <message id="refusalServerNotFound">
        <source>This server is gone, or you're no longer in it.</source>
        <translation>This server is gone, or you're no longer in it.</translation>
    </message>
    <message id="refusalChannelNotFound">
        <source>This channel is gone, or you can no longer see it.</source>
        <translation>This channel is gone, or you can no longer see it.</translation>
    </message>
    <message id="refusalInviteInvalid">
        <source>That invite isn't valid. Ask for a fresh code.</source>
        <translation>That invite isn't valid. Ask for a fresh code.</translation>
    </message>
    <message id="refusalParticipantNotFound">
        <source>That account no longer exists.</source>
        <translation>That account no longer exists.</translation>
    </message>
    <message id="refusalGroupCreatesLimited">
        <source>You've made a lot of groups today — try again tomorrow.</source>
        <translation>You've made a lot of groups today — try again tomorrow.</translation>
    </message>
    <message id="refusalReportsLimited">
        <source>You've sent a lot of reports today. Try again later.</source>
        <translation>You've sent a lot of reports today. Try again later.</translation>
    </message>
    <message id="refusalReportSelf">
        <source>You can't report yourself.</source>
        <translation>You can't report yourself.</translation>
    </message>
    <message id="refusalFeedbackLimited">
        <source>You've reached today's limit for feedback. Try again tomorrow.</source>
        <translation>You've reached today's limit for feedback. Try again tomorrow.</translation>
    </message>
    <message id="refusalGroupAddsLimited">
        <source>You've added a lot of people to groups today — try again tomorrow.</source>
        <translation>You've added a lot of people to groups today — try again tomorrow.</translation>
    </message>
    <message id="refusalGroupInvitesLimited">
        <source>You've made a lot of invite links today — try again tomorrow.</source>
        <translation>You've made a lot of invite links today — try again tomorrow.</translation>
    </message>
    <message id="refusalServerCreatesLimited">
        <source>You've made a lot of servers today — try again tomorrow.</source>
        <translation>You've made a lot of servers today — try again tomorrow.</translation>
    </message>
    <message id="refusalChannelCreatesLimited">
        <source>You've made a lot of channels today — try again tomorrow.</source>
        <translation>You've made a lot of channels today — try again tomorrow.</translation>
    </message>
    <message id="refusalServerEditsLimited">
        <source>You're changing this server too quickly — wait a minute and try again.</source>
        <translation>You're changing this server too quickly — wait a minute and try again.</translation>
    </message>
    <message id="refusalServerRosterLimited">
        <source>The member list has been loaded a lot just now — wait a minute and try again.</source>
        <translation>The member list has been loaded a lot just now — wait a minute and try again.</translation>
    </message>
    <message id="refusalOwnsServers">
        <source>You still own a server. Hand it over or delete it first.</source>
        <translation>You still own a server. Hand it over or delete it first.</translation>
    </message>
    <message id="refusalAccountDeleted">
        <source>This account was deleted.</source>
        <translation>This account was deleted.</translation>
    </message>
    <message id="refusalPeerBlocked">
        <source>You blocked this person.</source>
        <translation>You blocked this person.</translation>
    </message>
    <message id="refusalBlockSelf">
        <source>You can't block yourself.</source>
        <translation>You can't block yourself.</translation>
    </message>
    <message id="apiSomethingWentWrong">
        <source>Something went wrong. Try again.</source>
        <translation>Something went wrong. Try again.</translation>
    </message>
    <message id="apiNotAnswering">
        <source>Ravok isn't answering right now. Try again in a moment.</source>
        <translation>Ravok isn't answering right now. Try again in a moment.</translation>
    </message>
    <message id="apiUnreachable">
        <source>Couldn't reach the server. Check your connection.</source>
        <translation>Couldn't reach the server. Check your connection.</translation>
    </message>
    <message id="refusalGroupFull">
        <source>This group is full. A group holds up to %1 people.</source>
        <translation>This group is full. A group holds up to %1 people.</translation>
    </message>
    <message id="refusalServerCapReached">
        <source>You own %1 servers, the most you can. Delete one to make another.</source>
        <translation>You own %1 servers, the most you can. Delete one to make another.</translation>
    </message>
    <message id="refusalChannelCapReached">
        <source>This server already has %1 channels. Delete one to add another.</source>
        <translation>This server already has %1 channels. Delete one to add another.</translation>
    </message>
    <message id="refusalPasswordBlockedFewMinutes">
        <source>Too many wrong passwords. Try again in a few minutes.</source>
        <translation>Too many wrong passwords. Try again in a few minutes.</translation>
    </message>
    <message id="refusalPasswordBlockedSeconds">
        <source>Too many wrong passwords. Try again in %1 seconds.</source>
        <translation>Too many wrong passwords. Try again in %1 seconds.</translation>
    </message>
    <message id="refusalPasswordBlockedOneMinute">
        <source>Too many wrong passwords. Try again in 1 minute.</source>
        <translation>Too many wrong passwords. Try again in 1 minute.</translation>
    </message>
    <message id="refusalPasswordBlockedMinutes">
        <source>Too many wrong passwords. Try again in %1 minutes.</source>
        <translation>Too many wrong passwords. Try again in %1 minutes.</translation>
    </message>
    <message id="refusalInviteBlockedFewMinutes">
        <source>Too many invite attempts. Try again in a few minutes.</source>
        <translation>Too many invite attempts. Try again in a few minutes.</translation>
    </message>
    <message id="refusalInviteBlockedSeconds">
        <source>Too many invite attempts. Try again in %1 seconds.</source>
        <translation>Too many invite attempts. Try again in %1 seconds.</translation>
    </message>
    <message id="refusalInviteBlockedOneMinute">
        <source>Too many invite attempts. Try again in 1 minute.</source>
        <translation>Too many invite attempts. Try again in 1 minute.</translation>
    </message>
    <message id="refusalInviteBlockedMinutes">
        <source>Too many invite attempts. Try again in %1 minutes.</source>
        <translation>Too many invite attempts. Try again in %1 minutes.</translation>
    </message>
    <message id="friendRefusalRateLimited">
        <source>You've sent a lot of friend requests today — try again tomorrow.</source>
        <translation>You've sent a lot of friend requests today — try again tomorrow.</translation>
    </message>
    <message id="friendRefusalOutboundFull">
        <source>You have 50 pending requests. Cancel some to send more.</source>
        <translation>You have 50 pending requests. Cancel some to send more.</translation>
    </message>
    <message id="friendRefusalTheirListFull">
        <source>Their friends list is full, so this request can't be accepted right now.</source>
        <translation>Their friends list is full, so this request can't be accepted right now.</translation>
    </message>
    <message id="friendRefusalYourListFull">
        <source>Your friends list is full (1,000 friends max).</source>
        <translation>Your friends list is full (1,000 friends max).</translation>
    </message>
    <message id="friendRefusalSelf">
        <source>That's you.</source>
        <translation>That's you.</translation>
    </message>
    <message id="friendRefusalPersonOnly">
        <source>Bots can't be friends.</source>
        <translation>Bots can't be friends.</translation>
    </message>
    <message id="attachmentUnreadableImage">
        <source>That image could not be read.</source>
        <translation>That image could not be read.</translation>
    </message>
    <message id="attachmentUnavailable">
        <source>This file is no longer available.</source>
        <translation>This file is no longer available.</translation>
    </message>
    <message id="attachmentUnopenable">
        <source>This file could not be opened.</source>
        <translation>This file could not be opened.</translation>
    </message>
    <message id="attachmentPhotoUnopenable">
        <source>This photo could not be opened.</source>
        <translation>This photo could not be opened.</translation>
    </message>
    <message id="attachmentStagingFull">
        <source>There is too much media already waiting to be sent.</source>
        <translation>There is too much media already waiting to be sent.</translation>
    </message>
    <message id="attachmentLowDisk">
        <source>There is not enough free space on this device to send that file.</source>
        <translation>There is not enough free space on this device to send that file.</translation>
    </message>
    <message id="attachmentUploadExpired">
        <source>Your upload expired. Send it again.</source>
        <translation>Your upload expired. Send it again.</translation>
    </message>
    <message id="attachmentUploadGone">
        <source>That file is no longer waiting to be sent.</source>
        <translation>That file is no longer waiting to be sent.</translation>
    </message>
    <message id="attachmentUploadFailed">
        <source>The upload could not start.</source>
        <translation>The upload could not start.</translation>
    </message>
    <message id="sendFailureNotSignedIn">
        <source>Not signed in</source>
        <translation>Not signed in</translation>
    </message>
    <message id="sendFailureConversationNotFound">
        <source>Conversation not found</source>
        <translation>Conversation not found</translation>
    </message>
    <message id="sendFailureGroupMembersMissing">
        <source>Group members not loaded</source>
        <translation>Group members not loaded</translation>
    </message>
    <message id="sendFailureNoRecipients">
        <source>No recipients</source>
        <translation>No recipients</translation>
    </message>
    <message id="sendFailureMessageTooLong">
        <source>Message too long</source>
        <translation>Message too long</translation>
    </message>
    <message id="sendFailureAttachmentFailed">
        <source>That photo could not be sent</source>
        <translation>That photo could not be sent</translation>
    </message>
    <message id="sendFailureCancelled">
        <source>Upload cancelled</source>
        <translation>Upload cancelled</translation>
    </message>
    <message id="sendFailureNotChangeable">
        <source>This message can't be changed</source>
        <translation>This message can't be changed</translation>
    </message>
    <message id="sendFailureAccountDeleted">
        <source>This account was deleted.</source>
        <translation>This account was deleted.</translation>
    </message>
    <message id="sendFailureNoActiveDevice">
        <source>They aren't signed in on any device right now.</source>
        <translation>They aren't signed in on any device right now.</translation>
    </message>
    <message id="sendFailureUnknown">
        <source>Couldn't send this message.</source>
        <translation>Couldn't send this message.</translation>
    </message>
    <message id="sendFailurePeerNoActiveDevice">
        <source>%1 isn't signed in on any device right now.</source>
        <translation>%1 isn't signed in on any device right now.</translation>
    </message>
    <message id="inviteMemberCount" numerus="yes">
        <source>%n members</source>
        <translation><numerusform>1 member</numerusform><numerusform>%n members</numerusform></translation>
    </message>
    <message id="serverMemberBulkBanTitle" numerus="yes">
        <source>Ban %n members?</source>
        <translation><numerusform>Ban 1 member?</numerusform><numerusform>Ban %n members?</numerusform></translation>
    </message>
    <message id="serverMemberBulkKickTitle" numerus="yes">
        <source>Kick %n members?</source>
        <translation><numerusform>Kick 1 member?</numerusform><numerusform>Kick %n members?</numerusform></translation>
    </message>
    <message id="serverMembersPageBots" numerus="yes">
        <source>%n bots</source>
        <translation><numerusform>1 bot</numerusform><numerusform>%n bots</numerusform></translation>
    </message>
    <message id="serverMembersPagePeople" numerus="yes">
        <source>%n people</source>
        <translation><numerusform>1 person</numerusform><numerusform>%n people</numerusform></translation>
    </message>
    <message id="emojiLabel">
        <source>Emoji</source>
        <translation>Emoji</translation>
    </message>
    <message id="emojiSearch">
        <source>Search emoji</source>
        <translation>Search emoji</translation>
    </message>
    <message id="emojiSkinTone">
        <source>Skin tone</source>
        <translation>Skin tone</translation>
    </message>
    <message id="emojiNoMatch">
        <source>No emoji found</source>
        <translation>No emoji found</translation>
    </message>
    <message id="emojiSectionRecent">
        <source>Recently used</source>
        <translation>Recently used</translation>
    </message>
    <message id="emojiSectionSmileys">
        <source>Smileys &amp; emotion</source>
        <translation>Smileys &amp; emotion</translation>
    </message>
    <message id="emojiSectionPeople">
        <source>People &amp; body</source>
        <translation>People &amp; body</translation>
    </message>
    <message id="emojiSectionAnimals">
        <source>Animals &amp; nature</source>
        <translation>Animals &amp; nature</translation>
    </message>
    <message id="emojiSectionFood">
        <source>Food &amp; drink</source>
        <translation>Food &amp; drink</translation>
    </message>
    <message id="emojiSectionTravel">
        <source>Travel &amp; places</source>
        <translation>Travel &amp; places</translation>
    </message>
    <message id="emojiSectionActivities">
        <source>Activities</source>
        <translation>Activities</translation>
    </message>
    <message id="emojiSectionObjects">
        <source>Objects</source>
        <translation>Objects</translation>
    </message>
    <message id="emojiSectionSymbols">
        <source>Symbols</source>
        <translation>Symbols</translation>
    </message>
    <message id="emojiSectionFlags">
        <source>Flags</source>
        <translation>Flags</translation>
    </message>
    <message id="emojiToneNone">
        <source>Default skin tone</source>
        <translation>Default skin tone</translation>
    </message>
    <message id="emojiToneLight">
        <source>Light skin tone</source>
        <translation>Light skin tone</translation>
    </message>
    <message id="emojiToneMediumLight">
        <source>Medium-light skin tone</source>
        <translation>Medium-light skin tone</translation>
    </message>
    <message id="emojiToneMedium">
        <source>Medium skin tone</source>
        <translation>Medium skin tone</translation>
    </message>
    <message id="emojiToneMediumDark">
        <source>Medium-dark skin tone</source>
        <translation>Medium-dark skin tone</translation>
    </message>
    <message id="emojiToneDark">
        <source>Dark skin tone</source>
        <translation>Dark skin tone</translation>
    </message>
    <message id="composerEditingMessage">
        <source>Editing message</source>
        <translation>Editing message</translation>
    </message>
    <message id="composerCancelEdit">
        <source>Cancel edit</source>
        <translation>Cancel edit</translation>
    </message>
    <message id="channelNoSendMessages">
        <source>You can't send messages here</source>
        <translation>You can't send messages here</translation>
    </message>
    <message id="channelSlowDown">
        <source>Slow down — try again in a few seconds.</source>
        <translation>Slow down — try again in a few seconds.</translation>
    </message>
    <message id="composerHoldRateLimited">
        <source>Slow down — try again in a few seconds.</source>
        <translation>Slow down — try again in a few seconds.</translation>
    </message>
    <message id="composerHoldTryAgain">
        <source>Couldn't send this just now — try again in a moment.</source>
        <translation>Couldn't send this just now — try again in a moment.</translation>
    </message>
    <message id="commonCancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="suspendedTitle">
        <source>Your account is suspended</source>
        <translation>Your account is suspended</translation>
    </message>
    <message id="suspendedBody">
        <source>Ravok has stopped this account. Nothing on it has been deleted, and it works again on this device once the suspension is lifted.</source>
        <translation>Ravok has stopped this account. Nothing on it has been deleted, and it works again on this device once the suspension is lifted.</translation>
    </message>
    <message id="suspendedReasonLabel">
        <source>Reason</source>
        <translation>Reason</translation>
    </message>
    <message id="suspendedSignOut">
        <source>Sign out</source>
        <translation>Sign out</translation>
    </message>
    <message id="suspendedSigningOut">
        <source>Signing out…</source>
        <translation>Signing out…</translation>
    </message>
    <message id="updateRequiredTitle">
        <source>Update Ravok</source>
        <translation>Update Ravok</translation>
    </message>
    <message id="updateRequiredBody">
        <source>This version of Ravok is no longer supported. Version %1 or newer is needed to keep using it.</source>
        <translation>This version of Ravok is no longer supported. Version %1 or newer is needed to keep using it.</translation>
    </message>
    <message id="updateGetNewVersion">
        <source>Get the new version</source>
        <translation>Get the new version</translation>
    </message>
    <message id="updateUpdating">
        <source>Updating…</source>
        <translation>Updating…</translation>
    </message>
    <message id="updateGetNewest">
        <source>Get the newest Ravok from where you got this one.</source>
        <translation>Get the newest Ravok from where you got this one.</translation>
    </message>
    <message id="updateSelfFailedAddress">
        <source>Ravok couldn't update itself. Get the new version from the address below.</source>
        <translation>Ravok couldn't update itself. Get the new version from the address below.</translation>
    </message>
    <message id="updatePromptReadyTitle">
        <source>Update ready</source>
        <translation>Update ready</translation>
    </message>
    <message id="updatePromptFailedTitle">
        <source>Update failed</source>
        <translation>Update failed</translation>
    </message>
    <message id="updatePromptReadyBody">
        <source>Ravok %1 is downloaded. Ravok restarts to install it.</source>
        <translation>Ravok %1 is downloaded. Ravok restarts to install it.</translation>
    </message>
    <message id="updatePromptFailedAddressBody">
        <source>Ravok %1 couldn't be installed. Download it from the address below.</source>
        <translation>Ravok %1 couldn't be installed. Download it from the address below.</translation>
    </message>
    <message id="updateClose">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="updateLater">
        <source>Later</source>
        <translation>Later</translation>
    </message>
    <message id="updateInstallRestart">
        <source>Install and restart</source>
        <translation>Install and restart</translation>
    </message>
    <message id="tabUpdateNewVersion">
        <source>New version</source>
        <translation>New version</translation>
    </message>
    <message id="tabUpdateLater">
        <source>Later</source>
        <translation>Later</translation>
    </message>
    <message id="tabUpdateReload">
        <source>Reload</source>
        <translation>Reload</translation>
    </message>
    <message id="anotherTabTitle">
        <source>Ravok is open in another tab</source>
        <translation>Ravok is open in another tab</translation>
    </message>
    <message id="anotherTabInCall">
        <source>The other tab is in a call. Using Ravok here ends it.</source>
        <translation>The other tab is in a call. Using Ravok here ends it.</translation>
    </message>
    <message id="anotherTabText">
        <source>Ravok runs in one tab at a time. Use it here, and the other tab stops.</source>
        <translation>Ravok runs in one tab at a time. Use it here, and the other tab stops.</translation>
    </message>
    <message id="anotherTabEndCall">
        <source>End call and use here</source>
        <translation>End call and use here</translation>
    </message>
    <message id="anotherTabUseHere">
        <source>Use here</source>
        <translation>Use here</translation>
    </message>
    <message id="lockScreenUnlockToContinue">
        <source>Unlock your phone to continue</source>
        <translation>Unlock your phone to continue</translation>
    </message>
    <message id="lockScreenUnlock">
        <source>Unlock</source>
        <translation>Unlock</translation>
    </message>
    <message id="shellScreenToCome">
        <source>This screen comes later: %1</source>
        <translation>This screen comes later: %1</translation>
    </message>
    <message id="accountSomethingWentWrong">
        <source>Something went wrong. Try again.</source>
        <translation>Something went wrong. Try again.</translation>
    </message>
    <message id="accountConnectToast">
        <source>Couldn't connect to Ravok. Please try again.</source>
        <translation>Couldn't connect to Ravok. Please try again.</translation>
    </message>
    <message id="accountReachToast">
        <source>Couldn't reach Ravok.</source>
        <translation>Couldn't reach Ravok.</translation>
    </message>
    <message id="accountWelcome">
        <source>Welcome to Ravok.</source>
        <translation>Welcome to Ravok.</translation>
    </message>
    <message id="accountSignIn">
        <source>Sign in</source>
        <translation>Sign in</translation>
    </message>
    <message id="accountEmail">
        <source>Email</source>
        <translation>Email</translation>
    </message>
    <message id="accountNoSuchEmail">
        <source>We couldn't find an account with this email address.</source>
        <translation>We couldn't find an account with this email address.</translation>
    </message>
    <message id="accountCreateOne">
        <source>Create one</source>
        <translation>Create one</translation>
    </message>
    <message id="accountPassword">
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message id="accountWrongPassword">
        <source>The password you entered is incorrect.</source>
        <translation>The password you entered is incorrect.</translation>
    </message>
    <message id="accountShowPassword">
        <source>Show password</source>
        <translation>Show password</translation>
    </message>
    <message id="accountHidePassword">
        <source>Hide password</source>
        <translation>Hide password</translation>
    </message>
    <message id="accountForgotLink">
        <source>Forgot your password?</source>
        <translation>Forgot your password?</translation>
    </message>
    <message id="accountLoginBlocked">
        <source>Too many sign-in attempts from this network. Please try again in %1.</source>
        <translation>Too many sign-in attempts from this network. Please try again in %1.</translation>
    </message>
    <message id="accountNewToRavok">
        <source>New to Ravok?</source>
        <translation>New to Ravok?</translation>
    </message>
    <message id="accountCreateAnAccount">
        <source>Create an account</source>
        <translation>Create an account</translation>
    </message>
    <message id="accountSuspendedTitle">
        <source>This account is suspended.</source>
        <translation>This account is suspended.</translation>
    </message>
    <message id="accountSuspendedReason">
        <source>Reason: %1</source>
        <translation>Reason: %1</translation>
    </message>
    <message id="accountSessionExpiredTitle">
        <source>Your session has expired.</source>
        <translation>Your session has expired.</translation>
    </message>
    <message id="accountSessionExpiredBody">
        <source>Your messages are still on this device. Sign in with the same account to pick up where you left off.</source>
        <translation>Your messages are still on this device. Sign in with the same account to pick up where you left off.</translation>
    </message>
    <message id="accountDeviceRevokedTitle">
        <source>This device was signed out from one of your other devices.</source>
        <translation>This device was signed out from one of your other devices.</translation>
    </message>
    <message id="accountDeviceRevokedBody">
        <source>All messages stored on this device have been deleted. If you sign in again, it will be added as a new device with no message history.</source>
        <translation>All messages stored on this device have been deleted. If you sign in again, it will be added as a new device with no message history.</translation>
    </message>
    <message id="accountCreateTitle">
        <source>Create an account</source>
        <translation>Create an account</translation>
    </message>
    <message id="accountMailFailedTitle">
        <source>We couldn't send your code just now.</source>
        <translation>We couldn't send your code just now.</translation>
    </message>
    <message id="accountMailFailedBody">
        <source>Your account hasn't been created — nothing was lost. Try again in a minute.</source>
        <translation>Your account hasn't been created — nothing was lost. Try again in a minute.</translation>
    </message>
    <message id="accountEmailHelp">
        <source>We'll send a 6-digit code to check it works.</source>
        <translation>We'll send a 6-digit code to check it works.</translation>
    </message>
    <message id="accountEmailRegistered">
        <source>That address already has an account.</source>
        <translation>That address already has an account.</translation>
    </message>
    <message id="accountEnterEmail">
        <source>Enter your email.</source>
        <translation>Enter your email.</translation>
    </message>
    <message id="accountUsername">
        <source>Username</source>
        <translation>Username</translation>
    </message>
    <message id="accountUsernameHelp">
        <source>a–z, 0–9 and _ · 3–20 characters</source>
        <translation>a–z, 0–9 and _ · 3–20 characters</translation>
    </message>
    <message id="accountUsernameTaken">
        <source>@%1 is taken. Try another.</source>
        <translation>@%1 is taken. Try another.</translation>
    </message>
    <message id="accountUsernameRule">
        <source>3–20 characters: a–z, 0–9 and _.</source>
        <translation>3–20 characters: a–z, 0–9 and _.</translation>
    </message>
    <message id="accountUsernamePending">
        <source>Someone started signing up with @%1 and hasn't finished. It frees up in %2 if they don't.</source>
        <translation>Someone started signing up with @%1 and hasn't finished. It frees up in %2 if they don't.</translation>
    </message>
    <message id="accountUsernamePendingYou">
        <source>If that was you — a typo in your email, maybe — wait it out and try again.</source>
        <translation>If that was you — a typo in your email, maybe — wait it out and try again.</translation>
    </message>
    <message id="accountPasswordRule">
        <source>At least 8 characters.</source>
        <translation>At least 8 characters.</translation>
    </message>
    <message id="accountCreateButton">
        <source>Create account</source>
        <translation>Create account</translation>
    </message>
    <message id="accountSignupBlocked">
        <source>Too many wrong codes for this address. Try again in %1.</source>
        <translation>Too many wrong codes for this address. Try again in %1.</translation>
    </message>
    <message id="accountCodeCooldown">
        <source>You just asked for a code. You can try again in %1.</source>
        <translation>You just asked for a code. You can try again in %1.</translation>
    </message>
    <message id="accountTermsLine">
        <source>By creating an account you agree to the %1 and confirm you've read the %2.</source>
        <translation>By creating an account you agree to the %1 and confirm you've read the %2.</translation>
    </message>
    <message id="accountTermsLink">
        <source>Terms of use</source>
        <translation>Terms of use</translation>
    </message>
    <message id="accountPrivacyLink">
        <source>Privacy policy</source>
        <translation>Privacy policy</translation>
    </message>
    <message id="accountCheckEmail">
        <source>Check your email</source>
        <translation>Check your email</translation>
    </message>
    <message id="accountCodeSentTo">
        <source>We sent a 6-digit code to</source>
        <translation>We sent a 6-digit code to</translation>
    </message>
    <message id="accountVerify">
        <source>Verify</source>
        <translation>Verify</translation>
    </message>
    <message id="accountCodeWrong">
        <source>That code isn't right.</source>
        <translation>That code isn't right.</translation>
    </message>
    <message id="accountCodeExpired">
        <source>That code has expired. Codes last 15 minutes.</source>
        <translation>That code has expired. Codes last 15 minutes.</translation>
    </message>
    <message id="accountSendNewCode">
        <source>Send a new code</source>
        <translation>Send a new code</translation>
    </message>
    <message id="accountCodeExpiresIn">
        <source>The code expires in %1.</source>
        <translation>The code expires in %1.</translation>
    </message>
    <message id="accountSpamHint">
        <source>Not arrived? Check your spam folder — we send from %1.</source>
        <translation>Not arrived? Check your spam folder — we send from %1.</translation>
    </message>
    <message id="accountResendIn">
        <source>Resend code in %1</source>
        <translation>Resend code in %1</translation>
    </message>
    <message id="accountResend">
        <source>Resend code</source>
        <translation>Resend code</translation>
    </message>
    <message id="accountStartOverLink">
        <source>Wrong address? Start over</source>
        <translation>Wrong address? Start over</translation>
    </message>
    <message id="accountNewCodeSent">
        <source>New code sent to %1.</source>
        <translation>New code sent to %1.</translation>
    </message>
    <message id="accountSignupCancelled">
        <source>Sign-up cancelled</source>
        <translation>Sign-up cancelled</translation>
    </message>
    <message id="accountSignupNotFound">
        <source>We can't find this sign-up any more. You can start over right now.</source>
        <translation>We can't find this sign-up any more. You can start over right now.</translation>
    </message>
    <message id="accountSignupDestroyed">
        <source>That's five wrong codes, so we've thrown this sign-up away. Nothing was created, and the username is free again.</source>
        <translation>That's five wrong codes, so we've thrown this sign-up away. Nothing was created, and the username is free again.</translation>
    </message>
    <message id="accountStartOverNow">
        <source>You can start over right now.</source>
        <translation>You can start over right now.</translation>
    </message>
    <message id="accountStartOver">
        <source>Start over</source>
        <translation>Start over</translation>
    </message>
    <message id="accountBack">
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message id="accountSwitchToLight">
        <source>Switch to light</source>
        <translation>Switch to light</translation>
    </message>
    <message id="accountSwitchToDark">
        <source>Switch to dark</source>
        <translation>Switch to dark</translation>
    </message>
    <message id="accountLineEncrypted">
        <source>Message friends one-on-one or in groups, end-to-end encrypted.</source>
        <translation>Message friends one-on-one or in groups, end-to-end encrypted.</translation>
    </message>
    <message id="accountLineCalls">
        <source>Call, video chat and share your screen, all end-to-end encrypted.</source>
        <translation>Call, video chat and share your screen, all end-to-end encrypted.</translation>
    </message>
    <message id="accountLineCommunities">
        <source>Build communities with text and voice channels.</source>
        <translation>Build communities with text and voice channels.</translation>
    </message>
    <message id="accountForgotTitle">
        <source>Forgot password</source>
        <translation>Forgot password</translation>
    </message>
    <message id="accountForgotIntro">
        <source>Enter your email and we'll send you a 6-digit code to reset your password.</source>
        <translation>Enter your email and we'll send you a 6-digit code to reset your password.</translation>
    </message>
    <message id="accountSendCode">
        <source>Send code</source>
        <translation>Send code</translation>
    </message>
    <message id="accountResetBlocked">
        <source>Too many wrong codes for this account today. Try again in %1.</source>
        <translation>Too many wrong codes for this account today. Try again in %1.</translation>
    </message>
    <message id="accountResetTitle">
        <source>Reset password</source>
        <translation>Reset password</translation>
    </message>
    <message id="accountOnlyLatestCode">
        <source>If you asked more than once, only the most recent code works.</source>
        <translation>If you asked more than once, only the most recent code works.</translation>
    </message>
    <message id="accountCode">
        <source>Code</source>
        <translation>Code</translation>
    </message>
    <message id="accountRequestNewCodeIn">
        <source>Didn't get it? You can request a new code in %1.</source>
        <translation>Didn't get it? You can request a new code in %1.</translation>
    </message>
    <message id="accountRequestNewCode">
        <source>Request a new code</source>
        <translation>Request a new code</translation>
    </message>
    <message id="accountNewPassword">
        <source>New password</source>
        <translation>New password</translation>
    </message>
    <message id="accountResetKeepsDevices">
        <source>Resetting your password doesn't sign out your other devices.</source>
        <translation>Resetting your password doesn't sign out your other devices.</translation>
    </message>
    <message id="accountResetNotFound">
        <source>No live code for this address. Request a new one.</source>
        <translation>No live code for this address. Request a new one.</translation>
    </message>
    <message id="accountCodeCancelledTitle">
        <source>This code has been cancelled</source>
        <translation>This code has been cancelled</translation>
    </message>
    <message id="accountCodeCancelledBody">
        <source>That's five wrong codes, so this one no longer works. Your password hasn't changed, and you're still signed in on your other devices.</source>
        <translation>That's five wrong codes, so this one no longer works. Your password hasn't changed, and you're still signed in on your other devices.</translation>
    </message>
    <message id="accountCodeCancelledAdvice">
        <source>If you didn't just type those codes, someone else is trying to reset your password. You can request a fresh code and set a new password now.</source>
        <translation>If you didn't just type those codes, someone else is trying to reset your password. You can request a fresh code and set a new password now.</translation>
    </message>
    <message id="accountPasswordResetToast">
        <source>Password changed. Sign in with your new one.</source>
        <translation>Password changed. Sign in with your new one.</translation>
    </message>
    <message id="accountChangeTitle">
        <source>Change password</source>
        <translation>Change password</translation>
    </message>
    <message id="accountCurrentPassword">
        <source>Current password</source>
        <translation>Current password</translation>
    </message>
    <message id="accountNotCurrentPassword">
        <source>That isn't your current password.</source>
        <translation>That isn't your current password.</translation>
    </message>
    <message id="accountChangeAdvice">
        <source>If someone else may have had your password, changing it isn't enough on its own — they can still be signed in on a device right now. Open your device list and sign out anything you don't recognise.</source>
        <translation>If someone else may have had your password, changing it isn't enough on its own — they can still be signed in on a device right now. Open your device list and sign out anything you don't recognise.</translation>
    </message>
    <message id="accountManageDevices">
        <source>Manage your devices</source>
        <translation>Manage your devices</translation>
    </message>
    <message id="accountPasswordChanged">
        <source>Password changed.</source>
        <translation>Password changed.</translation>
    </message>
    <message id="accountDevicesTitle">
        <source>Devices</source>
        <translation>Devices</translation>
    </message>
    <message id="accountDevicesLoadFailed">
        <source>Couldn't load your devices.</source>
        <translation>Couldn't load your devices.</translation>
    </message>
    <message id="accountTryAgain">
        <source>Try again</source>
        <translation>Try again</translation>
    </message>
    <message id="accountSignOutThis">
        <source>Sign out</source>
        <translation>Sign out</translation>
    </message>
    <message id="accountSignOutDevice">
        <source>Sign out device</source>
        <translation>Sign out device</translation>
    </message>
    <message id="accountThisDevice">
        <source>This device</source>
        <translation>This device</translation>
    </message>
    <message id="accountUnknownDevice">
        <source>Unknown device</source>
        <translation>Unknown device</translation>
    </message>
    <message id="accountAddedOn">
        <source>Added %1</source>
        <translation>Added %1</translation>
    </message>
    <message id="accountRevokeOtherTitle">
        <source>Sign out this device?</source>
        <translation>Sign out this device?</translation>
    </message>
    <message id="accountRevokeOtherBody">
        <source>This signs out the %1 added %2 and erases its queued messages.</source>
        <translation>This signs out the %1 added %2 and erases its queued messages.</translation>
    </message>
    <message id="accountRevokeOtherBodyPlain">
        <source>This signs the device out and erases its queued messages.</source>
        <translation>This signs the device out and erases its queued messages.</translation>
    </message>
    <message id="accountRevokeWarning">
        <source>If you are doing this because someone may have your password, revoking is not enough on its own — change your password too, or they can simply sign in again.</source>
        <translation>If you are doing this because someone may have your password, revoking is not enough on its own — change your password too, or they can simply sign in again.</translation>
    </message>
    <message id="accountEraseTitle">
        <source>Erase and revoke</source>
        <translation>Erase and revoke</translation>
    </message>
    <message id="accountEraseBody">
        <source>This permanently erases the messages stored on this device and signs it out. The messages cannot be recovered — they are not backed up anywhere.</source>
        <translation>This permanently erases the messages stored on this device and signs it out. The messages cannot be recovered — they are not backed up anywhere.</translation>
    </message>
    <message id="accountEraseAgain">
        <source>Signing in again adds it as a new, empty device.</source>
        <translation>Signing in again adds it as a new, empty device.</translation>
    </message>
    <message id="settingsTitle">
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message id="settingsSectionAccount">
        <source>Account</source>
        <translation>Account</translation>
    </message>
    <message id="settingsSectionApp">
        <source>App</source>
        <translation>App</translation>
    </message>
    <message id="settingsProfile">
        <source>Profile</source>
        <translation>Profile</translation>
    </message>
    <message id="settingsDevices">
        <source>Devices</source>
        <translation>Devices</translation>
    </message>
    <message id="settingsPrivacy">
        <source>Privacy</source>
        <translation>Privacy</translation>
    </message>
    <message id="settingsBlockedUsers">
        <source>Blocked users</source>
        <translation>Blocked users</translation>
    </message>
    <message id="settingsChangePassword">
        <source>Change password</source>
        <translation>Change password</translation>
    </message>
    <message id="settingsYourBots">
        <source>Your bots</source>
        <translation>Your bots</translation>
    </message>
    <message id="settingsAppearance">
        <source>Appearance</source>
        <translation>Appearance</translation>
    </message>
    <message id="settingsLanguage">
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message id="settingsMedia">
        <source>Media</source>
        <translation>Media</translation>
    </message>
    <message id="settingsNotifications">
        <source>Notifications</source>
        <translation>Notifications</translation>
    </message>
    <message id="settingsVoiceVideo">
        <source>Voice &amp; Video</source>
        <translation>Voice &amp; Video</translation>
    </message>
    <message id="settingsWindows">
        <source>Windows</source>
        <translation>Windows</translation>
    </message>
    <message id="settingsStorage">
        <source>Storage</source>
        <translation>Storage</translation>
    </message>
    <message id="settingsAbout">
        <source>About</source>
        <translation>About</translation>
    </message>
    <message id="settingsSendFeedback">
        <source>Send feedback</source>
        <translation>Send feedback</translation>
    </message>
    <message id="settingsSignOut">
        <source>Sign out</source>
        <translation>Sign out</translation>
    </message>
    <message id="settingsSigningOut">
        <source>Signing out…</source>
        <translation>Signing out…</translation>
    </message>
    <message id="settingsDeleteAccount">
        <source>Delete account</source>
        <translation>Delete account</translation>
    </message>
    <message id="settingsNotHereYet">
        <source>%1 comes with a later update.</source>
        <translation>%1 comes with a later update.</translation>
    </message>
    <message id="settingsThemeSystem">
        <source>System</source>
        <translation>System</translation>
    </message>
    <message id="settingsThemeSystemBody">
        <source>Match your device's light or dark setting</source>
        <translation>Match your device's light or dark setting</translation>
    </message>
    <message id="settingsThemeLight">
        <source>Light</source>
        <translation>Light</translation>
    </message>
    <message id="settingsThemeLightBody">
        <source>Always use the light theme</source>
        <translation>Always use the light theme</translation>
    </message>
    <message id="settingsThemeDark">
        <source>Dark</source>
        <translation>Dark</translation>
    </message>
    <message id="settingsThemeDarkBody">
        <source>Always use the dark theme</source>
        <translation>Always use the dark theme</translation>
    </message>
    <message id="settingsSelected">
        <source>Selected</source>
        <translation>Selected</translation>
    </message>
    <message id="settingsLanguageSystemDefault">
        <source>System default</source>
        <translation>System default</translation>
    </message>
    <message id="settingsMediaHeading">
        <source>Auto-download photos, videos and files</source>
        <translation>Auto-download photos, videos and files</translation>
    </message>
    <message id="settingsMediaNever">
        <source>Never</source>
        <translation>Never</translation>
    </message>
    <message id="settingsMediaNeverClick">
        <source>Only download originals when you click them</source>
        <translation>Only download originals when you click them</translation>
    </message>
    <message id="settingsMediaNeverTap">
        <source>Only download originals when you tap them</source>
        <translation>Only download originals when you tap them</translation>
    </message>
    <message id="settingsMediaWifiOnly">
        <source>Wi-Fi only</source>
        <translation>Wi-Fi only</translation>
    </message>
    <message id="settingsMediaWifiOnlyClick">
        <source>Download on Wi-Fi, click to download on cellular</source>
        <translation>Download on Wi-Fi, click to download on cellular</translation>
    </message>
    <message id="settingsMediaWifiOnlyTap">
        <source>Download on Wi-Fi, tap to download on cellular</source>
        <translation>Download on Wi-Fi, tap to download on cellular</translation>
    </message>
    <message id="settingsMediaAlways">
        <source>Always</source>
        <translation>Always</translation>
    </message>
    <message id="settingsMediaAlwaysBody">
        <source>Download on any network</source>
        <translation>Download on any network</translation>
    </message>
    <message id="settingsMediaNoteClick">
        <source>Thumbnails always arrive, on any network. Community originals never download by themselves — you fetch those with a click whatever you choose here.</source>
        <translation>Thumbnails always arrive, on any network. Community originals never download by themselves — you fetch those with a click whatever you choose here.</translation>
    </message>
    <message id="settingsMediaNoteTap">
        <source>Thumbnails always arrive, on any network. Community originals never download by themselves — you fetch those with a tap whatever you choose here.</source>
        <translation>Thumbnails always arrive, on any network. Community originals never download by themselves — you fetch those with a tap whatever you choose here.</translation>
    </message>
    <message id="settingsReadReceipts">
        <source>Read receipts</source>
        <translation>Read receipts</translation>
    </message>
    <message id="settingsReadReceiptsBody">
        <source>If turned off, you won't send or see read receipts in 1:1 chats. Delivered receipts are unaffected.</source>
        <translation>If turned off, you won't send or see read receipts in 1:1 chats. Delivered receipts are unaffected.</translation>
    </message>
    <message id="settingsShowNotifications">
        <source>Show notifications</source>
        <translation>Show notifications</translation>
    </message>
    <message id="settingsNotificationsBody">
        <source>New messages, mentions and friend requests, while Ravok is open in a tab. Nothing arrives once every Ravok tab is closed.</source>
        <translation>New messages, mentions and friend requests, while Ravok is open in a tab. Nothing arrives once every Ravok tab is closed.</translation>
    </message>
    <message id="settingsNotificationsBlocked">
        <source>Your browser blocks notifications from Ravok. Allow them from the lock icon in the address bar.</source>
        <translation>Your browser blocks notifications from Ravok. Allow them from the lock icon in the address bar.</translation>
    </message>
    <message id="settingsKeepRunning">
        <source>Keep Ravok running when its window is closed</source>
        <translation>Keep Ravok running when its window is closed</translation>
    </message>
    <message id="settingsKeepRunningBody">
        <source>It stays in the tray, where messages and calls still reach you. Quit Ravok in its menu ends it.</source>
        <translation>It stays in the tray, where messages and calls still reach you. Quit Ravok in its menu ends it.</translation>
    </message>
    <message id="settingsStartWithWindows">
        <source>Start Ravok when Windows starts</source>
        <translation>Start Ravok when Windows starts</translation>
    </message>
    <message id="settingsStartWithWindowsBody">
        <source>It starts in the tray, so you can be reached without opening it.</source>
        <translation>It starts in the tray, so you can be reached without opening it.</translation>
    </message>
    <message id="settingsPrivacyPolicy">
        <source>Privacy policy</source>
        <translation>Privacy policy</translation>
    </message>
    <message id="settingsTermsOfUse">
        <source>Terms of use</source>
        <translation>Terms of use</translation>
    </message>
    <message id="settingsSupport">
        <source>Support</source>
        <translation>Support</translation>
    </message>
    <message id="settingsVersion">
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message id="settingsWhatsNew">
        <source>What's new</source>
        <translation>What's new</translation>
    </message>
    <message id="storageRefetchable">
        <source>Can be downloaded again</source>
        <translation>Can be downloaded again</translation>
    </message>
    <message id="storageRefetchableBody">
        <source>These are still on the server. Freeing one up now just downloads it again when you need it.</source>
        <translation>These are still on the server. Freeing one up now just downloads it again when you need it.</translation>
    </message>
    <message id="storageOnlyCopy">
        <source>Only copy on this device</source>
        <translation>Only copy on this device</translation>
    </message>
    <message id="storageOnlyCopyBody">
        <source>The server no longer has these. If you free one up, it is gone for good.</source>
        <translation>The server no longer has these. If you free one up, it is gone for good.</translation>
    </message>
    <message id="storageFreeUp">
        <source>Free up space</source>
        <translation>Free up space</translation>
    </message>
    <message id="storageOnlyCopyTitle">
        <source>Delete the only copy?</source>
        <translation>Delete the only copy?</translation>
    </message>
    <message id="storageOnlyCopyQuestion">
        <source>“%1” is no longer on the server, so this device holds the only copy. Deleting it cannot be undone.</source>
        <translation>“%1” is no longer on the server, so this device holds the only copy. Deleting it cannot be undone.</translation>
    </message>
    <message id="storageDelete">
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message id="storageKeep">
        <source>Keep</source>
        <translation>Keep</translation>
    </message>
    <message id="storageFreed">
        <source>Freed %1.</source>
        <translation>Freed %1.</translation>
    </message>
    <message id="storageFreeFailed">
        <source>Couldn't free up “%1”.</source>
        <translation>Couldn't free up “%1”.</translation>
    </message>
    <message id="storageEmpty">
        <source>No downloaded media yet</source>
        <translation>No downloaded media yet</translation>
    </message>
    <message id="storageLoadFailed">
        <source>Couldn't read this device's media.</source>
        <translation>Couldn't read this device's media.</translation>
    </message>
    <message id="storageTryAgain">
        <source>Try again</source>
        <translation>Try again</translation>
    </message>
    <message id="deleteAccountGoesAtOnce">
        <source>Your account, profile, devices, friends, server memberships, group chats and the bots you made are deleted at once.</source>
        <translation>Your account, profile, devices, friends, server memberships, group chats and the bots you made are deleted at once.</translation>
    </message>
    <message id="deleteAccountMessagesStay">
        <source>Your messages and reactions in server channels stay, shown as Deleted account. Photos and files you sent are kept until they expire, as usual.</source>
        <translation>Your messages and reactions in server channels stay, shown as Deleted account. Photos and files you sent are kept until they expire, as usual.</translation>
    </message>
    <message id="deleteAccountNoUndo">
        <source>This can't be undone. You can sign up again with the same email, as a new account with a new username.</source>
        <translation>This can't be undone. You can sign up again with the same email, as a new account with a new username.</translation>
    </message>
    <message id="deleteAccountLoadFailed">
        <source>Couldn't load your servers and bots.</source>
        <translation>Couldn't load your servers and bots.</translation>
    </message>
    <message id="deleteAccountRetry">
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message id="deleteAccountServersYouOwn">
        <source>Servers you own</source>
        <translation>Servers you own</translation>
    </message>
    <message id="deleteAccountServersHint">
        <source>Hand each one over or delete it first. Your account can be deleted once you own none.</source>
        <translation>Hand each one over or delete it first. Your account can be deleted once you own none.</translation>
    </message>
    <message id="deleteAccountBots">
        <source>Bots deleted with your account</source>
        <translation>Bots deleted with your account</translation>
    </message>
    <message id="deleteAccountPassword">
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message id="deleteAccountPasswordHint">
        <source>Type your password to delete your account.</source>
        <translation>Type your password to delete your account.</translation>
    </message>
    <message id="deleteAccountPasswordWrong">
        <source>That isn't your current password.</source>
        <translation>That isn't your current password.</translation>
    </message>
    <message id="deleteAccountShowPassword">
        <source>Show password</source>
        <translation>Show password</translation>
    </message>
    <message id="deleteAccountHidePassword">
        <source>Hide password</source>
        <translation>Hide password</translation>
    </message>
    <message id="deleteAccountDeleting">
        <source>Deleting your account…</source>
        <translation>Deleting your account…</translation>
    </message>
    <message id="deleteAccountConfirmTitle">
        <source>Delete your account?</source>
        <translation>Delete your account?</translation>
    </message>
    <message id="deleteAccountConfirmBody">
        <source>Everything listed here goes at once, and this device is signed out. This can't be undone.</source>
        <translation>Everything listed here goes at once, and this device is signed out. This can't be undone.</translation>
    </message>
    <message id="deleteAccountTakenDown">
        <source>Ravok has taken it down, so it can't be handed over. It can only be deleted.</source>
        <translation>Ravok has taken it down, so it can't be handed over. It can only be deleted.</translation>
    </message>
    <message id="deleteAccountNobodyElse">
        <source>Nobody else is in it, so it can only be deleted.</source>
        <translation>Nobody else is in it, so it can only be deleted.</translation>
    </message>
    <message id="deleteAccountHandOver">
        <source>Hand over</source>
        <translation>Hand over</translation>
    </message>
    <message id="deleteAccountDeleteServer">
        <source>Delete server</source>
        <translation>Delete server</translation>
    </message>
    <message id="deleteAccountDeleteServerBody">
        <source>This removes the server for everyone and cannot be undone.</source>
        <translation>This removes the server for everyone and cannot be undone.</translation>
    </message>
    <message id="deleteAccountHandOverTitle">
        <source>Hand over %1</source>
        <translation>Hand over %1</translation>
    </message>
    <message id="deleteAccountChooseOwner">
        <source>Choose who becomes the owner.</source>
        <translation>Choose who becomes the owner.</translation>
    </message>
    <message id="deleteAccountTransferBody">
        <source>Make %1 the owner? You become an ordinary member, immediately and without asking them.</source>
        <translation>Make %1 the owner? You become an ordinary member, immediately and without asking them.</translation>
    </message>
    <message id="deleteAccountTransferTitle">
        <source>Transfer ownership</source>
        <translation>Transfer ownership</translation>
    </message>
    <message id="deleteAccountTransfer">
        <source>Transfer</source>
        <translation>Transfer</translation>
    </message>
    <message id="whatsNewTitle">
        <source>What's new</source>
        <translation>What's new</translation>
    </message>
    <message id="whatsNewTitleIn">
        <source>What's new in %1</source>
        <translation>What's new in %1</translation>
    </message>
    <message id="whatsNewVersion">
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message id="whatsNewGotIt">
        <source>Got it</source>
        <translation>Got it</translation>
    </message>
    <message id="whatsNewDeafenTitle">
        <source>Deafen</source>
        <translation>Deafen</translation>
    </message>
    <message id="whatsNewDeafenBody">
        <source>Turn off your sound and your microphone in a voice channel in one press. The room sees you can't hear it.</source>
        <translation>Turn off your sound and your microphone in a voice channel in one press. The room sees you can't hear it.</translation>
    </message>
    <message id="whatsNewRejoinTitle">
        <source>Back in the voice channel by itself</source>
        <translation>Back in the voice channel by itself</translation>
    </message>
    <message id="whatsNewRejoinBody">
        <source>If your connection drops for less than 2 minutes, you rejoin the voice channel on your own, and stay muted if you were.</source>
        <translation>If your connection drops for less than 2 minutes, you rejoin the voice channel on your own, and stay muted if you were.</translation>
    </message>
    <message id="whatsNewOutputVolumeTitle">
        <source>Output volume</source>
        <translation>Output volume</translation>
    </message>
    <message id="whatsNewOutputVolumeBody">
        <source>Turn every voice in calls and voice channels up to 200%, in Settings › Voice &amp; Video.</source>
        <translation>Turn every voice in calls and voice channels up to 200%, in Settings › Voice &amp; Video.</translation>
    </message>
    <message id="whatsNewPushToTalkTitle">
        <source>Push to talk</source>
        <translation>Push to talk</translation>
    </message>
    <message id="whatsNewPushToTalkBody">
        <source>Your microphone sends only while you hold a key or a mouse side button you choose. Turn it on under Input mode in Settings › Voice &amp; Video.</source>
        <translation>Your microphone sends only while you hold a key or a mouse side button you choose. Turn it on under Input mode in Settings › Voice &amp; Video.</translation>
    </message>
    <message id="whatsNewTestMicrophoneTitle">
        <source>Test microphone</source>
        <translation>Test microphone</translation>
    </message>
    <message id="whatsNewTestMicrophoneBody">
        <source>Hear your own voice live, with a level line that moves as you speak, in Settings › Voice &amp; Video.</source>
        <translation>Hear your own voice live, with a level line that moves as you speak, in Settings › Voice &amp; Video.</translation>
    </message>
    <message id="whatsNewToggleShortcutsTitle">
        <source>Mute and Deafen shortcuts</source>
        <translation>Mute and Deafen shortcuts</translation>
    </message>
    <message id="whatsNewToggleShortcutsBody">
        <source>Mute or deafen with a key from any screen, in calls too. Pick your own keys in Settings › Voice &amp; Video.</source>
        <translation>Mute or deafen with a key from any screen, in calls too. Pick your own keys in Settings › Voice &amp; Video.</translation>
    </message>
    <message id="whatsNewRoomierTitle">
        <source>A roomier voice room</source>
        <translation>A roomier voice room</translation>
    </message>
    <message id="whatsNewRoomierBody">
        <source>Everyone's tile grows to fill the room, however many are in it, and a share you watch takes most of the space.</source>
        <translation>Everyone's tile grows to fill the room, however many are in it, and a share you watch takes most of the space.</translation>
    </message>
    <message id="whatsNewWatchShareTitle">
        <source>Watch a share in one tap</source>
        <translation>Watch a share in one tap</translation>
    </message>
    <message id="whatsNewWatchShareBody">
        <source>When someone starts sharing their screen, the room tells you, and Watch on their tile opens it.</source>
        <translation>When someone starts sharing their screen, the room tells you, and Watch on their tile opens it.</translation>
    </message>
    <message id="whatsNewSidewaysTitle">
        <source>Sideways is full screen</source>
        <translation>Sideways is full screen</translation>
    </message>
    <message id="whatsNewSidewaysBody">
        <source>Turn your phone sideways while you watch a share and it fills the screen. Turn it upright to go back to the room.</source>
        <translation>Turn your phone sideways while you watch a share and it fills the screen. Turn it upright to go back to the room.</translation>
    </message>
    <message id="whatsNewAutoGainTitle">
        <source>Automatic gain control</source>
        <translation>Automatic gain control</translation>
    </message>
    <message id="whatsNewAutoGainBody">
        <source>Your voice reaches others at a steady level, even with a quiet microphone. It's on; turn it off in Settings › Voice &amp; Video.</source>
        <translation>Your voice reaches others at a steady level, even with a quiet microphone. It's on; turn it off in Settings › Voice &amp; Video.</translation>
    </message>
    <message id="feedbackTitle">
        <source>Send feedback</source>
        <translation>Send feedback</translation>
    </message>
    <message id="feedbackBug">
        <source>Bug</source>
        <translation>Bug</translation>
    </message>
    <message id="feedbackIdea">
        <source>Idea</source>
        <translation>Idea</translation>
    </message>
    <message id="feedbackOther">
        <source>Other</source>
        <translation>Other</translation>
    </message>
    <message id="feedbackBugHint">
        <source>What happened, and what did you expect?</source>
        <translation>What happened, and what did you expect?</translation>
    </message>
    <message id="feedbackIdeaHint">
        <source>What would make Ravok better for you?</source>
        <translation>What would make Ravok better for you?</translation>
    </message>
    <message id="feedbackOtherHint">
        <source>Tell us anything about Ravok.</source>
        <translation>Tell us anything about Ravok.</translation>
    </message>
    <message id="feedbackSentWith">
        <source>Sent with your words: Ravok %1 on %2. No messages and no screenshots are sent.</source>
        <translation>Sent with your words: Ravok %1 on %2. No messages and no screenshots are sent.</translation>
    </message>
    <message id="feedbackSend">
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message id="feedbackThanks">
        <source>Thanks for telling us.</source>
        <translation>Thanks for telling us.</translation>
    </message>
    <message id="accountCancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="accountRevokeFailed">
        <source>Couldn't sign that device out.</source>
        <translation>Couldn't sign that device out.</translation>
    </message>
    <message id="accountRevoked">
        <source>Signed out the %1 added %2.</source>
        <translation>Signed out the %1 added %2.</translation>
    </message>
    <message id="accountPickerTitle">
        <source>Device limit reached</source>
        <translation>Device limit reached</translation>
    </message>
    <message id="accountPickerAlreadyOut">
        <source>That device was already signed out — pick another.</source>
        <translation>That device was already signed out — pick another.</translation>
    </message>
    <message id="accountCodeWrongTries" numerus="yes">
        <source>That code isn't right. %n tries left before this sign-up is cancelled.</source>
        <translation><numerusform>That code isn't right. %n try left before this sign-up is cancelled.</numerusform><numerusform>That code isn't right. %n tries left before this sign-up is cancelled.</numerusform></translation>
    </message>
    <message id="accountResetCodeWrongTries" numerus="yes">
        <source>That code isn't right. %n tries left before this code is cancelled.</source>
        <translation><numerusform>That code isn't right. %n try left before this code is cancelled.</numerusform><numerusform>That code isn't right. %n tries left before this code is cancelled.</numerusform></translation>
    </message>
    <message id="accountDevicesSignedIn">
        <source>%1 of %2 signed in.</source>
        <translation>%1 of %2 signed in.</translation>
    </message>
    <message id="accountPickerIntro" numerus="yes">
        <source>This account already has its limit of %n devices signed in. Choose one to sign out so this device can take its place.</source>
        <translation><numerusform>This account already has its limit of %n devices signed in. Choose one to sign out so this device can take its place.</numerusform><numerusform>This account already has its limit of %n devices signed in. Choose one to sign out so this device can take its place.</numerusform></translation>
    </message>
    <message id="accountDevicesPhrase" numerus="yes">
        <source>%n devices</source>
        <translation><numerusform>%n devices</numerusform><numerusform>%n devices</numerusform></translation>
    </message>
    <message id="linkMenuOpen">
        <source>Open link</source>
        <translation>Open link</translation>
    </message>
    <message id="linkMenuCopy">
        <source>Copy link</source>
        <translation>Copy link</translation>
    </message>
    <message id="linkCopied">
        <source>Link copied</source>
        <translation>Link copied</translation>
    </message>
    <message id="linkGuardTitle">
        <source>Open this link in your browser?</source>
        <translation>Open this link in your browser?</translation>
    </message>
    <message id="linkJoinGroupTitle">
        <source>Join this group?</source>
        <translation>Join this group?</translation>
    </message>
    <message id="linkJoinGroupConfirm">
        <source>Join group</source>
        <translation>Join group</translation>
    </message>
    <message id="messageMenuReply">
        <source>Reply</source>
        <translation>Reply</translation>
    </message>
    <message id="messageMenuCopyText">
        <source>Copy text</source>
        <translation>Copy text</translation>
    </message>
    <message id="messageMenuCopySelection">
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message id="messageMenuEdit">
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message id="messageMenuForward">
        <source>Forward</source>
        <translation>Forward</translation>
    </message>
    <message id="messageMenuRetry">
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message id="messageMenuReport">
        <source>Report</source>
        <translation>Report</translation>
    </message>
    <message id="messageMenuCancelUpload">
        <source>Cancel upload</source>
        <translation>Cancel upload</translation>
    </message>
    <message id="messageMenuDelete">
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message id="messageMenuReact">
        <source>React</source>
        <translation>React</translation>
    </message>
    <message id="messageTextCopied">
        <source>Text copied</source>
        <translation>Text copied</translation>
    </message>
    <message id="messageDeleteTitle">
        <source>Delete message?</source>
        <translation>Delete message?</translation>
    </message>
    <message id="messageDeleteBody">
        <source>This deletes the message for everyone. It can't be undone.</source>
        <translation>This deletes the message for everyone. It can't be undone.</translation>
    </message>
    <message id="reactionAdd">
        <source>Add reaction</source>
        <translation>Add reaction</translation>
    </message>
    <message id="reactionCountOne">
        <source>1 reaction</source>
        <translation>1 reaction</translation>
    </message>
    <message id="reactionCountMany">
        <source>%1 reactions</source>
        <translation>%1 reactions</translation>
    </message>
    <message id="reactionYou">
        <source>You</source>
        <translation>You</translation>
    </message>
    <message id="reactionNamesMore">
        <source> and %1 more</source>
        <translation> and %1 more</translation>
    </message>
    <message id="reactionsTitle">
        <source>Reactions</source>
        <translation>Reactions</translation>
    </message>
    <message id="roomCommunity">
        <source>Community</source>
        <translation>Community</translation>
    </message>
    <message id="roomEncrypted">
        <source>End-to-end encrypted</source>
        <translation>End-to-end encrypted</translation>
    </message>
    <message id="roomCommunityLineClick">
        <source>Messages in this channel are encrypted. Click for details.</source>
        <translation>Messages in this channel are encrypted. Click for details.</translation>
    </message>
    <message id="roomCommunityLineTap">
        <source>Messages in this channel are encrypted. Tap for details.</source>
        <translation>Messages in this channel are encrypted. Tap for details.</translation>
    </message>
    <message id="roomSecretLine">
        <source>Messages here are end-to-end encrypted. Only the people in this channel can read them.</source>
        <translation>Messages here are end-to-end encrypted. Only the people in this channel can read them.</translation>
    </message>
    <message id="roomChatLine">
        <source>Messages here are end-to-end encrypted. Only the people in this chat can read them.</source>
        <translation>Messages here are end-to-end encrypted. Only the people in this chat can read them.</translation>
    </message>
    <message id="roomCommunityTitle">
        <source>Community channel</source>
        <translation>Community channel</translation>
    </message>
    <message id="roomCommunityHistory">
        <source>Everyone who joins this server can read its whole history, including messages sent before they arrived. That is what makes it a community.</source>
        <translation>Everyone who joins this server can read its whole history, including messages sent before they arrived. That is what makes it a community.</translation>
    </message>
    <message id="roomCommunityStored">
        <source>These messages are encrypted on the way and where they are kept.</source>
        <translation>These messages are encrypted on the way and where they are kept.</translation>
    </message>
    <message id="roomBots">
        <source>Bots</source>
        <translation>Bots</translation>
    </message>
    <message id="roomBotsParagraph">
        <source>Bots run on their makers' own computers, outside Ravok. A bot gets only the messages meant for it, which are its commands and mentions of it, unless someone who runs the server lets it read every message. Then every member can see that it does, and it reads only what is sent from then on. Whatever a bot gets has left Ravok: deleting a message here doesn't delete the bot's copy. Bots never see direct chats, groups or Secret channels.</source>
        <translation>Bots run on their makers' own computers, outside Ravok. A bot gets only the messages meant for it, which are its commands and mentions of it, unless someone who runs the server lets it read every message. Then every member can see that it does, and it reads only what is sent from then on. Whatever a bot gets has left Ravok: deleting a message here doesn't delete the bot's copy. Bots never see direct chats, groups or Secret channels.</translation>
    </message>
    <message id="roomBotReadsEverything">
        <source>%1 reads every message here. Its maker's computer gets them.</source>
        <translation>%1 reads every message here. Its maker's computer gets them.</translation>
    </message>
    <message id="roomGotIt">
        <source>Got it</source>
        <translation>Got it</translation>
    </message>
    <message id="roomLive">
        <source>LIVE</source>
        <translation>LIVE</translation>
    </message>
    <message id="roomCameraOn">
        <source>camera on</source>
        <translation>camera on</translation>
    </message>
    <message id="conversationsGroup">
        <source>Group</source>
        <translation>Group</translation>
    </message>
    <message id="conversationsMemberCount">
        <source>%1 members</source>
        <translation>%1 members</translation>
    </message>
    <message id="callRefusalNoFrameEncryption">
        <source>This browser can't encrypt voice. Update it to call.</source>
        <translation>This browser can't encrypt voice. Update it to call.</translation>
    </message>
    <message id="callRefusalAlreadyInCall">
        <source>You're already in a call</source>
        <translation>You're already in a call</translation>
    </message>
    <message id="callRefusalMissingIdentity">
        <source>Missing local identity</source>
        <translation>Missing local identity</translation>
    </message>
    <message id="callRefusalOneToOneOnly">
        <source>Calls are 1:1 only in this build</source>
        <translation>Calls are 1:1 only in this build</translation>
    </message>
    <message id="callRefusalNoPeer">
        <source>Could not resolve peer for this chat</source>
        <translation>Could not resolve peer for this chat</translation>
    </message>
    <message id="callRefusalBlocked">
        <source>You blocked this person.</source>
        <translation>You blocked this person.</translation>
    </message>
    <message id="conversationsGroupInfo">
        <source>Group info</source>
        <translation>Group info</translation>
    </message>
    <message id="conversationsViewProfile">
        <source>View profile</source>
        <translation>View profile</translation>
    </message>
    <message id="conversationsCall">
        <source>Call</source>
        <translation>Call</translation>
    </message>
    <message id="conversationsVideoCall">
        <source>Video call</source>
        <translation>Video call</translation>
    </message>
    <message id="conversationsNewChat">
        <source>New chat</source>
        <translation>New chat</translation>
    </message>
    <message id="conversationsNewGroup">
        <source>New group</source>
        <translation>New group</translation>
    </message>
    <message id="conversationsChats">
        <source>Chats</source>
        <translation>Chats</translation>
    </message>
    <message id="conversationsNewChatOrGroup">
        <source>New chat or group</source>
        <translation>New chat or group</translation>
    </message>
    <message id="conversationsLoadFailedTitle">
        <source>Couldn't load this.</source>
        <translation>Couldn't load this.</translation>
    </message>
    <message id="conversationsNotSignedIn">
        <source>Not signed in</source>
        <translation>Not signed in</translation>
    </message>
    <message id="conversationsRetry">
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message id="conversationsRefreshFailed">
        <source>Couldn't refresh your chats.</source>
        <translation>Couldn't refresh your chats.</translation>
    </message>
    <message id="conversationsDeviceBanner">
        <source>A new device was added to your account. If this wasn't you, review your devices.</source>
        <translation>A new device was added to your account. If this wasn't you, review your devices.</translation>
    </message>
    <message id="conversationsReviewDevices">
        <source>Review devices</source>
        <translation>Review devices</translation>
    </message>
    <message id="conversationsEmptyTitle">
        <source>No conversations yet</source>
        <translation>No conversations yet</translation>
    </message>
    <message id="conversationsEmptyBody">
        <source>Start one with someone's username.</source>
        <translation>Start one with someone's username.</translation>
    </message>
    <message id="conversationsStartAChat">
        <source>Start a chat</source>
        <translation>Start a chat</translation>
    </message>
    <message id="groupInfoTryLater">
        <source>Try again in a moment.</source>
        <translation>Try again in a moment.</translation>
    </message>
    <message id="groupInfoLoadFailed">
        <source>Couldn't load this group.</source>
        <translation>Couldn't load this group.</translation>
    </message>
    <message id="groupInfoTryAgain">
        <source>Try again</source>
        <translation>Try again</translation>
    </message>
    <message id="groupInfoInviteLink">
        <source>Invite link</source>
        <translation>Invite link</translation>
    </message>
    <message id="groupInfoRenameGroup">
        <source>Rename group</source>
        <translation>Rename group</translation>
    </message>
    <message id="groupInfoPictureMenu">
        <source>Group picture</source>
        <translation>Group picture</translation>
    </message>
    <message id="groupInfoSetPicture">
        <source>Set group picture</source>
        <translation>Set group picture</translation>
    </message>
    <message id="groupInfoReplacePicture">
        <source>Replace group picture</source>
        <translation>Replace group picture</translation>
    </message>
    <message id="groupInfoRemovePicture">
        <source>Remove group picture</source>
        <translation>Remove group picture</translation>
    </message>
    <message id="groupInfoAddMember">
        <source>Add member</source>
        <translation>Add member</translation>
    </message>
    <message id="groupInfoLeave">
        <source>Leave group</source>
        <translation>Leave group</translation>
    </message>
    <message id="groupInfoRoleAdmin">
        <source>admin</source>
        <translation>admin</translation>
    </message>
    <message id="groupInfoRoleMember">
        <source>member</source>
        <translation>member</translation>
    </message>
    <message id="groupInfoYouSuffix">
        <source> (you)</source>
        <translation> (you)</translation>
    </message>
    <message id="groupInfoRemoveMember">
        <source>Remove member</source>
        <translation>Remove member</translation>
    </message>
    <message id="groupInfoNameTitle">
        <source>Group name</source>
        <translation>Group name</translation>
    </message>
    <message id="groupInfoSave">
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message id="groupInfoRenameFailed">
        <source>Couldn't rename the group.</source>
        <translation>Couldn't rename the group.</translation>
    </message>
    <message id="groupInfoInviteCopied">
        <source>Copied invite: %1</source>
        <translation>Copied invite: %1</translation>
    </message>
    <message id="groupInfoInviteFailed">
        <source>Couldn't make an invite link.</source>
        <translation>Couldn't make an invite link.</translation>
    </message>
    <message id="groupInfoAddFailed">
        <source>Couldn't add them to the group.</source>
        <translation>Couldn't add them to the group.</translation>
    </message>
    <message id="groupInfoLeaveTitle">
        <source>Leave group?</source>
        <translation>Leave group?</translation>
    </message>
    <message id="groupInfoLeaveBody">
        <source>You stop receiving messages from this group. Messages already on this device stay here.</source>
        <translation>You stop receiving messages from this group. Messages already on this device stay here.</translation>
    </message>
    <message id="groupInfoLeaveConfirm">
        <source>Leave</source>
        <translation>Leave</translation>
    </message>
    <message id="groupInfoLeaveFailed">
        <source>Couldn't leave the group.</source>
        <translation>Couldn't leave the group.</translation>
    </message>
    <message id="groupInfoRemoveTitle">
        <source>Remove %1?</source>
        <translation>Remove %1?</translation>
    </message>
    <message id="groupInfoRemoveBody">
        <source>They stop receiving new messages in this group. Anything already on their device stays theirs.</source>
        <translation>They stop receiving new messages in this group. Anything already on their device stays theirs.</translation>
    </message>
    <message id="groupInfoRemoveConfirm">
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message id="groupInfoRemoveFailed">
        <source>Couldn't remove them from the group.</source>
        <translation>Couldn't remove them from the group.</translation>
    </message>
    <message id="groupInfoPictureUpdated">
        <source>Group picture updated</source>
        <translation>Group picture updated</translation>
    </message>
    <message id="groupInfoPictureRemoved">
        <source>Group picture removed</source>
        <translation>Group picture removed</translation>
    </message>
    <message id="groupInfoPictureRemoveFailed">
        <source>Couldn't remove the group picture.</source>
        <translation>Couldn't remove the group picture.</translation>
    </message>
    <message id="startChatEnterUsername">
        <source>Enter a username.</source>
        <translation>Enter a username.</translation>
    </message>
    <message id="startChatNoBots">
        <source>Bots can't be in direct chats or groups.</source>
        <translation>Bots can't be in direct chats or groups.</translation>
    </message>
    <message id="startChatNoSuchUser">
        <source>No user with that username.</source>
        <translation>No user with that username.</translation>
    </message>
    <message id="startChatLookupFailed">
        <source>Lookup failed.</source>
        <translation>Lookup failed.</translation>
    </message>
    <message id="startChatPrompt">
        <source>Enter the username of the person you want to chat with.</source>
        <translation>Enter the username of the person you want to chat with.</translation>
    </message>
    <message id="startChatUsername">
        <source>Username</source>
        <translation>Username</translation>
    </message>
    <message id="startChatCancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="newChatFailed">
        <source>Couldn't start the chat.</source>
        <translation>Couldn't start the chat.</translation>
    </message>
    <message id="createGroupMembers">
        <source>Members</source>
        <translation>Members</translation>
    </message>
    <message id="createGroupPickTwo">
        <source>Pick at least two other members</source>
        <translation>Pick at least two other members</translation>
    </message>
    <message id="createGroupNameRequired">
        <source>Name required</source>
        <translation>Name required</translation>
    </message>
    <message id="createGroupGroupNameRequired">
        <source>Group name required</source>
        <translation>Group name required</translation>
    </message>
    <message id="createGroupFailed">
        <source>Couldn't create the group.</source>
        <translation>Couldn't create the group.</translation>
    </message>
    <message id="createGroupCreate">
        <source>Create</source>
        <translation>Create</translation>
    </message>
    <message id="createGroupNext">
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message id="createGroupBack">
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message id="newChatStarting">
        <source>Starting the chat…</source>
        <translation>Starting the chat…</translation>
    </message>
    <message id="groupInfoBack">
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message id="chatToday">
        <source>Today</source>
        <translation>Today</translation>
    </message>
    <message id="chatYesterday">
        <source>Yesterday</source>
        <translation>Yesterday</translation>
    </message>
    <message id="chatNoticeAddedDevice">
        <source>%1 added a new device</source>
        <translation>%1 added a new device</translation>
    </message>
    <message id="chatNoticeSomeoneAddedDevice">
        <source>Someone added a new device</source>
        <translation>Someone added a new device</translation>
    </message>
    <message id="chatNoticeAddedYou">
        <source>%1 added you today. Messages from before you were added aren't available here.</source>
        <translation>%1 added you today. Messages from before you were added aren't available here.</translation>
    </message>
    <message id="chatNoticeYouJoined">
        <source>You joined today. Messages from before you joined aren't available here.</source>
        <translation>You joined today. Messages from before you joined aren't available here.</translation>
    </message>
    <message id="chatNoticeLeft">
        <source>%1 left</source>
        <translation>%1 left</translation>
    </message>
    <message id="chatNoticeRemovedBy">
        <source>%1 was removed by %2</source>
        <translation>%1 was removed by %2</translation>
    </message>
    <message id="chatNoticeAddedBy">
        <source>%1 was added by %2</source>
        <translation>%1 was added by %2</translation>
    </message>
    <message id="chatNoticeJoined">
        <source>%1 joined</source>
        <translation>%1 joined</translation>
    </message>
    <message id="chatDeletedByAuthor">
        <source>This message was deleted</source>
        <translation>This message was deleted</translation>
    </message>
    <message id="chatRemovedByAdmin">
        <source>Removed by an admin</source>
        <translation>Removed by an admin</translation>
    </message>
    <message id="chatRemovedByModerator">
        <source>Removed by a moderator</source>
        <translation>Removed by a moderator</translation>
    </message>
    <message id="chatQuoteDeleted">
        <source>Original message was deleted</source>
        <translation>Original message was deleted</translation>
    </message>
    <message id="chatPhoto">
        <source>Photo</source>
        <translation>Photo</translation>
    </message>
    <message id="chatVideo">
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message id="chatFile">
        <source>File</source>
        <translation>File</translation>
    </message>
    <message id="chatDeliverySending">
        <source>Sending</source>
        <translation>Sending</translation>
    </message>
    <message id="chatDeliverySent">
        <source>Sent</source>
        <translation>Sent</translation>
    </message>
    <message id="chatDeliveryDelivered">
        <source>Delivered</source>
        <translation>Delivered</translation>
    </message>
    <message id="chatDeliveryRead">
        <source>Read</source>
        <translation>Read</translation>
    </message>
    <message id="chatDeliveryNotSent">
        <source>Not sent</source>
        <translation>Not sent</translation>
    </message>
    <message id="chatNotSentPrefix">
        <source>Not sent · </source>
        <translation>Not sent · </translation>
    </message>
    <message id="chatClickToRetry">
        <source>Click to retry</source>
        <translation>Click to retry</translation>
    </message>
    <message id="chatTapToRetry">
        <source>Tap to retry</source>
        <translation>Tap to retry</translation>
    </message>
    <message id="chatEdited">
        <source>(edited)</source>
        <translation>(edited)</translation>
    </message>
    <message id="chatForwarded">
        <source>Forwarded</source>
        <translation>Forwarded</translation>
    </message>
    <message id="chatUnreadableMessage">
        <source>This message could not be displayed</source>
        <translation>This message could not be displayed</translation>
    </message>
    <message id="chatAccountWasDeleted">
        <source>This account was deleted.</source>
        <translation>This account was deleted.</translation>
    </message>
    <message id="chatYou">
        <source>You</source>
        <translation>You</translation>
    </message>
    <message id="chatReplyingTo">
        <source>Replying to %1</source>
        <translation>Replying to %1</translation>
    </message>
    <message id="chatCancelReply">
        <source>Cancel reply</source>
        <translation>Cancel reply</translation>
    </message>
    <message id="chatShowTheMessage">
        <source>Show the message</source>
        <translation>Show the message</translation>
    </message>
    <message id="chatTileCouldNotDisplay">
        <source>could not be displayed</source>
        <translation>could not be displayed</translation>
    </message>
    <message id="chatTileNoLongerAvailableState">
        <source>no longer available</source>
        <translation>no longer available</translation>
    </message>
    <message id="chatTileNotSentClick">
        <source>not sent, click to retry</source>
        <translation>not sent, click to retry</translation>
    </message>
    <message id="chatTileNotSentTap">
        <source>not sent, tap to retry</source>
        <translation>not sent, tap to retry</translation>
    </message>
    <message id="chatTileUploading">
        <source>uploading</source>
        <translation>uploading</translation>
    </message>
    <message id="chatTileWaitingAhead">
        <source>waiting to upload, %1 ahead</source>
        <translation>waiting to upload, %1 ahead</translation>
    </message>
    <message id="chatTileCancels">
        <source>, × cancels</source>
        <translation>, × cancels</translation>
    </message>
    <message id="chatTileDownloading">
        <source>downloading</source>
        <translation>downloading</translation>
    </message>
    <message id="chatTileDownloadFailedClick">
        <source>download failed, click to retry</source>
        <translation>download failed, click to retry</translation>
    </message>
    <message id="chatTileDownloadFailedTap">
        <source>download failed, tap to retry</source>
        <translation>download failed, tap to retry</translation>
    </message>
    <message id="chatTileClickToDownload">
        <source>click to download</source>
        <translation>click to download</translation>
    </message>
    <message id="chatTileTapToDownload">
        <source>tap to download</source>
        <translation>tap to download</translation>
    </message>
    <message id="chatTileClickToPlay">
        <source>click to play</source>
        <translation>click to play</translation>
    </message>
    <message id="chatTileTapToPlay">
        <source>tap to play</source>
        <translation>tap to play</translation>
    </message>
    <message id="chatNoLongerAvailable">
        <source>No longer available</source>
        <translation>No longer available</translation>
    </message>
    <message id="chatWhy">
        <source>Why?</source>
        <translation>Why?</translation>
    </message>
    <message id="chatQueueAhead">
        <source>%1 ahead</source>
        <translation>%1 ahead</translation>
    </message>
    <message id="chatStorageLowToast">
        <source>Storage is low, so downloads are paused. Free up space to continue.</source>
        <translation>Storage is low, so downloads are paused. Free up space to continue.</translation>
    </message>
    <message id="chatOpen">
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message id="chatSaveAs">
        <source>Save as…</source>
        <translation>Save as…</translation>
    </message>
    <message id="chatShowInFolder">
        <source>Show in folder</source>
        <translation>Show in folder</translation>
    </message>
    <message id="chatWhereThePhotoWent">
        <source>Where the photo went</source>
        <translation>Where the photo went</translation>
    </message>
    <message id="chatGotIt">
        <source>Got it</source>
        <translation>Got it</translation>
    </message>
    <message id="chatWhyConversation">
        <source>Photos are held on the server only long enough to reach everyone in the conversation, and are then removed. The message stays; the picture does not.</source>
        <translation>Photos are held on the server only long enough to reach everyone in the conversation, and are then removed. The message stays; the picture does not.</translation>
    </message>
    <message id="chatWhyChannel">
        <source>Photos are held on the server only long enough to reach everyone in this channel, and are then removed. The message stays; the picture does not.</source>
        <translation>Photos are held on the server only long enough to reach everyone in this channel, and are then removed. The message stays; the picture does not.</translation>
    </message>
    <message id="chatWhyKept">
        <source>Nothing was removed from this device. A photo you opened while it was there is still yours — and it is the only copy there is.</source>
        <translation>Nothing was removed from this device. A photo you opened while it was there is still yours — and it is the only copy there is.</translation>
    </message>
    <message id="chatFileUnreadable">
        <source>This file could not be displayed</source>
        <translation>This file could not be displayed</translation>
    </message>
    <message id="chatVideoAwakeReason">
        <source>Playing a video</source>
        <translation>Playing a video</translation>
    </message>
    <message id="chatVideoPosition">
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message id="chatVideoPlay">
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message id="chatVideoPause">
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message id="chatVideoMute">
        <source>Mute</source>
        <translation>Mute</translation>
    </message>
    <message id="chatVideoUnmute">
        <source>Unmute</source>
        <translation>Unmute</translation>
    </message>
    <message id="chatVideoUnplayable">
        <source>This video can't be played on this device.</source>
        <translation>This video can't be played on this device.</translation>
    </message>
    <message id="chatOpenRunnableTitle">
        <source>Open this %1 file?</source>
        <translation>Open this %1 file?</translation>
    </message>
    <message id="chatOpenRunnableText">
        <source>Opening “%1” can run a program on this computer. Anyone can name a file to look like a document, so open it only if you were expecting it.</source>
        <translation>Opening “%1” can run a program on this computer. Anyone can name a file to look like a document, so open it only if you were expecting it.</translation>
    </message>
    <message id="chatOpenAnyway">
        <source>Open anyway</source>
        <translation>Open anyway</translation>
    </message>
    <message id="chatBack">
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message id="commandGroupRecent">
        <source>Recent</source>
        <translation>Recent</translation>
    </message>
    <message id="commandGroupPeople">
        <source>People</source>
        <translation>People</translation>
    </message>
    <message id="commandGroupChannels">
        <source>Channels</source>
        <translation>Channels</translation>
    </message>
    <message id="commandGroupChats">
        <source>Chats</source>
        <translation>Chats</translation>
    </message>
    <message id="commandGroupStart">
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message id="commandGroupServers">
        <source>Servers</source>
        <translation>Servers</translation>
    </message>
    <message id="commandStartChatWith">
        <source>Start a chat with %1</source>
        <translation>Start a chat with %1</translation>
    </message>
    <message id="commandNewDirectChat">
        <source>New direct chat</source>
        <translation>New direct chat</translation>
    </message>
    <message id="commandDirectChat">
        <source>Direct chat</source>
        <translation>Direct chat</translation>
    </message>
    <message id="commandMemberCount">
        <source>%1 members</source>
        <translation>%1 members</translation>
    </message>
    <message id="commandMenuNoRecent">
        <source>No recent chats.</source>
        <translation>No recent chats.</translation>
    </message>
    <message id="commandMenuNothingMatches">
        <source>Nothing matches.</source>
        <translation>Nothing matches.</translation>
    </message>
    <message id="commandMenuBarrier">
        <source>Close the command menu</source>
        <translation>Close the command menu</translation>
    </message>
    <message id="commandMenuLabel">
        <source>Command menu</source>
        <translation>Command menu</translation>
    </message>
    <message id="commandMenuHint">
        <source>Search people, channels, chats and servers</source>
        <translation>Search people, channels, chats and servers</translation>
    </message>
    <message id="commandMenuMove">
        <source>↑↓ move</source>
        <translation>↑↓ move</translation>
    </message>
    <message id="commandMenuOpen">
        <source>↵ open</source>
        <translation>↵ open</translation>
    </message>
    <message id="commandMenuSearch">
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message id="commandTextChannel">
        <source>Text channel</source>
        <translation>Text channel</translation>
    </message>
    <message id="commandVoiceChannel">
        <source>Voice channel</source>
        <translation>Voice channel</translation>
    </message>
    <message id="commandSecretChannel">
        <source>Secret channel</source>
        <translation>Secret channel</translation>
    </message>
    <message id="homeSigningIn">
        <source>Signing in</source>
        <translation>Signing in</translation>
    </message>
    <message id="homeAccountLabel">
        <source>%1 · Settings (%2)</source>
        <translation>%1 · Settings (%2)</translation>
    </message>
    <message id="homeChats">
        <source>Chats</source>
        <translation>Chats</translation>
    </message>
    <message id="homeFriends">
        <source>Friends</source>
        <translation>Friends</translation>
    </message>
    <message id="homeServers">
        <source>Servers</source>
        <translation>Servers</translation>
    </message>
    <message id="homeSettings">
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message id="homeYou">
        <source>You</source>
        <translation>You</translation>
    </message>
    <message id="homeRailLabel">
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message id="homeSendFeedback">
        <source>Send feedback</source>
        <translation>Send feedback</translation>
    </message>
    <message id="homeJoinOrCreateServer">
        <source>Join or create a server</source>
        <translation>Join or create a server</translation>
    </message>
    <message id="homeServerTileOneMention">
        <source>%1, 1 mention</source>
        <translation>%1, 1 mention</translation>
    </message>
    <message id="homeServerTileMentions">
        <source>%1, %2 mentions</source>
        <translation>%1, %2 mentions</translation>
    </message>
    <message id="homeServerTileUnread">
        <source>%1, unread</source>
        <translation>%1, unread</translation>
    </message>
    <message id="voiceOccupantSomeone">
        <source>Someone</source>
        <translation>Someone</translation>
    </message>
    <message id="chatGroupTitle">
        <source>Group (%1)</source>
        <translation>Group (%1)</translation>
    </message>
    <message id="chatForwarding">
        <source>Forwarding…</source>
        <translation>Forwarding…</translation>
    </message>
    <message id="chatForwardingProgress">
        <source>Forwarding %1 of %2…</source>
        <translation>Forwarding %1 of %2…</translation>
    </message>
    <message id="chatForwardedSome">
        <source>Forwarded to %1 of %2. Couldn't forward to %3</source>
        <translation>Forwarded to %1 of %2. Couldn't forward to %3</translation>
    </message>
    <message id="chatForwardFailedTo">
        <source>Couldn't forward to %1</source>
        <translation>Couldn't forward to %1</translation>
    </message>
    <message id="chatForwardedOne">
        <source>Forwarded</source>
        <translation>Forwarded</translation>
    </message>
    <message id="chatForwardedTo">
        <source>Forwarded to %1</source>
        <translation>Forwarded to %1</translation>
    </message>
    <message id="chatPreviewThumbLabel">
        <source>%1 of %2, %3</source>
        <translation>%1 of %2, %3</translation>
    </message>
    <message id="chatPreviewDiscard">
        <source>Discard</source>
        <translation>Discard</translation>
    </message>
    <message id="chatPreviewCaption">
        <source>Add a caption</source>
        <translation>Add a caption</translation>
    </message>
    <message id="chatPreviewSend">
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message id="chatPreviewCommunityNotice">
        <source>Photos sent here are encrypted.</source>
        <translation>Photos sent here are encrypted.</translation>
    </message>
    <message id="chatMessageNotOnDevice">
        <source>This message isn't on this device</source>
        <translation>This message isn't on this device</translation>
    </message>
    <message id="chatComposerHintNamed">
        <source>Message %1</source>
        <translation>Message %1</translation>
    </message>
    <message id="chatComposerHint">
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message id="chatNoMessages">
        <source>No messages yet</source>
        <translation>No messages yet</translation>
    </message>
    <message id="chatPredatesDevice">
        <source>Messages from before you added this device aren't available here.</source>
        <translation>Messages from before you added this device aren't available here.</translation>
    </message>
    <message id="chatJumpToLatest">
        <source>Jump to latest</source>
        <translation>Jump to latest</translation>
    </message>
    <message id="chatDeletedAccount">
        <source>You can't reply to a deleted account.</source>
        <translation>You can't reply to a deleted account.</translation>
    </message>
    <message id="chatAttach">
        <source>Attach</source>
        <translation>Attach</translation>
    </message>
    <message id="chatWorkspacePick">
        <source>Pick a conversation.</source>
        <translation>Pick a conversation.</translation>
    </message>
    <message id="chatWorkspaceChats">
        <source>Chats</source>
        <translation>Chats</translation>
    </message>
    <message id="chatBlockedBanner">
        <source>You blocked this person.</source>
        <translation>You blocked this person.</translation>
    </message>
    <message id="friendStateOnline">
        <source>Online</source>
        <translation>Online</translation>
    </message>
    <message id="friendStateAway">
        <source>Away</source>
        <translation>Away</translation>
    </message>
    <message id="friendStateOffline">
        <source>Offline</source>
        <translation>Offline</translation>
    </message>
    <message id="homeJoinServer">
        <source>Join a server</source>
        <translation>Join a server</translation>
    </message>
    <message id="homeCreateServer">
        <source>Create a server</source>
        <translation>Create a server</translation>
    </message>
    <message id="chatForwardTitle">
        <source>Forward to…</source>
        <translation>Forward to…</translation>
    </message>
    <message id="chatForwardChooseUpTo">
        <source>Choose up to 5</source>
        <translation>Choose up to 5</translation>
    </message>
    <message id="chatForwardChosen">
        <source>%1 of %2 chosen</source>
        <translation>%1 of %2 chosen</translation>
    </message>
    <message id="chatForwardCancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="chatForwardForward">
        <source>Forward</source>
        <translation>Forward</translation>
    </message>
    <message id="chatForwardSend">
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message id="chatForwardSendCount">
        <source>Send (%1)</source>
        <translation>Send (%1)</translation>
    </message>
    <message id="chatForwardEncryptedNotice">
        <source>Messages forwarded to a server are encrypted.</source>
        <translation>Messages forwarded to a server are encrypted.</translation>
    </message>
    <message id="chatForwardSearch">
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message id="chatForwardClearSearch">
        <source>Clear search</source>
        <translation>Clear search</translation>
    </message>
    <message id="chatForwardLoadFailed">
        <source>Couldn't load your chats.</source>
        <translation>Couldn't load your chats.</translation>
    </message>
    <message id="chatForwardNothingSent">
        <source>Nothing was sent.</source>
        <translation>Nothing was sent.</translation>
    </message>
    <message id="chatForwardTryAgain">
        <source>Try again</source>
        <translation>Try again</translation>
    </message>
    <message id="chatForwardNoChats">
        <source>No chats to forward to</source>
        <translation>No chats to forward to</translation>
    </message>
    <message id="chatForwardNoChannels">
        <source>No channels to forward to</source>
        <translation>No channels to forward to</translation>
    </message>
    <message id="chatForwardNoMatch">
        <source>No match for “%1”</source>
        <translation>No match for “%1”</translation>
    </message>
    <message id="chatForwardCommunityChannels">
        <source>Community channels</source>
        <translation>Community channels</translation>
    </message>
    <message id="chatForwardOtherChats">
        <source>Other chats</source>
        <translation>Other chats</translation>
    </message>
    <message id="chatForwardSecretChannels">
        <source>Secret channels</source>
        <translation>Secret channels</translation>
    </message>
    <message id="chatForwardCost">
        <source>Downloads and re-uploads</source>
        <translation>Downloads and re-uploads</translation>
    </message>
    <message id="friendsTitle">
        <source>Friends</source>
        <translation>Friends</translation>
    </message>
    <message id="friendsAddFriend">
        <source>Add friend</source>
        <translation>Add friend</translation>
    </message>
    <message id="friendsRequests">
        <source>Requests</source>
        <translation>Requests</translation>
    </message>
    <message id="friendsAll">
        <source>All</source>
        <translation>All</translation>
    </message>
    <message id="friendsOnline">
        <source>Online</source>
        <translation>Online</translation>
    </message>
    <message id="friendsDecline">
        <source>Decline</source>
        <translation>Decline</translation>
    </message>
    <message id="friendsAccept">
        <source>Accept</source>
        <translation>Accept</translation>
    </message>
    <message id="friendsPendingSentByYou">
        <source>Pending — sent by you</source>
        <translation>Pending — sent by you</translation>
    </message>
    <message id="friendsCancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="friendsMessage">
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message id="friendsCall">
        <source>Call</source>
        <translation>Call</translation>
    </message>
    <message id="friendsVideoCall">
        <source>Video call</source>
        <translation>Video call</translation>
    </message>
    <message id="friendsUnfriend">
        <source>Unfriend</source>
        <translation>Unfriend</translation>
    </message>
    <message id="friendsUnfriendBody">
        <source>Remove %1 from your friends?</source>
        <translation>Remove %1 from your friends?</translation>
    </message>
    <message id="friendsRemove">
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message id="friendsEmptyTitle">
        <source>No friends yet</source>
        <translation>No friends yet</translation>
    </message>
    <message id="friendsEmptyBody">
        <source>Add someone by their exact username.</source>
        <translation>Add someone by their exact username.</translation>
    </message>
    <message id="friendsAddAFriend">
        <source>Add a friend</source>
        <translation>Add a friend</translation>
    </message>
    <message id="friendsUsername">
        <source>Username</source>
        <translation>Username</translation>
    </message>
    <message id="friendsSendRequest">
        <source>Send request</source>
        <translation>Send request</translation>
    </message>
    <message id="friendsUnknownName">
        <source>No one by that name.</source>
        <translation>No one by that name.</translation>
    </message>
    <message id="pickerSearch">
        <source>Search friends or add by @username</source>
        <translation>Search friends or add by @username</translation>
    </message>
    <message id="pickerAddUsername">
        <source>Add @%1</source>
        <translation>Add @%1</translation>
    </message>
    <message id="pickerNotAFriend">
        <source>Not in your friends — look them up</source>
        <translation>Not in your friends — look them up</translation>
    </message>
    <message id="pickerAdded">
        <source>Added</source>
        <translation>Added</translation>
    </message>
    <message id="pickerRemove">
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message id="pickerAlreadyMember">
        <source>Already in this group</source>
        <translation>Already in this group</translation>
    </message>
    <message id="pickerLookupFailed">
        <source>Lookup failed.</source>
        <translation>Lookup failed.</translation>
    </message>
    <message id="pickerBot">
        <source>Bots can't be in direct chats or groups.</source>
        <translation>Bots can't be in direct chats or groups.</translation>
    </message>
    <message id="pickerNoMatch">
        <source>No friend matches.</source>
        <translation>No friend matches.</translation>
    </message>
    <message id="pickerTypeFull">
        <source>Type a full username to look someone up.</source>
        <translation>Type a full username to look someone up.</translation>
    </message>
    <message id="pickerAdd">
        <source>Add</source>
        <translation>Add</translation>
    </message>
    <message id="pickerCancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="cropTitle">
        <source>Crop photo</source>
        <translation>Crop photo</translation>
    </message>
    <message id="cropHint">
        <source>Drag to move · pinch or scroll to zoom</source>
        <translation>Drag to move · pinch or scroll to zoom</translation>
    </message>
    <message id="cropUse">
        <source>Use photo</source>
        <translation>Use photo</translation>
    </message>
    <message id="cropUnopenable">
        <source>That image couldn't be opened.</source>
        <translation>That image couldn't be opened.</translation>
    </message>
    <message id="cropFailed">
        <source>Couldn't crop that photo. Try again.</source>
        <translation>Couldn't crop that photo. Try again.</translation>
    </message>
    <message id="pictureRateLimited">
        <source>You've changed pictures too often. Try again in a while.</source>
        <translation>You've changed pictures too often. Try again in a while.</translation>
    </message>
    <message id="pictureBadFormat">
        <source>That file isn't a JPEG, PNG or still WebP.</source>
        <translation>That file isn't a JPEG, PNG or still WebP.</translation>
    </message>
    <message id="pictureFailedPhoto">
        <source>Couldn't update your photo. Try again.</source>
        <translation>Couldn't update your photo. Try again.</translation>
    </message>
    <message id="pictureFailedGroup">
        <source>Couldn't update your group picture. Try again.</source>
        <translation>Couldn't update your group picture. Try again.</translation>
    </message>
    <message id="pictureFailedServer">
        <source>Couldn't update your server picture. Try again.</source>
        <translation>Couldn't update your server picture. Try again.</translation>
    </message>
    <message id="pictureFailedBot">
        <source>Couldn't update the bot's picture. Try again.</source>
        <translation>Couldn't update the bot's picture. Try again.</translation>
    </message>
    <message id="pictureTooLargePhoto">
        <source>That picture is too large to use as a photo.</source>
        <translation>That picture is too large to use as a photo.</translation>
    </message>
    <message id="pictureTooLargeGroup">
        <source>That picture is too large to use as a group picture.</source>
        <translation>That picture is too large to use as a group picture.</translation>
    </message>
    <message id="pictureTooLargeServer">
        <source>That picture is too large to use as a server picture.</source>
        <translation>That picture is too large to use as a server picture.</translation>
    </message>
    <message id="pictureTooLargeBot">
        <source>That picture is too large to use as a bot's picture.</source>
        <translation>That picture is too large to use as a bot's picture.</translation>
    </message>
    <message id="profileTitle">
        <source>Profile</source>
        <translation>Profile</translation>
    </message>
    <message id="profileLoadFailed">
        <source>Couldn't load your profile.</source>
        <translation>Couldn't load your profile.</translation>
    </message>
    <message id="profileTryLater">
        <source>Try again in a moment.</source>
        <translation>Try again in a moment.</translation>
    </message>
    <message id="profileTryAgain">
        <source>Try again</source>
        <translation>Try again</translation>
    </message>
    <message id="profileHandle">
        <source>@%1 · your permanent handle</source>
        <translation>@%1 · your permanent handle</translation>
    </message>
    <message id="profileDisplayName">
        <source>Display name</source>
        <translation>Display name</translation>
    </message>
    <message id="profileDisplayNameHelp">
        <source>What people see instead of your handle.</source>
        <translation>What people see instead of your handle.</translation>
    </message>
    <message id="profileBio">
        <source>Bio</source>
        <translation>Bio</translation>
    </message>
    <message id="profileBioHelp">
        <source>A little about you.</source>
        <translation>A little about you.</translation>
    </message>
    <message id="profileSave">
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message id="profileSaved">
        <source>Saved</source>
        <translation>Saved</translation>
    </message>
    <message id="profileWhoCanSee">
        <source>Who can see your profile</source>
        <translation>Who can see your profile</translation>
    </message>
    <message id="profileFriendsOnly">
        <source>Friends only</source>
        <translation>Friends only</translation>
    </message>
    <message id="profileEveryone">
        <source>Everyone</source>
        <translation>Everyone</translation>
    </message>
    <message id="profileVisiblePublic">
        <source>Your photo, display name, bio and join date are visible to anyone who looks you up.</source>
        <translation>Your photo, display name, bio and join date are visible to anyone who looks you up.</translation>
    </message>
    <message id="profileVisibleNoFriends">
        <source>Only you can see them — add friends to share them.</source>
        <translation>Only you can see them — add friends to share them.</translation>
    </message>
    <message id="profileVisibleFriends" numerus="yes">
        <source>Your photo, display name, bio and join date are visible to your %n friends.</source>
        <translation><numerusform>Your photo, display name, bio and join date are visible to your %n friend.</numerusform><numerusform>Your photo, display name, bio and join date are visible to your %n friends.</numerusform></translation>
    </message>
    <message id="profileAppearOffline">
        <source>Appear offline</source>
        <translation>Appear offline</translation>
    </message>
    <message id="profileAppearOfflineBody">
        <source>Friends will see you as offline. You'll still see them.</source>
        <translation>Friends will see you as offline. You'll still see them.</translation>
    </message>
    <message id="profileUpdateFailed">
        <source>Couldn't update. Try again.</source>
        <translation>Couldn't update. Try again.</translation>
    </message>
    <message id="profileSetPhoto">
        <source>Set photo</source>
        <translation>Set photo</translation>
    </message>
    <message id="profileReplacePhoto">
        <source>Replace photo</source>
        <translation>Replace photo</translation>
    </message>
    <message id="profileRemovePhoto">
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message id="profilePhotoUpdated">
        <source>Photo updated</source>
        <translation>Photo updated</translation>
    </message>
    <message id="profilePhotoRemoved">
        <source>Photo removed</source>
        <translation>Photo removed</translation>
    </message>
    <message id="profileDiscardTitle">
        <source>Discard changes?</source>
        <translation>Discard changes?</translation>
    </message>
    <message id="profileDiscardBody">
        <source>You edited your profile but didn't save.</source>
        <translation>You edited your profile but didn't save.</translation>
    </message>
    <message id="profileDiscard">
        <source>Discard</source>
        <translation>Discard</translation>
    </message>
    <message id="profileKeepEditing">
        <source>Keep editing</source>
        <translation>Keep editing</translation>
    </message>
    <message id="serverRoleNameEmpty">
        <source>Give the role a name.</source>
        <translation>Give the role a name.</translation>
    </message>
    <message id="serverRoleNameTooLong">
        <source>Role names are at most 32 characters.</source>
        <translation>Role names are at most 32 characters.</translation>
    </message>
    <message id="serverRoleNameTaken">
        <source>“everyone” is taken by the role every member holds.</source>
        <translation>“everyone” is taken by the role every member holds.</translation>
    </message>
    <message id="serverRoleHoldersNone">
        <source>No members</source>
        <translation>No members</translation>
    </message>
    <message id="serverRoleAboveRank">
        <source>This role sits at or above your own, so it's read-only.</source>
        <translation>This role sits at or above your own, so it's read-only.</translation>
    </message>
    <message id="serverRoleReorderRefused">
        <source>You can't move a role to or above your own.</source>
        <translation>You can't move a role to or above your own.</translation>
    </message>
    <message id="serverPermissionAdministrator">
        <source>Administrator</source>
        <translation>Administrator</translation>
    </message>
    <message id="serverPermissionAdministratorDescription">
        <source>Every permission below, in every channel. Give it out sparingly.</source>
        <translation>Every permission below, in every channel. Give it out sparingly.</translation>
    </message>
    <message id="serverPermissionManageServer">
        <source>Manage Server</source>
        <translation>Manage Server</translation>
    </message>
    <message id="serverPermissionManageServerDescription">
        <source>Rename the server, change its picture, regenerate the invite code.</source>
        <translation>Rename the server, change its picture, regenerate the invite code.</translation>
    </message>
    <message id="serverPermissionManageChannels">
        <source>Manage Channels</source>
        <translation>Manage Channels</translation>
    </message>
    <message id="serverPermissionManageChannelsDescription">
        <source>Create, rename, delete and reorder channels, and set their exceptions.</source>
        <translation>Create, rename, delete and reorder channels, and set their exceptions.</translation>
    </message>
    <message id="serverPermissionManageRoles">
        <source>Manage Roles</source>
        <translation>Manage Roles</translation>
    </message>
    <message id="serverPermissionManageRolesDescription">
        <source>Create, edit, delete and reorder roles, and hand them out.</source>
        <translation>Create, edit, delete and reorder roles, and hand them out.</translation>
    </message>
    <message id="serverPermissionKickMembers">
        <source>Kick Members</source>
        <translation>Kick Members</translation>
    </message>
    <message id="serverPermissionKickMembersDescription">
        <source>Remove a member from the server.</source>
        <translation>Remove a member from the server.</translation>
    </message>
    <message id="serverPermissionBanMembers">
        <source>Ban Members</source>
        <translation>Ban Members</translation>
    </message>
    <message id="serverPermissionBanMembersDescription">
        <source>Ban and unban members, and read the ban list.</source>
        <translation>Ban and unban members, and read the ban list.</translation>
    </message>
    <message id="serverPermissionManageMessages">
        <source>Manage Messages</source>
        <translation>Manage Messages</translation>
    </message>
    <message id="serverPermissionManageMessagesDescription">
        <source>Delete anybody else's message.</source>
        <translation>Delete anybody else's message.</translation>
    </message>
    <message id="serverPermissionViewChannel">
        <source>View Channel</source>
        <translation>View Channel</translation>
    </message>
    <message id="serverPermissionViewChannelDescription">
        <source>See a channel at all.</source>
        <translation>See a channel at all.</translation>
    </message>
    <message id="serverPermissionSendMessages">
        <source>Send Messages</source>
        <translation>Send Messages</translation>
    </message>
    <message id="serverPermissionSendMessagesDescription">
        <source>Post and forward messages.</source>
        <translation>Post and forward messages.</translation>
    </message>
    <message id="serverPermissionAttachFiles">
        <source>Attach Files</source>
        <translation>Attach Files</translation>
    </message>
    <message id="serverPermissionAttachFilesDescription">
        <source>Send photos, videos and files.</source>
        <translation>Send photos, videos and files.</translation>
    </message>
    <message id="serverPermissionAddReactions">
        <source>Add Reactions</source>
        <translation>Add Reactions</translation>
    </message>
    <message id="serverPermissionAddReactionsDescription">
        <source>Put emoji under messages. Taking your own back needs nothing.</source>
        <translation>Put emoji under messages. Taking your own back needs nothing.</translation>
    </message>
    <message id="serverPermissionMentionEveryone">
        <source>Mention Everyone</source>
        <translation>Mention Everyone</translation>
    </message>
    <message id="serverPermissionMentionEveryoneDescription">
        <source>Use @everyone, and mention roles that are not mentionable.</source>
        <translation>Use @everyone, and mention roles that are not mentionable.</translation>
    </message>
    <message id="serverPermissionConnect">
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
    <message id="serverPermissionConnectDescription">
        <source>Join voice channels.</source>
        <translation>Join voice channels.</translation>
    </message>
    <message id="serverPermissionMuteMembers">
        <source>Mute Members</source>
        <translation>Mute Members</translation>
    </message>
    <message id="serverPermissionMuteMembersDescription">
        <source>Silence a member for everyone in a voice channel, and lift it again.</source>
        <translation>Silence a member for everyone in a voice channel, and lift it again.</translation>
    </message>
    <message id="serverPermissionMoveMembers">
        <source>Move Members</source>
        <translation>Move Members</translation>
    </message>
    <message id="serverPermissionMoveMembersDescription">
        <source>Disconnect a member from voice, or move them to another voice channel.</source>
        <translation>Disconnect a member from voice, or move them to another voice channel.</translation>
    </message>
    <message id="serverRoleHolders" numerus="yes">
        <source>%n members</source>
        <translation><numerusform>1 member</numerusform><numerusform>%n members</numerusform></translation>
    </message>
    <message id="serverJoinTitle">
        <source>Join a server</source>
        <translation>Join a server</translation>
    </message>
    <message id="serverJoinPrompt">
        <source>Servers are invite-only. Enter the code somebody shared with you.</source>
        <translation>Servers are invite-only. Enter the code somebody shared with you.</translation>
    </message>
    <message id="serverJoinCodeLabel">
        <source>Invite code</source>
        <translation>Invite code</translation>
    </message>
    <message id="serverJoinLookUp">
        <source>Look up</source>
        <translation>Look up</translation>
    </message>
    <message id="serverJoinJoin">
        <source>Join</source>
        <translation>Join</translation>
    </message>
    <message id="serverJoinNotThisOne">
        <source>Not this one</source>
        <translation>Not this one</translation>
    </message>
    <message id="serverJoinNotACode">
        <source>That doesn't look like an invite code.</source>
        <translation>That doesn't look like an invite code.</translation>
    </message>
    <message id="serverCreateTitle">
        <source>Create a server</source>
        <translation>Create a server</translation>
    </message>
    <message id="serverCreateNameLabel">
        <source>Server name</source>
        <translation>Server name</translation>
    </message>
    <message id="serverCreateKept">
        <source>Messages in this server are encrypted and kept for everyone who joins.</source>
        <translation>Messages in this server are encrypted and kept for everyone who joins.</translation>
    </message>
    <message id="serverCreateCreate">
        <source>Create</source>
        <translation>Create</translation>
    </message>
    <message id="serverCreateNameRequired">
        <source>Give the server a name.</source>
        <translation>Give the server a name.</translation>
    </message>
    <message id="serverPageBack">
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message id="serverLevelDefault">
        <source>Default</source>
        <translation>Default</translation>
    </message>
    <message id="serverLevelDefaultDetail">
        <source>Follow the server setting</source>
        <translation>Follow the server setting</translation>
    </message>
    <message id="serverLevelEvery">
        <source>Every message</source>
        <translation>Every message</translation>
    </message>
    <message id="serverLevelMentions">
        <source>Only @mentions</source>
        <translation>Only @mentions</translation>
    </message>
    <message id="serverLevelMute">
        <source>Mute</source>
        <translation>Mute</translation>
    </message>
    <message id="serverLevelMuteDetail">
        <source>Never notify</source>
        <translation>Never notify</translation>
    </message>
    <message id="serverLevelNotifications">
        <source>Notifications</source>
        <translation>Notifications</translation>
    </message>
    <message id="serverLevelNotificationsFor">
        <source>Notifications for %1</source>
        <translation>Notifications for %1</translation>
    </message>
    <message id="serverLevelSaveFailed">
        <source>Couldn't save. Try again.</source>
        <translation>Couldn't save. Try again.</translation>
    </message>
    <message id="serverLevelNotifyMeAbout">
        <source>Notify me about</source>
        <translation>Notify me about</translation>
    </message>
    <message id="serverLevelLoading">
        <source>Loading…</source>
        <translation>Loading…</translation>
    </message>
    <message id="serverLevelRetry">
        <source>Couldn't load. Try again</source>
        <translation>Couldn't load. Try again</translation>
    </message>
    <message id="channelListNoChannels">
        <source>No channels yet</source>
        <translation>No channels yet</translation>
    </message>
    <message id="channelListAddFromMenu">
        <source>Add one from the server menu.</source>
        <translation>Add one from the server menu.</translation>
    </message>
    <message id="channelListRetry">
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message id="channelListExpand">
        <source>Expand</source>
        <translation>Expand</translation>
    </message>
    <message id="channelListCollapse">
        <source>Collapse</source>
        <translation>Collapse</translation>
    </message>
    <message id="channelListConnecting">
        <source>Connecting… securing audio</source>
        <translation>Connecting… securing audio</translation>
    </message>
    <message id="channelListJoin">
        <source>Join</source>
        <translation>Join</translation>
    </message>
    <message id="channelSectionText">
        <source>Text channels</source>
        <translation>Text channels</translation>
    </message>
    <message id="channelSectionSecret">
        <source>Secret channels</source>
        <translation>Secret channels</translation>
    </message>
    <message id="channelSectionVoice">
        <source>Voice channels</source>
        <translation>Voice channels</translation>
    </message>
    <message id="channelGlyphText">
        <source>Text channel</source>
        <translation>Text channel</translation>
    </message>
    <message id="channelGlyphSecret">
        <source>Secret channel</source>
        <translation>Secret channel</translation>
    </message>
    <message id="channelGlyphVoice">
        <source>Voice channel</source>
        <translation>Voice channel</translation>
    </message>
    <message id="channelVoiceCount">
        <source>%1 in channel</source>
        <translation>%1 in channel</translation>
    </message>
    <message id="channelLive">
        <source>LIVE</source>
        <translation>LIVE</translation>
    </message>
    <message id="voiceRefusalOnCall">
        <source>Finish your call to join</source>
        <translation>Finish your call to join</translation>
    </message>
    <message id="voiceRefusalFull">
        <source>Full</source>
        <translation>Full</translation>
    </message>
    <message id="voiceRefusalGone">
        <source>This channel is no longer here</source>
        <translation>This channel is no longer here</translation>
    </message>
    <message id="voiceRefusalFailed">
        <source>Could not connect — try again</source>
        <translation>Could not connect — try again</translation>
    </message>
    <message id="voiceRefusalNoFrameEncryption">
        <source>This browser can't encrypt voice. Update it to join.</source>
        <translation>This browser can't encrypt voice. Update it to join.</translation>
    </message>
    <message id="voiceRefusalMicrophoneBlocked">
        <source>Allow the microphone from the lock icon in the address bar.</source>
        <translation>Allow the microphone from the lock icon in the address bar.</translation>
    </message>
    <message id="channelReaderCount" numerus="yes">
        <source>%n readers</source>
        <translation><numerusform>1 reader</numerusform><numerusform>%n readers</numerusform></translation>
    </message>
    <message id="channelActionNotifications">
        <source>Notifications</source>
        <translation>Notifications</translation>
    </message>
    <message id="channelActionRename">
        <source>Rename</source>
        <translation>Rename</translation>
    </message>
    <message id="channelActionMoveUp">
        <source>Move up</source>
        <translation>Move up</translation>
    </message>
    <message id="channelActionMoveDown">
        <source>Move down</source>
        <translation>Move down</translation>
    </message>
    <message id="channelActionPermissions">
        <source>Permissions</source>
        <translation>Permissions</translation>
    </message>
    <message id="channelActionDelete">
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message id="channelNameLabel">
        <source>Channel name</source>
        <translation>Channel name</translation>
    </message>
    <message id="channelNameSave">
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message id="channelNewText">
        <source>New text channel</source>
        <translation>New text channel</translation>
    </message>
    <message id="channelNewVoice">
        <source>New voice channel</source>
        <translation>New voice channel</translation>
    </message>
    <message id="channelNewSecret">
        <source>New secret channel</source>
        <translation>New secret channel</translation>
    </message>
    <message id="channelRenameTitle">
        <source>Rename channel</source>
        <translation>Rename channel</translation>
    </message>
    <message id="channelDeleteTitle">
        <source>Delete channel</source>
        <translation>Delete channel</translation>
    </message>
    <message id="channelDeleteSecretMessage">
        <source>Delete %1? The channel and its messages are removed from every reader's devices. This cannot be undone. Type %1 to confirm.</source>
        <translation>Delete %1? The channel and its messages are removed from every reader's devices. This cannot be undone. Type %1 to confirm.</translation>
    </message>
    <message id="channelDeleteMessage">
        <source>Delete “%1”? It disappears for everyone. Messages already sent are not removed.</source>
        <translation>Delete “%1”? It disappears for everyone. Messages already sent are not removed.</translation>
    </message>
    <message id="channelMoveLoadFailed">
        <source>Couldn't load this server's channels.</source>
        <translation>Couldn't load this server's channels.</translation>
    </message>
    <message id="channelMoveNoOther">
        <source>No other voice channel to move them to.</source>
        <translation>No other voice channel to move them to.</translation>
    </message>
    <message id="channelMoveHeading">
        <source>Move %1 to</source>
        <translation>Move %1 to</translation>
    </message>
    <message id="serverMenuMembers">
        <source>Members</source>
        <translation>Members</translation>
    </message>
    <message id="serverMenuSettings">
        <source>Server settings</source>
        <translation>Server settings</translation>
    </message>
    <message id="serverMenuNotifications">
        <source>Notifications</source>
        <translation>Notifications</translation>
    </message>
    <message id="serverMenuInvite">
        <source>Invite</source>
        <translation>Invite</translation>
    </message>
    <message id="serverMenuRoles">
        <source>Roles</source>
        <translation>Roles</translation>
    </message>
    <message id="serverMenuReport">
        <source>Report server</source>
        <translation>Report server</translation>
    </message>
    <message id="serverMenuDelete">
        <source>Delete server</source>
        <translation>Delete server</translation>
    </message>
    <message id="serverMenuLeave">
        <source>Leave server</source>
        <translation>Leave server</translation>
    </message>
    <message id="serverLeaveMessage">
        <source>Leave “%1”? You will need a fresh invite to return.</source>
        <translation>Leave “%1”? You will need a fresh invite to return.</translation>
    </message>
    <message id="serverLeaveConfirm">
        <source>Leave</source>
        <translation>Leave</translation>
    </message>
    <message id="serverDeleteMessage">
        <source>This removes the server for everyone and cannot be undone.</source>
        <translation>This removes the server for everyone and cannot be undone.</translation>
    </message>
    <message id="serverPictureSet">
        <source>Set server picture</source>
        <translation>Set server picture</translation>
    </message>
    <message id="serverPictureReplace">
        <source>Replace server picture</source>
        <translation>Replace server picture</translation>
    </message>
    <message id="serverPictureRemove">
        <source>Remove server picture</source>
        <translation>Remove server picture</translation>
    </message>
    <message id="serverPictureUpdated">
        <source>Server picture updated</source>
        <translation>Server picture updated</translation>
    </message>
    <message id="serverPictureRemoved">
        <source>Server picture removed</source>
        <translation>Server picture removed</translation>
    </message>
    <message id="serverJoinAction">
        <source>Join a server</source>
        <translation>Join a server</translation>
    </message>
    <message id="serverCreateAction">
        <source>Create a server</source>
        <translation>Create a server</translation>
    </message>
    <message id="serverWorkspaceLostServer">
        <source>This server is gone, or you're no longer in it.</source>
        <translation>This server is gone, or you're no longer in it.</translation>
    </message>
    <message id="serverWorkspaceLostChannel">
        <source>This channel is gone, or you can no longer see it.</source>
        <translation>This channel is gone, or you can no longer see it.</translation>
    </message>
    <message id="serverWorkspacePickServer">
        <source>Pick a server to see its channels.</source>
        <translation>Pick a server to see its channels.</translation>
    </message>
    <message id="serverWorkspacePickChannel">
        <source>Pick a channel.</source>
        <translation>Pick a channel.</translation>
    </message>
    <message id="serverWorkspaceServers">
        <source>Servers</source>
        <translation>Servers</translation>
    </message>
    <message id="serverWorkspaceJoinOrCreate">
        <source>Join or create a server</source>
        <translation>Join or create a server</translation>
    </message>
    <message id="serverWorkspaceAllServers">
        <source>All servers</source>
        <translation>All servers</translation>
    </message>
    <message id="serverWorkspaceChannels">
        <source>Channels</source>
        <translation>Channels</translation>
    </message>
    <message id="serverWorkspaceMembers">
        <source>Members</source>
        <translation>Members</translation>
    </message>
    <message id="serverWorkspacePermissions">
        <source>Permissions</source>
        <translation>Permissions</translation>
    </message>
    <message id="serverWorkspaceCouldNotLoad">
        <source>Couldn't load this.</source>
        <translation>Couldn't load this.</translation>
    </message>
    <message id="serverWorkspaceTryAgain">
        <source>Try again</source>
        <translation>Try again</translation>
    </message>
    <message id="serverListRetry">
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message id="serverListEmptyTitle">
        <source>You're not in any servers yet</source>
        <translation>You're not in any servers yet</translation>
    </message>
    <message id="serverListEmptyText">
        <source>Servers are invite-only. Enter a code, or create one.</source>
        <translation>Servers are invite-only. Enter a code, or create one.</translation>
    </message>
    <message id="serverTakenDownSubtitle">
        <source>Taken down by Ravok: %1</source>
        <translation>Taken down by Ravok: %1</translation>
    </message>
    <message id="serverTakenDownTitle">
        <source>Taken down by Ravok</source>
        <translation>Taken down by Ravok</translation>
    </message>
    <message id="serverTakenDownBody">
        <source>%1 can't be opened, and its members no longer see it. Nothing in it has been deleted.

Reason: %2

To ask about it, write to %3. You can still delete the server.</source>
        <translation>%1 can't be opened, and its members no longer see it. Nothing in it has been deleted.

Reason: %2

To ask about it, write to %3. You can still delete the server.</translation>
    </message>
    <message id="serverTakenDownBodyMember">
        <source>%1 can't be opened, and its members no longer see it. Nothing in it has been deleted.

Reason: %2

To ask about it, write to %3. You can still leave the server.</source>
        <translation>%1 can't be opened, and its members no longer see it. Nothing in it has been deleted.

Reason: %2

To ask about it, write to %3. You can still leave the server.</translation>
    </message>
    <message id="serverTakenDownClose">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="channelVoiceDeleteWarningOne">
        <source>1 person is in this voice channel right now and will be disconnected.</source>
        <translation>1 person is in this voice channel right now and will be disconnected.</translation>
    </message>
    <message id="channelVoiceDeleteWarning">
        <source>%1 people are in this voice channel right now and will be disconnected.</source>
        <translation>%1 people are in this voice channel right now and will be disconnected.</translation>
    </message>
    <message id="voiceSharingOne">
        <source>%1 is sharing</source>
        <translation>%1 is sharing</translation>
    </message>
    <message id="voiceSharingMany">
        <source>%1 people are sharing</source>
        <translation>%1 people are sharing</translation>
    </message>
    <message id="membersTabMembers">
        <source>Members</source>
        <translation>Members</translation>
    </message>
    <message id="membersTabBots">
        <source>Bots</source>
        <translation>Bots</translation>
    </message>
    <message id="membersTabBanned">
        <source>Banned</source>
        <translation>Banned</translation>
    </message>
    <message id="membersNone">
        <source>No members</source>
        <translation>No members</translation>
    </message>
    <message id="membersBotsSection">
        <source>Bots — %1</source>
        <translation>Bots — %1</translation>
    </message>
    <message id="membersAddBot">
        <source>Add a bot</source>
        <translation>Add a bot</translation>
    </message>
    <message id="membersYou">
        <source> (you)</source>
        <translation> (you)</translation>
    </message>
    <message id="membersOwner">
        <source>Owner</source>
        <translation>Owner</translation>
    </message>
    <message id="membersMember">
        <source>Member</source>
        <translation>Member</translation>
    </message>
    <message id="membersNoBans">
        <source>No one is banned</source>
        <translation>No one is banned</translation>
    </message>
    <message id="membersBannedBy">
        <source>Banned by %1</source>
        <translation>Banned by %1</translation>
    </message>
    <message id="membersDeletedAccount">
        <source>Deleted account</source>
        <translation>Deleted account</translation>
    </message>
    <message id="membersBannedByAdmin">
        <source>Banned by an admin</source>
        <translation>Banned by an admin</translation>
    </message>
    <message id="membersUnban">
        <source>Unban</source>
        <translation>Unban</translation>
    </message>
    <message id="membersKick">
        <source>Kick</source>
        <translation>Kick</translation>
    </message>
    <message id="membersBan">
        <source>Ban</source>
        <translation>Ban</translation>
    </message>
    <message id="membersBulkKickMessage">
        <source>They will be removed from %1.</source>
        <translation>They will be removed from %1.</translation>
    </message>
    <message id="membersBulkBanMessage">
        <source>They will be removed from %1 and can't rejoin.</source>
        <translation>They will be removed from %1 and can't rejoin.</translation>
    </message>
    <message id="memberVerbLeave">
        <source>Leave server</source>
        <translation>Leave server</translation>
    </message>
    <message id="memberVerbRoles">
        <source>Roles…</source>
        <translation>Roles…</translation>
    </message>
    <message id="memberVerbTransfer">
        <source>Transfer ownership…</source>
        <translation>Transfer ownership…</translation>
    </message>
    <message id="memberVerbRemoveBot">
        <source>Remove from server</source>
        <translation>Remove from server</translation>
    </message>
    <message id="memberVerbServerMute">
        <source>Server mute</source>
        <translation>Server mute</translation>
    </message>
    <message id="memberVerbServerUnmute">
        <source>Server unmute</source>
        <translation>Server unmute</translation>
    </message>
    <message id="memberVerbMoveTo">
        <source>Move to…</source>
        <translation>Move to…</translation>
    </message>
    <message id="memberVerbDisconnect">
        <source>Disconnect</source>
        <translation>Disconnect</translation>
    </message>
    <message id="memberTransferTitle">
        <source>Transfer ownership</source>
        <translation>Transfer ownership</translation>
    </message>
    <message id="memberTransferMessage">
        <source>Make %1 the owner? You become an ordinary member, immediately and without asking them.</source>
        <translation>Make %1 the owner? You become an ordinary member, immediately and without asking them.</translation>
    </message>
    <message id="memberTransferConfirm">
        <source>Transfer</source>
        <translation>Transfer</translation>
    </message>
    <message id="memberRolesFor">
        <source>Roles — %1</source>
        <translation>Roles — %1</translation>
    </message>
    <message id="memberRolesTitle">
        <source>Roles</source>
        <translation>Roles</translation>
    </message>
    <message id="memberRolesNone">
        <source>No roles you can hand out.</source>
        <translation>No roles you can hand out.</translation>
    </message>
    <message id="roleFormRole">
        <source>Role</source>
        <translation>Role</translation>
    </message>
    <message id="roleBotRole">
        <source>Bot role</source>
        <translation>Bot role</translation>
    </message>
    <message id="roleFormSave">
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message id="roleFormEveryoneNotice">
        <source>Every member holds this role. Its permissions are what an ordinary member may do here.</source>
        <translation>Every member holds this role. Its permissions are what an ordinary member may do here.</translation>
    </message>
    <message id="roleFormName">
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message id="roleFormColourSection">
        <source>Colour</source>
        <translation>Colour</translation>
    </message>
    <message id="roleFormDisplay">
        <source>Display</source>
        <translation>Display</translation>
    </message>
    <message id="roleFormDisplaySeparately">
        <source>Display separately</source>
        <translation>Display separately</translation>
    </message>
    <message id="roleFormDisplaySeparatelyLine">
        <source>Holders get their own heading in the member list.</source>
        <translation>Holders get their own heading in the member list.</translation>
    </message>
    <message id="roleFormMentionable">
        <source>Mentionable</source>
        <translation>Mentionable</translation>
    </message>
    <message id="roleFormMentionableLine">
        <source>Anyone can ping the holders by name.</source>
        <translation>Anyone can ping the holders by name.</translation>
    </message>
    <message id="roleFormPermissions">
        <source>Permissions</source>
        <translation>Permissions</translation>
    </message>
    <message id="roleFormNoColour">
        <source>No colour</source>
        <translation>No colour</translation>
    </message>
    <message id="roleFormColour">
        <source>Colour %1</source>
        <translation>Colour %1</translation>
    </message>
    <message id="rolesPageTitle">
        <source>Roles</source>
        <translation>Roles</translation>
    </message>
    <message id="rolesNewRole">
        <source>New role</source>
        <translation>New role</translation>
    </message>
    <message id="rolesCouldNotLoad">
        <source>Couldn't load this.</source>
        <translation>Couldn't load this.</translation>
    </message>
    <message id="rolesRetry">
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message id="rolesEveryone">
        <source>Everyone</source>
        <translation>Everyone</translation>
    </message>
    <message id="rolesViewRole">
        <source>View role</source>
        <translation>View role</translation>
    </message>
    <message id="rolesEditRole">
        <source>Edit role</source>
        <translation>Edit role</translation>
    </message>
    <message id="rolesDeleteRole">
        <source>Delete role</source>
        <translation>Delete role</translation>
    </message>
    <message id="rolesDeleteMessage">
        <source>“%1” is held by %2. They lose it, and every channel exception naming it goes with it.</source>
        <translation>“%1” is held by %2. They lose it, and every channel exception naming it goes with it.</translation>
    </message>
    <message id="rolesDeleteCountNone">
        <source>no members</source>
        <translation>no members</translation>
    </message>
    <message id="rolesPickRole">
        <source>Pick a role.</source>
        <translation>Pick a role.</translation>
    </message>
    <message id="channelPlaceholderBody">
        <source>Messages arrive here soon.</source>
        <translation>Messages arrive here soon.</translation>
    </message>
    <message id="membersCouldNotLoad">
        <source>Couldn't load this.</source>
        <translation>Couldn't load this.</translation>
    </message>
    <message id="membersRetry">
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message id="rolesDeleteCount" numerus="yes">
        <source>%n members</source>
        <translation><numerusform>1 member</numerusform><numerusform>%n members</numerusform></translation>
    </message>
    <message id="userCardViewProfile">
        <source>View profile</source>
        <translation>View profile</translation>
    </message>
    <message id="userCardDisconnect">
        <source>Disconnect</source>
        <translation>Disconnect</translation>
    </message>
    <message id="userCardMessage">
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message id="userCardReport">
        <source>Report</source>
        <translation>Report</translation>
    </message>
    <message id="userCardUnfriend">
        <source>Unfriend</source>
        <translation>Unfriend</translation>
    </message>
    <message id="userCardDeleted">
        <source>This account was deleted.</source>
        <translation>This account was deleted.</translation>
    </message>
    <message id="userCardInVoice">
        <source>in voice · #%1</source>
        <translation>in voice · #%1</translation>
    </message>
    <message id="userCardMutedByModerator">
        <source>Muted by a moderator</source>
        <translation>Muted by a moderator</translation>
    </message>
    <message id="userCardBlock">
        <source>Block</source>
        <translation>Block</translation>
    </message>
    <message id="userCardUnblock">
        <source>Unblock</source>
        <translation>Unblock</translation>
    </message>
    <message id="friendVerbAdd">
        <source>Add friend</source>
        <translation>Add friend</translation>
    </message>
    <message id="friendVerbPending">
        <source>Pending</source>
        <translation>Pending</translation>
    </message>
    <message id="friendVerbAccept">
        <source>Accept friend request</source>
        <translation>Accept friend request</translation>
    </message>
    <message id="friendVerbFriends">
        <source>Friends</source>
        <translation>Friends</translation>
    </message>
    <message id="userCardVolume">
        <source>Volume</source>
        <translation>Volume</translation>
    </message>
    <message id="userCardVolumeValue">
        <source>%1%</source>
        <translation>%1%</translation>
    </message>
    <message id="userCardVolumeReset">
        <source>Reset to %1</source>
        <translation>Reset to %1</translation>
    </message>
    <message id="userCardMuteForMe">
        <source>Mute for me</source>
        <translation>Mute for me</translation>
    </message>
    <message id="channelHint">
        <source>Message #%1</source>
        <translation>Message #%1</translation>
    </message>
    <message id="channelHintShort">
        <source>#%1</source>
        <translation>#%1</translation>
    </message>
    <message id="channelHintCommands">
        <source>Message #%1 · / for commands</source>
        <translation>Message #%1 · / for commands</translation>
    </message>
    <message id="channelHintCommandsShort">
        <source>#%1 · / for commands</source>
        <translation>#%1 · / for commands</translation>
    </message>
    <message id="channelHintCommandsOnly">
        <source>/ for commands</source>
        <translation>/ for commands</translation>
    </message>
    <message id="channelAttachPhoto">
        <source>Attach a photo</source>
        <translation>Attach a photo</translation>
    </message>
    <message id="channelSystemBotAddedReadAll">
        <source>%1 added %2. It reads every message.</source>
        <translation>%1 added %2. It reads every message.</translation>
    </message>
    <message id="channelSystemBotAdded">
        <source>%1 added %2.</source>
        <translation>%1 added %2.</translation>
    </message>
    <message id="channelSystemReadAllOn">
        <source>%1 let %2 read every message.</source>
        <translation>%1 let %2 read every message.</translation>
    </message>
    <message id="channelTryAgain">
        <source>Try again</source>
        <translation>Try again</translation>
    </message>
    <message id="channelLoadFailed">
        <source>Couldn't load this.</source>
        <translation>Couldn't load this.</translation>
    </message>
    <message id="callFailureNoIdentity">
        <source>Missing local identity</source>
        <translation>Missing local identity</translation>
    </message>
    <message id="callFailureStartFailed">
        <source>Couldn't start the call.</source>
        <translation>Couldn't start the call.</translation>
    </message>
    <message id="callFailureConnectFailed">
        <source>Couldn't connect the call.</source>
        <translation>Couldn't connect the call.</translation>
    </message>
    <message id="callFailureUnreachable">
        <source>Can't reach them right now.</source>
        <translation>Can't reach them right now.</translation>
    </message>
    <message id="callFailureRefused">
        <source>Couldn't place the call just now. Try again.</source>
        <translation>Couldn't place the call just now. Try again.</translation>
    </message>
    <message id="callFailureAnswerOffline">
        <source>Couldn't answer — you appear to be offline.</source>
        <translation>Couldn't answer — you appear to be offline.</translation>
    </message>
    <message id="callFailureEndingUnsent">
        <source>You're offline — the other side may not know yet.</source>
        <translation>You're offline — the other side may not know yet.</translation>
    </message>
    <message id="callFailureNetworkLost">
        <source>Call dropped: network lost</source>
        <translation>Call dropped: network lost</translation>
    </message>
    <message id="callMicDeniedLine">
        <source>Ravok needs your microphone to make a call</source>
        <translation>Ravok needs your microphone to make a call</translation>
    </message>
    <message id="callFailurePeerNeverJoined">
        <source>Couldn't connect — they never joined the call.</source>
        <translation>Couldn't connect — they never joined the call.</translation>
    </message>
    <message id="callUnknownCaller">
        <source>Unknown caller</source>
        <translation>Unknown caller</translation>
    </message>
    <message id="callDecline">
        <source>Decline</source>
        <translation>Decline</translation>
    </message>
    <message id="callAccept">
        <source>Accept</source>
        <translation>Accept</translation>
    </message>
    <message id="callCouldNotConnect">
        <source>Couldn't connect</source>
        <translation>Couldn't connect</translation>
    </message>
    <message id="callCallingTitle">
        <source>Calling…</source>
        <translation>Calling…</translation>
    </message>
    <message id="callCallingFallback">
        <source>Calling</source>
        <translation>Calling</translation>
    </message>
    <message id="callCancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="callDeclinedToast">
        <source>Call declined</source>
        <translation>Call declined</translation>
    </message>
    <message id="callBusyToast">
        <source>Busy</source>
        <translation>Busy</translation>
    </message>
    <message id="callNoAnswerToast">
        <source>No answer</source>
        <translation>No answer</translation>
    </message>
    <message id="callInCall">
        <source>In call</source>
        <translation>In call</translation>
    </message>
    <message id="callConnecting">
        <source>Connecting…</source>
        <translation>Connecting…</translation>
    </message>
    <message id="callMute">
        <source>Mute</source>
        <translation>Mute</translation>
    </message>
    <message id="callUnmute">
        <source>Unmute</source>
        <translation>Unmute</translation>
    </message>
    <message id="callHangUp">
        <source>Hang up</source>
        <translation>Hang up</translation>
    </message>
    <message id="callReturnsToCall">
        <source>Returns to the call</source>
        <translation>Returns to the call</translation>
    </message>
    <message id="callMinimize">
        <source>Minimize call</source>
        <translation>Minimize call</translation>
    </message>
    <message id="callCameraOff">
        <source>Turn camera off</source>
        <translation>Turn camera off</translation>
    </message>
    <message id="callCameraOn">
        <source>Turn camera on</source>
        <translation>Turn camera on</translation>
    </message>
    <message id="callSharing">
        <source>Sharing your screen</source>
        <translation>Sharing your screen</translation>
    </message>
    <message id="callShareScreen">
        <source>Share screen</source>
        <translation>Share screen</translation>
    </message>
    <message id="callSharingSettings">
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message id="callSharingStop">
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message id="callAudioOutput">
        <source>Audio output</source>
        <translation>Audio output</translation>
    </message>
    <message id="callYou">
        <source>You</source>
        <translation>You</translation>
    </message>
    <message id="callFlipCamera">
        <source>Flip camera</source>
        <translation>Flip camera</translation>
    </message>
    <message id="callReconnecting">
        <source>Reconnecting…</source>
        <translation>Reconnecting…</translation>
    </message>
    <message id="callMicLevel">
        <source>Microphone level</source>
        <translation>Microphone level</translation>
    </message>
    <message id="callPushToTalk">
        <source>Push to talk</source>
        <translation>Push to talk</translation>
    </message>
    <message id="callAudioDevices">
        <source>Audio devices</source>
        <translation>Audio devices</translation>
    </message>
    <message id="callDevicesInput">
        <source>Input</source>
        <translation>Input</translation>
    </message>
    <message id="callDevicesOutput">
        <source>Output</source>
        <translation>Output</translation>
    </message>
    <message id="callDevicesSystemDefault">
        <source>System default</source>
        <translation>System default</translation>
    </message>
    <message id="callDevicesMicrophone">
        <source>Microphone</source>
        <translation>Microphone</translation>
    </message>
    <message id="callDevicesSpeaker">
        <source>Speaker</source>
        <translation>Speaker</translation>
    </message>
    <message id="callDevicesSettings">
        <source>Voice &amp; Video settings…</source>
        <translation>Voice &amp; Video settings…</translation>
    </message>
    <message id="callNoiseCouldNotStart">
        <source>Noise suppression couldn't start.</source>
        <translation>Noise suppression couldn't start.</translation>
    </message>
    <message id="callNoiseHighStaysMedium">
        <source>High noise suppression couldn't start. This call stays on Medium.</source>
        <translation>High noise suppression couldn't start. This call stays on Medium.</translation>
    </message>
    <message id="callSwitchSpeakerFailed">
        <source>Couldn't switch to %1. Still using the previous output.</source>
        <translation>Couldn't switch to %1. Still using the previous output.</translation>
    </message>
    <message id="callSwitchMicFailed">
        <source>Couldn't switch to %1. Still using the previous microphone.</source>
        <translation>Couldn't switch to %1. Still using the previous microphone.</translation>
    </message>
    <message id="callMicBlockedTitle">
        <source>Microphone blocked</source>
        <translation>Microphone blocked</translation>
    </message>
    <message id="callOpenSettings">
        <source>Open settings</source>
        <translation>Open settings</translation>
    </message>
    <message id="callNotNow">
        <source>Not now</source>
        <translation>Not now</translation>
    </message>
    <message id="noiseTitle">
        <source>Noise suppression</source>
        <translation>Noise suppression</translation>
    </message>
    <message id="noiseOff">
        <source>Off</source>
        <translation>Off</translation>
    </message>
    <message id="noiseMedium">
        <source>Medium</source>
        <translation>Medium</translation>
    </message>
    <message id="noiseHigh">
        <source>High</source>
        <translation>High</translation>
    </message>
    <message id="noiseLineOff">
        <source>Your microphone's usual cleaning only.</source>
        <translation>Your microphone's usual cleaning only.</translation>
    </message>
    <message id="noiseLineMedium">
        <source>Filters steady noise like fans and typing.</source>
        <translation>Filters steady noise like fans and typing.</translation>
    </message>
    <message id="noiseLineHigh">
        <source>Also filters voices and street noise behind you. Uses more battery.</source>
        <translation>Also filters voices and street noise behind you. Uses more battery.</translation>
    </message>
    <message id="noiseUnavailable">
        <source>Noise suppression isn't available on this device.</source>
        <translation>Noise suppression isn't available on this device.</translation>
    </message>
    <message id="noiseFellBack">
        <source>Using Medium in this call: High couldn't keep up.</source>
        <translation>Using Medium in this call: High couldn't keep up.</translation>
    </message>
    <message id="noiseHighUnavailable">
        <source>High isn't available on this device.</source>
        <translation>High isn't available on this device.</translation>
    </message>
    <message id="noiseChecking">
        <source>Checking this device…</source>
        <translation>Checking this device…</translation>
    </message>
    <message id="noiseFallbackToast">
        <source>High noise suppression couldn't keep up, so this call is using Medium.</source>
        <translation>High noise suppression couldn't keep up, so this call is using Medium.</translation>
    </message>
    <message id="voiceTileLabelSelf">
        <source>%1 (you)</source>
        <translation>%1 (you)</translation>
    </message>
    <message id="voiceTileYouMark">
        <source>(you)</source>
        <translation>(you)</translation>
    </message>
    <message id="voiceChannelDefaultName">
        <source>Voice channel</source>
        <translation>Voice channel</translation>
    </message>
    <message id="voiceRoomSubtitleCompact">
        <source>%1 in channel</source>
        <translation>%1 in channel</translation>
    </message>
    <message id="voiceRoomSubtitleWide">
        <source>Voice channel · encrypted · %1 of %2</source>
        <translation>Voice channel · encrypted · %1 of %2</translation>
    </message>
    <message id="voiceRoomPreviousPage">
        <source>Previous page</source>
        <translation>Previous page</translation>
    </message>
    <message id="voiceRoomNextPage">
        <source>Next page</source>
        <translation>Next page</translation>
    </message>
    <message id="voiceRoomMute">
        <source>Mute</source>
        <translation>Mute</translation>
    </message>
    <message id="voiceRoomUnmute">
        <source>Unmute</source>
        <translation>Unmute</translation>
    </message>
    <message id="voiceRoomMutedByModerator">
        <source>Muted by a moderator</source>
        <translation>Muted by a moderator</translation>
    </message>
    <message id="voiceRoomDeafen">
        <source>Deafen</source>
        <translation>Deafen</translation>
    </message>
    <message id="voiceRoomUndeafen">
        <source>Undeafen</source>
        <translation>Undeafen</translation>
    </message>
    <message id="voiceRoomCamera">
        <source>Camera</source>
        <translation>Camera</translation>
    </message>
    <message id="voiceRoomCameraOff">
        <source>Turn off camera</source>
        <translation>Turn off camera</translation>
    </message>
    <message id="voiceRoomCameraOn">
        <source>Turn on camera</source>
        <translation>Turn on camera</translation>
    </message>
    <message id="voiceRoomLeave">
        <source>Leave</source>
        <translation>Leave</translation>
    </message>
    <message id="voiceRoomLeaveChannel">
        <source>Leave voice channel</source>
        <translation>Leave voice channel</translation>
    </message>
    <message id="voiceRoomStopSharing">
        <source>Stop sharing</source>
        <translation>Stop sharing</translation>
    </message>
    <message id="voiceRoomMore">
        <source>More</source>
        <translation>More</translation>
    </message>
    <message id="voiceRoomShareScreen">
        <source>Share screen</source>
        <translation>Share screen</translation>
    </message>
    <message id="voiceRoomSharingSource">
        <source>Sharing %1…</source>
        <translation>Sharing %1…</translation>
    </message>
    <message id="voiceRoomConnecting">
        <source>Connecting… securing audio</source>
        <translation>Connecting… securing audio</translation>
    </message>
    <message id="voiceRoomDeleted">
        <source>This channel was deleted</source>
        <translation>This channel was deleted</translation>
    </message>
    <message id="voiceRoomReconnecting">
        <source>Reconnecting…</source>
        <translation>Reconnecting…</translation>
    </message>
    <message id="voiceRoomLostClick">
        <source>Connection lost — click to rejoin</source>
        <translation>Connection lost — click to rejoin</translation>
    </message>
    <message id="voiceRoomLostTap">
        <source>Connection lost — tap to rejoin</source>
        <translation>Connection lost — tap to rejoin</translation>
    </message>
    <message id="voiceRoomJoin">
        <source>Join</source>
        <translation>Join</translation>
    </message>
    <message id="voiceRoomRejoin">
        <source>Rejoin</source>
        <translation>Rejoin</translation>
    </message>
    <message id="voiceRoomFlipCamera">
        <source>Flip camera</source>
        <translation>Flip camera</translation>
    </message>
    <message id="voiceRoomOpenSettings">
        <source>Open settings</source>
        <translation>Open settings</translation>
    </message>
    <message id="voiceTileRelease">
        <source>Release</source>
        <translation>Release</translation>
    </message>
    <message id="voiceTileWatch">
        <source>Watch</source>
        <translation>Watch</translation>
    </message>
    <message id="voiceTileFocus">
        <source>Focus</source>
        <translation>Focus</translation>
    </message>
    <message id="voiceTileSharingPlacard">
        <source>You're sharing your screen</source>
        <translation>You're sharing your screen</translation>
    </message>
    <message id="voiceSpokenYou">
        <source>you</source>
        <translation>you</translation>
    </message>
    <message id="voiceSpokenSharingOwn">
        <source>sharing your screen</source>
        <translation>sharing your screen</translation>
    </message>
    <message id="voiceSpokenSharing">
        <source>sharing their screen</source>
        <translation>sharing their screen</translation>
    </message>
    <message id="voiceSpokenCameraOn">
        <source>camera on</source>
        <translation>camera on</translation>
    </message>
    <message id="voiceSpokenCameraOff">
        <source>camera off</source>
        <translation>camera off</translation>
    </message>
    <message id="voiceMarkDeafened">
        <source>deafened</source>
        <translation>deafened</translation>
    </message>
    <message id="voiceMarkMuted">
        <source>muted</source>
        <translation>muted</translation>
    </message>
    <message id="voiceMarkServerMuted">
        <source>muted by a moderator</source>
        <translation>muted by a moderator</translation>
    </message>
    <message id="voiceMarkMutedForMe">
        <source>muted for you</source>
        <translation>muted for you</translation>
    </message>
    <message id="voiceSpokenSpeaking">
        <source>speaking</source>
        <translation>speaking</translation>
    </message>
    <message id="voiceSpokenFocused">
        <source>focused</source>
        <translation>focused</translation>
    </message>
    <message id="voicePushToTalk">
        <source>Push to talk</source>
        <translation>Push to talk</translation>
    </message>
    <message id="voiceRoomBack">
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message id="blockBlock">
        <source>Block</source>
        <translation>Block</translation>
    </message>
    <message id="blockUnblock">
        <source>Unblock</source>
        <translation>Unblock</translation>
    </message>
    <message id="blockConfirmTitle">
        <source>Block %1?</source>
        <translation>Block %1?</translation>
    </message>
    <message id="blockConfirmBody">
        <source>They won't be able to message you, call you or send you a friend request, and they won't be told. If you're friends, that ends too. You'll both stay in the groups and servers you share.</source>
        <translation>They won't be able to message you, call you or send you a friend request, and they won't be told. If you're friends, that ends too. You'll both stay in the groups and servers you share.</translation>
    </message>
    <message id="blockedUsersTitle">
        <source>Blocked users</source>
        <translation>Blocked users</translation>
    </message>
    <message id="blockedUsersExplain">
        <source>People you block can't message you, call you or send you a friend request. They aren't told.</source>
        <translation>People you block can't message you, call you or send you a friend request. They aren't told.</translation>
    </message>
    <message id="blockedUsersEmpty">
        <source>You haven't blocked anyone.</source>
        <translation>You haven't blocked anyone.</translation>
    </message>
    <message id="blockedBannerNamed">
        <source>You blocked @%1.</source>
        <translation>You blocked @%1.</translation>
    </message>
    <message id="reportTitle">
        <source>Report %1</source>
        <translation>Report %1</translation>
    </message>
    <message id="reportMessageTitle">
        <source>Report message</source>
        <translation>Report message</translation>
    </message>
    <message id="reportWhy">
        <source>Why are you reporting this?</source>
        <translation>Why are you reporting this?</translation>
    </message>
    <message id="reportWordsLabel">
        <source>Anything else Ravok should know (optional)</source>
        <translation>Anything else Ravok should know (optional)</translation>
    </message>
    <message id="reportEvidenceSwitch">
        <source>Send %1 to Ravok</source>
        <translation>Send %1 to Ravok</translation>
    </message>
    <message id="reportEvidenceOne">
        <source>this message</source>
        <translation>this message</translation>
    </message>
    <message id="reportEvidenceMany">
        <source>these %1 messages</source>
        <translation>these %1 messages</translation>
    </message>
    <message id="reportEvidenceNote">
        <source>Your device sends their words, who sent them and when, and attachments by file name only. They're seen only by the person who runs Ravok, and deleted 90 days after the report is closed.</source>
        <translation>Your device sends their words, who sent them and when, and attachments by file name only. They're seen only by the person who runs Ravok, and deleted 90 days after the report is closed.</translation>
    </message>
    <message id="reportAlsoBlock">
        <source>Also block %1</source>
        <translation>Also block %1</translation>
    </message>
    <message id="reportSend">
        <source>Send report</source>
        <translation>Send report</translation>
    </message>
    <message id="reportThanks">
        <source>Thanks, Ravok will look at this within 24 hours.</source>
        <translation>Thanks, Ravok will look at this within 24 hours.</translation>
    </message>
    <message id="reportEvidenceFile">
        <source>File: %1</source>
        <translation>File: %1</translation>
    </message>
    <message id="reportReasonSpam">
        <source>Spam</source>
        <translation>Spam</translation>
    </message>
    <message id="reportReasonHarassment">
        <source>Harassment or bullying</source>
        <translation>Harassment or bullying</translation>
    </message>
    <message id="reportReasonHate">
        <source>Hate</source>
        <translation>Hate</translation>
    </message>
    <message id="reportReasonSexual">
        <source>Sexual content</source>
        <translation>Sexual content</translation>
    </message>
    <message id="reportReasonViolence">
        <source>Violence or threats</source>
        <translation>Violence or threats</translation>
    </message>
    <message id="reportReasonChildSafety">
        <source>Child safety</source>
        <translation>Child safety</translation>
    </message>
    <message id="reportReasonSelfHarm">
        <source>Self-harm</source>
        <translation>Self-harm</translation>
    </message>
    <message id="reportReasonImpersonation">
        <source>Impersonation</source>
        <translation>Impersonation</translation>
    </message>
    <message id="reportReasonOther">
        <source>Something else</source>
        <translation>Something else</translation>
    </message>
    <message id="userProfileUnverified">
        <source>Display names are not verified</source>
        <translation>Display names are not verified</translation>
    </message>
    <message id="userProfileEdit">
        <source>Edit profile</source>
        <translation>Edit profile</translation>
    </message>
    <message id="userProfileMessage">
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message id="userProfileMore">
        <source>More</source>
        <translation>More</translation>
    </message>
    <message id="userProfileReport">
        <source>Report</source>
        <translation>Report</translation>
    </message>
    <message id="userProfileRateLimited">
        <source>Too many profile lookups, try again in a minute</source>
        <translation>Too many profile lookups, try again in a minute</translation>
    </message>
    <message id="userProfileLoadFailed">
        <source>Couldn't load this profile</source>
        <translation>Couldn't load this profile</translation>
    </message>
    <message id="userProfileRetry">
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message id="userProfileDeleted">
        <source>This account was deleted.</source>
        <translation>This account was deleted.</translation>
    </message>
    <message id="userProfileAboutMe">
        <source>About me</source>
        <translation>About me</translation>
    </message>
    <message id="userProfileMemberSince">
        <source>Member since %1</source>
        <translation>Member since %1</translation>
    </message>
    <message id="userProfileMemberSinceCaption">
        <source>Member since</source>
        <translation>Member since</translation>
    </message>
    <message id="userProfileCommands">
        <source>Commands</source>
        <translation>Commands</translation>
    </message>
    <message id="mutualsServers">
        <source>Mutual servers %1</source>
        <translation>Mutual servers %1</translation>
    </message>
    <message id="mutualsFriends">
        <source>Mutual friends %1</source>
        <translation>Mutual friends %1</translation>
    </message>
    <message id="mutualsNoServers">
        <source>No servers in common</source>
        <translation>No servers in common</translation>
    </message>
    <message id="mutualsNoFriends">
        <source>No friends in common</source>
        <translation>No friends in common</translation>
    </message>
    <message id="mutualsMore">
        <source>and %1 more</source>
        <translation>and %1 more</translation>
    </message>
    <message id="voiceModDisconnected">
        <source>Disconnected by a moderator</source>
        <translation>Disconnected by a moderator</translation>
    </message>
    <message id="voiceModDisconnectedBy">
        <source>Disconnected by %1</source>
        <translation>Disconnected by %1</translation>
    </message>
    <message id="voiceModMoved">
        <source>Moved to another channel by a moderator</source>
        <translation>Moved to another channel by a moderator</translation>
    </message>
    <message id="voiceModMovedBy">
        <source>Moved to another channel by %1</source>
        <translation>Moved to another channel by %1</translation>
    </message>
    <message id="voiceModMovedTo">
        <source>Moved to #%1 by a moderator</source>
        <translation>Moved to #%1 by a moderator</translation>
    </message>
    <message id="voiceModMovedToBy">
        <source>Moved to #%1 by %2</source>
        <translation>Moved to #%1 by %2</translation>
    </message>
    <message id="shareBoxTitle">
        <source>Share your screen</source>
        <translation>Share your screen</translation>
    </message>
    <message id="shareBoxTitleSharing">
        <source>Sharing your screen</source>
        <translation>Sharing your screen</translation>
    </message>
    <message id="shareBoxScreens">
        <source>Screens</source>
        <translation>Screens</translation>
    </message>
    <message id="shareBoxWindows">
        <source>Windows</source>
        <translation>Windows</translation>
    </message>
    <message id="shareBoxSelected">
        <source>Selected</source>
        <translation>Selected</translation>
    </message>
    <message id="shareBoxQuality">
        <source>Quality</source>
        <translation>Quality</translation>
    </message>
    <message id="shareBoxQualityCaption">
        <source>%1p · %2 fps</source>
        <translation>%1p · %2 fps</translation>
    </message>
    <message id="shareBoxClear">
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message id="shareBoxSmooth">
        <source>Smooth</source>
        <translation>Smooth</translation>
    </message>
    <message id="shareBoxClearAndSmooth">
        <source>Clear and smooth</source>
        <translation>Clear and smooth</translation>
    </message>
    <message id="shareBoxSound">
        <source>Share sound</source>
        <translation>Share sound</translation>
    </message>
    <message id="shareBoxSwitchFailed">
        <source>Couldn't switch screen. Try again.</source>
        <translation>Couldn't switch screen. Try again.</translation>
    </message>
    <message id="shareBoxQualityFailed">
        <source>Couldn't change quality. Try again.</source>
        <translation>Couldn't change quality. Try again.</translation>
    </message>
    <message id="shareBoxStartFailed">
        <source>Couldn't start sharing. Try again.</source>
        <translation>Couldn't start sharing. Try again.</translation>
    </message>
    <message id="shareBoxCancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="shareBoxGoLive">
        <source>Go Live</source>
        <translation>Go Live</translation>
    </message>
    <message id="shareBoxStarting">
        <source>Starting…</source>
        <translation>Starting…</translation>
    </message>
    <message id="shareBoxStop">
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message id="shareBoxChange">
        <source>Change screen</source>
        <translation>Change screen</translation>
    </message>
    <message id="shareBoxSwitching">
        <source>Switching…</source>
        <translation>Switching…</translation>
    </message>
    <message id="stageYouAreSharing">
        <source>You are sharing</source>
        <translation>You are sharing</translation>
    </message>
    <message id="stageSharingTheirScreen">
        <source>%1 is sharing their screen</source>
        <translation>%1 is sharing their screen</translation>
    </message>
    <message id="stageStopWatching">
        <source>Stop watching</source>
        <translation>Stop watching</translation>
    </message>
    <message id="stageRelease">
        <source>Release</source>
        <translation>Release</translation>
    </message>
    <message id="stageFullScreen">
        <source>Full screen</source>
        <translation>Full screen</translation>
    </message>
    <message id="stageStop">
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message id="stageSpokenOwn">
        <source>You are sharing your screen. Stop sharing.</source>
        <translation>You are sharing your screen. Stop sharing.</translation>
    </message>
    <message id="stageSpokenShare">
        <source>%1. Shared screen, view full screen.</source>
        <translation>%1. Shared screen, view full screen.</translation>
    </message>
    <message id="stageSpokenCamera">
        <source>%1 focused. Release.</source>
        <translation>%1 focused. Release.</translation>
    </message>
    <message id="stageBackToGrid">
        <source>Back to grid</source>
        <translation>Back to grid</translation>
    </message>
    <message id="fullScreenSpoken">
        <source>%1. Shared screen, exit full screen.</source>
        <translation>%1. Shared screen, exit full screen.</translation>
    </message>
    <message id="fullScreenMute">
        <source>Mute</source>
        <translation>Mute</translation>
    </message>
    <message id="fullScreenUnmute">
        <source>Unmute</source>
        <translation>Unmute</translation>
    </message>
    <message id="fullScreenLeave">
        <source>Leave</source>
        <translation>Leave</translation>
    </message>
    <message id="fullScreenExit">
        <source>Exit full screen</source>
        <translation>Exit full screen</translation>
    </message>
    <message id="shareSoundMute">
        <source>Mute share sound</source>
        <translation>Mute share sound</translation>
    </message>
    <message id="shareSoundUnmute">
        <source>Unmute share sound</source>
        <translation>Unmute share sound</translation>
    </message>
    <message id="shareSoundPercent">
        <source>%1%</source>
        <translation>%1%</translation>
    </message>
    <message id="voiceBarCameraOn">
        <source>Camera on</source>
        <translation>Camera on</translation>
    </message>
    <message id="voiceBarCameraOnAnd">
        <source>Camera on · %1</source>
        <translation>Camera on · %1</translation>
    </message>
    <message id="voiceBarConnected">
        <source>Voice connected</source>
        <translation>Voice connected</translation>
    </message>
    <message id="voiceBarRejoinHint">
        <source>Rejoins the voice channel</source>
        <translation>Rejoins the voice channel</translation>
    </message>
    <message id="voiceBarOpenHint">
        <source>Opens the voice channel</source>
        <translation>Opens the voice channel</translation>
    </message>
    <message id="voiceBarCameraOff">
        <source>Turn off camera</source>
        <translation>Turn off camera</translation>
    </message>
    <message id="voiceMarkSpokenDeleted">
        <source>Voice channel %1 — this channel was deleted</source>
        <translation>Voice channel %1 — this channel was deleted</translation>
    </message>
    <message id="voiceMarkSpokenLostClick">
        <source>Voice channel %1 — connection lost, click to rejoin</source>
        <translation>Voice channel %1 — connection lost, click to rejoin</translation>
    </message>
    <message id="voiceMarkSpokenLostTap">
        <source>Voice channel %1 — connection lost, tap to rejoin</source>
        <translation>Voice channel %1 — connection lost, tap to rejoin</translation>
    </message>
    <message id="voiceMarkSpokenSharing">
        <source>In voice channel %1, sharing your screen — go to channel</source>
        <translation>In voice channel %1, sharing your screen — go to channel</translation>
    </message>
    <message id="voiceMarkSpokenLive">
        <source>In voice channel %1, someone is sharing — go to channel</source>
        <translation>In voice channel %1, someone is sharing — go to channel</translation>
    </message>
    <message id="voiceMarkSpoken">
        <source>In voice channel %1 — go to channel</source>
        <translation>In voice channel %1 — go to channel</translation>
    </message>
    <message id="voiceMarkLive">
        <source>LIVE</source>
        <translation>LIVE</translation>
    </message>
    <message id="sharerDotSharing">
        <source>sharing</source>
        <translation>sharing</translation>
    </message>
    <message id="shareAnnouncementStarted">
        <source>%1 started sharing their screen</source>
        <translation>%1 started sharing their screen</translation>
    </message>
    <message id="shareAnnouncementWatch">
        <source>Watch</source>
        <translation>Watch</translation>
    </message>
    <message id="shareAnnouncementDismiss">
        <source>Dismiss</source>
        <translation>Dismiss</translation>
    </message>
    <message id="voiceRosterSharing">
        <source>sharing screen</source>
        <translation>sharing screen</translation>
    </message>
    <message id="voiceRosterCamera">
        <source>camera on</source>
        <translation>camera on</translation>
    </message>
    <message id="voiceRosterDeafened">
        <source>deafened</source>
        <translation>deafened</translation>
    </message>
    <message id="voiceRosterMuted">
        <source>muted</source>
        <translation>muted</translation>
    </message>
    <message id="voiceRosterModeratorMuted">
        <source>muted by a moderator</source>
        <translation>muted by a moderator</translation>
    </message>
    <message id="voiceRosterMutedForYou">
        <source>muted for you</source>
        <translation>muted for you</translation>
    </message>
    <message id="voiceRosterMore">
        <source>+%1 more</source>
        <translation>+%1 more</translation>
    </message>
    <message id="joinSheetJoin">
        <source>Join</source>
        <translation>Join</translation>
    </message>
    <message id="overridesTitle">
        <source>Permissions</source>
        <translation>Permissions</translation>
    </message>
    <message id="overridesAdd">
        <source>Add an exception</source>
        <translation>Add an exception</translation>
    </message>
    <message id="overridesLoadFailed">
        <source>Couldn't load this.</source>
        <translation>Couldn't load this.</translation>
    </message>
    <message id="overridesRetry">
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message id="overridesSection">
        <source>Exceptions</source>
        <translation>Exceptions</translation>
    </message>
    <message id="overridesEmptyTitle">
        <source>No exceptions here</source>
        <translation>No exceptions here</translation>
    </message>
    <message id="overridesEmptyBody">
        <source>Everyone can do here whatever their roles let them do. Add an exception to change that for one role or one member.</source>
        <translation>Everyone can do here whatever their roles let them do. Add an exception to change that for one role or one member.</translation>
    </message>
    <message id="overridesEdit">
        <source>Edit exception</source>
        <translation>Edit exception</translation>
    </message>
    <message id="overridesView">
        <source>View exception</source>
        <translation>View exception</translation>
    </message>
    <message id="overridesRemove">
        <source>Remove exception</source>
        <translation>Remove exception</translation>
    </message>
    <message id="overridesAllowedDenied">
        <source>%1 allowed · %2 denied</source>
        <translation>%1 allowed · %2 denied</translation>
    </message>
    <message id="overridesAllowed">
        <source>%1 allowed</source>
        <translation>%1 allowed</translation>
    </message>
    <message id="overridesDenied">
        <source>%1 denied</source>
        <translation>%1 denied</translation>
    </message>
    <message id="overridesNothingSet">
        <source>Nothing set</source>
        <translation>Nothing set</translation>
    </message>
    <message id="overridesFormSubtitle">
        <source>Channel exception</source>
        <translation>Channel exception</translation>
    </message>
    <message id="overridesFormSave">
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message id="overridesFormNotice">
        <source>Inherit leaves the role's own setting in place. Allow and deny apply here and nowhere else.</source>
        <translation>Inherit leaves the role's own setting in place. Allow and deny apply here and nowhere else.</translation>
    </message>
    <message id="inviteDialogTitle">
        <source>Invite to %1</source>
        <translation>Invite to %1</translation>
    </message>
    <message id="inviteClose">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="invitePageTitle">
        <source>Invite to this server</source>
        <translation>Invite to this server</translation>
    </message>
    <message id="inviteRegenerate">
        <source>Regenerate</source>
        <translation>Regenerate</translation>
    </message>
    <message id="inviteRegenerateMore">
        <source>Regenerate…</source>
        <translation>Regenerate…</translation>
    </message>
    <message id="inviteIntroDialog">
        <source>Anyone with this code can join.</source>
        <translation>Anyone with this code can join.</translation>
    </message>
    <message id="inviteIntroPage">
        <source>Anyone with this code can join %1.</source>
        <translation>Anyone with this code can join %1.</translation>
    </message>
    <message id="inviteCopyLink">
        <source>Copy link</source>
        <translation>Copy link</translation>
    </message>
    <message id="inviteShare">
        <source>Share</source>
        <translation>Share</translation>
    </message>
    <message id="inviteLinkCopied">
        <source>Invite link copied</source>
        <translation>Invite link copied</translation>
    </message>
    <message id="inviteReplaceTitle">
        <source>Replace the invite code?</source>
        <translation>Replace the invite code?</translation>
    </message>
    <message id="inviteReplaceMessage">
        <source>The current code will stop working immediately. Anyone who still has it will not be able to join, and everyone you want in will need the new code.</source>
        <translation>The current code will stop working immediately. Anyone who still has it will not be able to join, and everyone you want in will need the new code.</translation>
    </message>
    <message id="inviteReplaceConfirm">
        <source>Replace code</source>
        <translation>Replace code</translation>
    </message>
    <message id="inviteSendToFriends">
        <source>Send to friends</source>
        <translation>Send to friends</translation>
    </message>
    <message id="inviteNoFriends">
        <source>Friends who aren't in this server yet show up here.</source>
        <translation>Friends who aren't in this server yet show up here.</translation>
    </message>
    <message id="inviteSearchFriends">
        <source>Search friends</source>
        <translation>Search friends</translation>
    </message>
    <message id="inviteNoMatch">
        <source>No friend matches.</source>
        <translation>No friend matches.</translation>
    </message>
    <message id="inviteSend">
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message id="inviteSent">
        <source>Sent</source>
        <translation>Sent</translation>
    </message>
    <message id="serverPageMembers">
        <source>Members</source>
        <translation>Members</translation>
    </message>
    <message id="serverPageGone">
        <source>This server is gone, or you're no longer in it.</source>
        <translation>This server is gone, or you're no longer in it.</translation>
    </message>
    <message id="secretChannelNewTitle">
        <source>New secret channel</source>
        <translation>New secret channel</translation>
    </message>
    <message id="secretChannelIntro">
        <source>A group chat inside the server: you pick who's in, up to 50. End-to-end encrypted — anyone added later sees only new messages.</source>
        <translation>A group chat inside the server: you pick who's in, up to 50. End-to-end encrypted — anyone added later sees only new messages.</translation>
    </message>
    <message id="secretChannelRuleOwnerSelf">
        <source>Pick who's in. You, the owner, are always a reader.</source>
        <translation>Pick who's in. You, the owner, are always a reader.</translation>
    </message>
    <message id="secretChannelRuleWithOwner">
        <source>Pick who's in. You and %1, the owner, are always readers.</source>
        <translation>Pick who's in. You and %1, the owner, are always readers.</translation>
    </message>
    <message id="secretChannelYou">
        <source>You</source>
        <translation>You</translation>
    </message>
    <message id="secretChannelSearchMembers">
        <source>Search members</source>
        <translation>Search members</translation>
    </message>
    <message id="secretChannelChosenCount">
        <source>%1 of %2 chosen</source>
        <translation>%1 of %2 chosen</translation>
    </message>
    <message id="secretChannelName">
        <source>Channel name</source>
        <translation>Channel name</translation>
    </message>
    <message id="secretChannelNameRequired">
        <source>Channel name required</source>
        <translation>Channel name required</translation>
    </message>
    <message id="secretChannelNext">
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message id="secretChannelCreate">
        <source>Create</source>
        <translation>Create</translation>
    </message>
    <message id="secretChannelBack">
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message id="secretChannelCancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="secretChannelStepReaders">
        <source>1 Readers</source>
        <translation>1 Readers</translation>
    </message>
    <message id="secretChannelStepName">
        <source>2 Name</source>
        <translation>2 Name</translation>
    </message>
    <message id="secretChannelSummaryYou">
        <source>Secret · you</source>
        <translation>Secret · you</translation>
    </message>
    <message id="secretChannelSummaryYouAnd">
        <source>Secret · you and %1</source>
        <translation>Secret · you and %1</translation>
    </message>
    <message id="secretChannelSummaryYouOwnerAnd">
        <source>Secret · you, %1 and %2</source>
        <translation>Secret · you, %1 and %2</translation>
    </message>
    <message id="secretChannelReaders" numerus="yes">
        <source>%n readers</source>
        <translation><numerusform>%n reader</numerusform><numerusform>%n readers</numerusform></translation>
    </message>
    <message id="botAddBanned">
        <source>%1 is banned from %2.</source>
        <translation>%1 is banned from %2.</translation>
    </message>
    <message id="botAddBotsFull">
        <source>This server already has %1 bots. Remove one to add another.</source>
        <translation>This server already has %1 bots. Remove one to add another.</translation>
    </message>
    <message id="botAddRolesFull">
        <source>This server already has 50 roles. Delete one to add another.</source>
        <translation>This server already has 50 roles. Delete one to add another.</translation>
    </message>
    <message id="botAddSomethingWrong">
        <source>Something went wrong. Try again.</source>
        <translation>Something went wrong. Try again.</translation>
    </message>
    <message id="botAddNotFound">
        <source>No bot goes by @%1.</source>
        <translation>No bot goes by @%1.</translation>
    </message>
    <message id="botAddNotAddable">
        <source>%1 can't be added right now.</source>
        <translation>%1 can't be added right now.</translation>
    </message>
    <message id="botAddOnlyMaker">
        <source>This bot can't be added by you.</source>
        <translation>This bot can't be added by you.</translation>
    </message>
    <message id="botAddAlreadyAdded">
        <source>Already added</source>
        <translation>Already added</translation>
    </message>
    <message id="botAddNeedsManageServer">
        <source>To add a bot, you need Manage Server in a server.</source>
        <translation>To add a bot, you need Manage Server in a server.</translation>
    </message>
    <message id="botAddTitle">
        <source>%1 wants to join a server</source>
        <translation>%1 wants to join a server</translation>
    </message>
    <message id="botAddServerLabel">
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message id="botAddServersNote">
        <source>Only servers where you hold Manage Server are listed.</source>
        <translation>Only servers where you hold Manage Server are listed.</translation>
    </message>
    <message id="botAddAsksHeading">
        <source>It asks to:</source>
        <translation>It asks to:</translation>
    </message>
    <message id="botAddAskedCount" numerus="yes">
        <source>%n permissions</source>
        <translation><numerusform>1 permission</numerusform><numerusform>%n permissions</numerusform></translation>
    </message>
    <message id="botAddSummary">
        <source>%1 will get %2 of the %3 it asks for.</source>
        <translation>%1 will get %2 of the %3 it asks for.</translation>
    </message>
    <message id="botAddReadAllNext">
        <source>Next: it also asks to read every message. You'll decide that on its own page.</source>
        <translation>Next: it also asks to read every message. You'll decide that on its own page.</translation>
    </message>
    <message id="botAddUnban">
        <source>Unban</source>
        <translation>Unban</translation>
    </message>
    <message id="botAddAskUnban">
        <source>Ask someone who can unban members.</source>
        <translation>Ask someone who can unban members.</translation>
    </message>
    <message id="botAddLacks">
        <source>You don't hold %1</source>
        <translation>You don't hold %1</translation>
    </message>
    <message id="botAddCancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="botAddContinue">
        <source>Continue</source>
        <translation>Continue</translation>
    </message>
    <message id="botAddAddBot">
        <source>Add %1</source>
        <translation>Add %1</translation>
    </message>
    <message id="botAddClose">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="botAddChooseFirst">
        <source>Choose one first</source>
        <translation>Choose one first</translation>
    </message>
    <message id="botAddBack">
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message id="botAddTryAgain">
        <source>Try again</source>
        <translation>Try again</translation>
    </message>
    <message id="botAddPageTitle">
        <source>Add a bot</source>
        <translation>Add a bot</translation>
    </message>
    <message id="botAddFieldHint">
        <source>Type a bot's @name</source>
        <translation>Type a bot's @name</translation>
    </message>
    <message id="botReadAllTitle">
        <source>Read every message?</source>
        <translation>Read every message?</translation>
    </message>
    <message id="botReadAllBody">
        <source>%1 wants to read every message in the channels it can see. Its maker's computer will see them. Without this, it sees only messages meant for it: its commands and mentions of it.</source>
        <translation>%1 wants to read every message in the channels it can see. Its maker's computer will see them. Without this, it sees only messages meant for it: its commands and mentions of it.</translation>
    </message>
    <message id="botReadAllMakerSays">
        <source>Its maker says</source>
        <translation>Its maker says</translation>
    </message>
    <message id="botReadAllNote">
        <source>It reads only messages sent from now on. Members will see that it reads everything.</source>
        <translation>It reads only messages sent from now on. Members will see that it reads everything.</translation>
    </message>
    <message id="botReadAllDeny">
        <source>Don't allow</source>
        <translation>Don't allow</translation>
    </message>
    <message id="botReadAllAllow">
        <source>Allow</source>
        <translation>Allow</translation>
    </message>
    <message id="yourBotsCount">
        <source>%1 of %2</source>
        <translation>%1 of %2</translation>
    </message>
    <message id="yourBotsNew">
        <source>New bot</source>
        <translation>New bot</translation>
    </message>
    <message id="yourBotsOnlyYou">
        <source>Only you see your bots here. Nobody is told you made them.</source>
        <translation>Only you see your bots here. Nobody is told you made them.</translation>
    </message>
    <message id="yourBotsWriting">
        <source>Writing your bot's program: </source>
        <translation>Writing your bot's program: </translation>
    </message>
    <message id="yourBotsTryAgain">
        <source>Try again</source>
        <translation>Try again</translation>
    </message>
    <message id="yourBotsInServers" numerus="yes">
        <source>in %n servers</source>
        <translation><numerusform>in 1 server</numerusform><numerusform>in %n servers</numerusform></translation>
    </message>
    <message id="newBotDisplayName">
        <source>Display name</source>
        <translation>Display name</translation>
    </message>
    <message id="newBotUsername">
        <source>@name</source>
        <translation>@name</translation>
    </message>
    <message id="newBotUsernameNote">
        <source>Permanent: it can't be changed later. 3–20 of a–z, 0–9 and _. Names like ravok…, admin or support are taken.</source>
        <translation>Permanent: it can't be changed later. 3–20 of a–z, 0–9 and _. Names like ravok…, admin or support are taken.</translation>
    </message>
    <message id="newBotCancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="newBotCreate">
        <source>Create</source>
        <translation>Create</translation>
    </message>
    <message id="botPageProfile">
        <source>Profile</source>
        <translation>Profile</translation>
    </message>
    <message id="botPageAdding">
        <source>Adding it to a server</source>
        <translation>Adding it to a server</translation>
    </message>
    <message id="botPageAsks">
        <source>What it asks for</source>
        <translation>What it asks for</translation>
    </message>
    <message id="botPageCommands">
        <source>Commands</source>
        <translation>Commands</translation>
    </message>
    <message id="botPageSecretKey">
        <source>Secret key</source>
        <translation>Secret key</translation>
    </message>
    <message id="botPageDelete">
        <source>Delete %1</source>
        <translation>Delete %1</translation>
    </message>
    <message id="botPageBack">
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message id="botStatusSwitchedOffByRavok">
        <source>Switched off by Ravok</source>
        <translation>Switched off by Ravok</translation>
    </message>
    <message id="botStatusSwitchedOff">
        <source>Switched off</source>
        <translation>Switched off</translation>
    </message>
    <message id="botStatusConnected">
        <source>Connected</source>
        <translation>Connected</translation>
    </message>
    <message id="botStatusNotConnected">
        <source>Not connected</source>
        <translation>Not connected</translation>
    </message>
    <message id="botPagePicture">
        <source>Picture</source>
        <translation>Picture</translation>
    </message>
    <message id="botPageChange">
        <source>Change</source>
        <translation>Change</translation>
    </message>
    <message id="botPageDisplayNameNote">
        <source>1–32 characters. You can change it any time.</source>
        <translation>1–32 characters. You can change it any time.</translation>
    </message>
    <message id="botPageUsernameNote">
        <source>Permanent. Nobody can take it, even after the bot is deleted.</source>
        <translation>Permanent. Nobody can take it, even after the bot is deleted.</translation>
    </message>
    <message id="botPageAbout">
        <source>About</source>
        <translation>About</translation>
    </message>
    <message id="botPageAboutNote">
        <source>Shown on its card and its page.</source>
        <translation>Shown on its card and its page.</translation>
    </message>
    <message id="botPageSave">
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message id="botPageDeleteTitle">
        <source>Delete %1?</source>
        <translation>Delete %1?</translation>
    </message>
    <message id="botPageDeleteMessage">
        <source>%1 leaves every server and voice room, and its commands leave every / menu. Its messages stay, and its @name stays taken. This can't be undone.</source>
        <translation>%1 leaves every server and voice room, and its commands leave every / menu. Its messages stay, and its @name stays taken. This can't be undone.</translation>
    </message>
    <message id="botPageDeleteConfirm">
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message id="botPageAddLink">
        <source>Add link</source>
        <translation>Add link</translation>
    </message>
    <message id="botPageCopy">
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message id="botPageShareHint">
        <source>Share it where people find your bot. On a Mac or Windows they type @%1 in Members → Bots.</source>
        <translation>Share it where people find your bot. On a Mac or Windows they type @%1 in Members → Bots.</translation>
    </message>
    <message id="botPageWhoCanAdd">
        <source>Who can add it</source>
        <translation>Who can add it</translation>
    </message>
    <message id="botPageWhoAnyone">
        <source>Anyone</source>
        <translation>Anyone</translation>
    </message>
    <message id="botPageWhoAnyoneLine">
        <source>Anyone who holds Manage Server in a server</source>
        <translation>Anyone who holds Manage Server in a server</translation>
    </message>
    <message id="botPageWhoOnlyMe">
        <source>Only me</source>
        <translation>Only me</translation>
    </message>
    <message id="botPageWhoOnlyMeLine">
        <source>Only you, in servers where you hold Manage Server</source>
        <translation>Only you, in servers where you hold Manage Server</translation>
    </message>
    <message id="botPageAsksIntro">
        <source>What the add screen asks for. Servers that already have %1 keep what they gave it.</source>
        <translation>What the add screen asks for. Servers that already have %1 keep what they gave it.</translation>
    </message>
    <message id="botPageAskReadAll">
        <source>Ask to read all messages</source>
        <translation>Ask to read all messages</translation>
    </message>
    <message id="botPageAskReadAllLine">
        <source>Each server decides on a page of its own. Without it, %1 gets only its commands and mentions of it.</source>
        <translation>Each server decides on a page of its own. Without it, %1 gets only its commands and mentions of it.</translation>
    </message>
    <message id="botPageReasonLabel">
        <source>Why it needs to, in one line</source>
        <translation>Why it needs to, in one line</translation>
    </message>
    <message id="botPageReasonHint">
        <source>Shown on the Read-all page</source>
        <translation>Shown on the Read-all page</translation>
    </message>
    <message id="botPageCommandsCount">
        <source>Your program sends this list when it starts. %1 of %2.</source>
        <translation>Your program sends this list when it starts. %1 of %2.</translation>
    </message>
    <message id="botPageKeyMade">
        <source>Made %1. It was shown once; Ravok keeps only this fingerprint.</source>
        <translation>Made %1. It was shown once; Ravok keeps only this fingerprint.</translation>
    </message>
    <message id="botPageNewKey">
        <source>Make a new secret key</source>
        <translation>Make a new secret key</translation>
    </message>
    <message id="botPageNewKeyNote">
        <source>The old key stops at once, and a program running with it is disconnected. People in voice with the bot notice nothing.</source>
        <translation>The old key stops at once, and a program running with it is disconnected. People in voice with the bot notice nothing.</translation>
    </message>
    <message id="secretKeyTitle">
        <source>Copy %1's secret key now</source>
        <translation>Copy %1's secret key now</translation>
    </message>
    <message id="secretKeyBody">
        <source>This is the only time it's shown. Put it where %1's program can read it. If you lose it, make a new one.</source>
        <translation>This is the only time it's shown. Put it where %1's program can read it. If you lose it, make a new one.</translation>
    </message>
    <message id="secretKeySaved">
        <source>I've saved it</source>
        <translation>I've saved it</translation>
    </message>
    <message id="botsCount">
        <source>%1 of %2 bots</source>
        <translation>%1 of %2 bots</translation>
    </message>
    <message id="botsCommandCount" numerus="yes">
        <source>%n commands</source>
        <translation><numerusform>1 command</numerusform><numerusform>%n commands</numerusform></translation>
    </message>
    <message id="botsAddedBy">
        <source>added by %1</source>
        <translation>added by %1</translation>
    </message>
    <message id="botsReadAll">
        <source>Read all</source>
        <translation>Read all</translation>
    </message>
    <message id="botsDoesNotAsk">
        <source>Doesn't ask to read all</source>
        <translation>Doesn't ask to read all</translation>
    </message>
    <message id="botsInServer">
        <source>In %1</source>
        <translation>In %1</translation>
    </message>
    <message id="botsReadAllTitle">
        <source>Read all messages</source>
        <translation>Read all messages</translation>
    </message>
    <message id="botsReadsAllSince">
        <source>%1 reads every message in the channels it can see, since %2. Nothing from before reaches it, and every member can see that it reads.</source>
        <translation>%1 reads every message in the channels it can see, since %2. Nothing from before reaches it, and every member can see that it reads.</translation>
    </message>
    <message id="botsReadsAllSinceBy">
        <source>%1 reads every message in the channels it can see, since %2, when %3 turned this on. Nothing from before reaches it, and every member can see that it reads.</source>
        <translation>%1 reads every message in the channels it can see, since %2, when %3 turned this on. Nothing from before reaches it, and every member can see that it reads.</translation>
    </message>
    <message id="botsAsksReadAll">
        <source>%1 asks to read every message. Turning this on shows the Read-all page first.</source>
        <translation>%1 asks to read every message. Turning this on shows the Read-all page first.</translation>
    </message>
    <message id="botsDoesNotAskReadAll">
        <source>%1 doesn't ask to read every message, so this stays off.</source>
        <translation>%1 doesn't ask to read every message, so this stays off.</translation>
    </message>
    <message id="botsTurnOffNote">
        <source>Turning it off takes effect from the next message and posts nothing.</source>
        <translation>Turning it off takes effect from the next message and posts nothing.</translation>
    </message>
    <message id="botsOwnRole">
        <source>Its own role</source>
        <translation>Its own role</translation>
    </message>
    <message id="botsRoleAtBottom">
        <source>at the bottom, just above Everyone</source>
        <translation>at the bottom, just above Everyone</translation>
    </message>
    <message id="botsRolePermissions" numerus="yes">
        <source>%n permissions</source>
        <translation><numerusform>1 permission</numerusform><numerusform>%n permissions</numerusform></translation>
    </message>
    <message id="botsEditInRoles">
        <source>Edit in Roles</source>
        <translation>Edit in Roles</translation>
    </message>
    <message id="botsCommandsFailed">
        <source>Couldn't load this.</source>
        <translation>Couldn't load this.</translation>
    </message>
    <message id="botsRemove">
        <source>Remove from server</source>
        <translation>Remove from server</translation>
    </message>
    <message id="botsClose">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="botsNeeds">
        <source>Needs %1</source>
        <translation>Needs %1</translation>
    </message>
    <message id="shortcutMouseBack">
        <source>Mouse back button</source>
        <translation>Mouse back button</translation>
    </message>
    <message id="shortcutMouseForward">
        <source>Mouse forward button</source>
        <translation>Mouse forward button</translation>
    </message>
    <message id="shortcutLeftModifier">
        <source>Left %1</source>
        <translation>Left %1</translation>
    </message>
    <message id="shortcutRightModifier">
        <source>Right %1</source>
        <translation>Right %1</translation>
    </message>
    <message id="shortcutSpace">
        <source>Space</source>
        <translation>Space</translation>
    </message>
    <message id="shortcutKeyUsage">
        <source>Key %1</source>
        <translation>Key %1</translation>
    </message>
    <message id="shortcutTypesCharacter">
        <source>Press it with Ctrl</source>
        <translation>Press it with Ctrl</translation>
    </message>
    <message id="shortcutTypesCharacterMac">
        <source>Press it with ⌘ or Control</source>
        <translation>Press it with ⌘ or Control</translation>
    </message>
    <message id="shortcutModifierAlone">
        <source>Press it with another key</source>
        <translation>Press it with another key</translation>
    </message>
    <message id="shortcutTakenPushToTalk">
        <source>Already used for Push to talk</source>
        <translation>Already used for Push to talk</translation>
    </message>
    <message id="shortcutTakenMute">
        <source>Already used for Mute</source>
        <translation>Already used for Mute</translation>
    </message>
    <message id="shortcutTakenDeafen">
        <source>Already used for Deafen</source>
        <translation>Already used for Deafen</translation>
    </message>
    <message id="shortcutTakenCommandMenu">
        <source>Already used for the command menu</source>
        <translation>Already used for the command menu</translation>
    </message>
    <message id="shortcutTakenDestinations">
        <source>Already used to go to Chats, Friends, Servers and Settings</source>
        <translation>Already used to go to Chats, Friends, Servers and Settings</translation>
    </message>
    <message id="shortcutChange">
        <source>Change</source>
        <translation>Change</translation>
    </message>
    <message id="shortcutCancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="inputModeTitle">
        <source>Input mode</source>
        <translation>Input mode</translation>
    </message>
    <message id="inputModeOpenMic">
        <source>Open mic</source>
        <translation>Open mic</translation>
    </message>
    <message id="inputModePushToTalk">
        <source>Push to talk</source>
        <translation>Push to talk</translation>
    </message>
    <message id="inputModePushToTalkLine">
        <source>Your microphone sends only while you hold the shortcut.</source>
        <translation>Your microphone sends only while you hold the shortcut.</translation>
    </message>
    <message id="inputModeOpenMicLine">
        <source>Your microphone sends whenever it isn't muted.</source>
        <translation>Your microphone sends whenever it isn't muted.</translation>
    </message>
    <message id="shortcutFieldLabel">
        <source>Shortcut</source>
        <translation>Shortcut</translation>
    </message>
    <message id="pushToTalkPrompt">
        <source>Press a key, a key combination or a mouse side button. Esc cancels.</source>
        <translation>Press a key, a key combination or a mouse side button. Esc cancels.</translation>
    </message>
    <message id="muteShortcutLabel">
        <source>Mute shortcut</source>
        <translation>Mute shortcut</translation>
    </message>
    <message id="deafenShortcutLabel">
        <source>Deafen shortcut</source>
        <translation>Deafen shortcut</translation>
    </message>
    <message id="toggleShortcutPrompt">
        <source>Press a key combination, an F-key or a mouse side button. Esc cancels.</source>
        <translation>Press a key combination, an F-key or a mouse side button. Esc cancels.</translation>
    </message>
    <message id="shortcutResetDefault">
        <source>Reset to default</source>
        <translation>Reset to default</translation>
    </message>
    <message id="shortcutScopeGlobal">
        <source>Also works in other apps</source>
        <translation>Also works in other apps</translation>
    </message>
    <message id="shortcutScopeWindow">
        <source>Only while Ravok is focused</source>
        <translation>Only while Ravok is focused</translation>
    </message>
    <message id="voiceVideoVoice">
        <source>Voice</source>
        <translation>Voice</translation>
    </message>
    <message id="voiceVideoVideo">
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message id="voiceVideoMicrophone">
        <source>Microphone</source>
        <translation>Microphone</translation>
    </message>
    <message id="voiceVideoOutput">
        <source>Output</source>
        <translation>Output</translation>
    </message>
    <message id="voiceVideoSpeaker">
        <source>Speaker</source>
        <translation>Speaker</translation>
    </message>
    <message id="voiceVideoCamera">
        <source>Camera</source>
        <translation>Camera</translation>
    </message>
    <message id="voiceVideoSystemDefault">
        <source>System default</source>
        <translation>System default</translation>
    </message>
    <message id="voiceVideoNoMicrophones">
        <source>No microphones found.</source>
        <translation>No microphones found.</translation>
    </message>
    <message id="voiceVideoNoSpeakers">
        <source>No speakers or headphones found.</source>
        <translation>No speakers or headphones found.</translation>
    </message>
    <message id="voiceVideoNoCameras">
        <source>No cameras found.</source>
        <translation>No cameras found.</translation>
    </message>
    <message id="voiceVideoMicrophoneWouldNotTake">
        <source>That microphone didn't start, so this call stayed on the one it had.</source>
        <translation>That microphone didn't start, so this call stayed on the one it had.</translation>
    </message>
    <message id="voiceVideoTestMicrophone">
        <source>Test microphone</source>
        <translation>Test microphone</translation>
    </message>
    <message id="voiceVideoStopTest">
        <source>Stop test</source>
        <translation>Stop test</translation>
    </message>
    <message id="voiceVideoHearYourself">
        <source>You will hear yourself. Use headphones, or speakers will echo.</source>
        <translation>You will hear yourself. Use headphones, or speakers will echo.</translation>
    </message>
    <message id="voiceVideoInCall">
        <source>You're in a call or voice channel. The level above follows its microphone.</source>
        <translation>You're in a call or voice channel. The level above follows its microphone.</translation>
    </message>
    <message id="voiceVideoTestFailed">
        <source>The test couldn't start with this microphone.</source>
        <translation>The test couldn't start with this microphone.</translation>
    </message>
    <message id="voiceVideoAutoGain">
        <source>Automatic gain control</source>
        <translation>Automatic gain control</translation>
    </message>
    <message id="voiceVideoAutoGainHelp">
        <source>Evens out your voice so others hear you at a steady level, even with a quiet microphone. Turn it off if your voice dips after you shout.</source>
        <translation>Evens out your voice so others hear you at a steady level, even with a quiet microphone. Turn it off if your voice dips after you shout.</translation>
    </message>
    <message id="voiceVideoAutoGainWouldNotTake">
        <source>Your microphone didn't restart with that, so this call stayed as it was. The next one uses it.</source>
        <translation>Your microphone didn't restart with that, so this call stayed as it was. The next one uses it.</translation>
    </message>
    <message id="voiceVideoOutputVolume">
        <source>Output volume</source>
        <translation>Output volume</translation>
    </message>
    <message id="voiceVideoPercent">
        <source>%1%</source>
        <translation>%1%</translation>
    </message>
    <message id="voiceVideoResetVolume">
        <source>Reset to %1</source>
        <translation>Reset to %1</translation>
    </message>
    <message id="voiceVideoVolumeHelp">
        <source>How loud every voice in calls and voice channels plays on this computer. To turn one person up or down, open their card.</source>
        <translation>How loud every voice in calls and voice channels plays on this computer. To turn one person up or down, open their card.</translation>
    </message>
    <message id="voiceVideoTestVideo">
        <source>Test video</source>
        <translation>Test video</translation>
    </message>
    <message id="voiceVideoStop">
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message id="voiceVideoOpenSettings">
        <source>Open settings</source>
        <translation>Open settings</translation>
    </message>
    <message id="voiceVideoCameraOn">
        <source>Your camera is on</source>
        <translation>Your camera is on</translation>
    </message>
    <message id="voiceVideoFootnote">
        <source>Your choices are saved on this computer and used in calls and voice channels alike. Plugged in or unplugged a device? Open this page again to see the change.</source>
        <translation>Your choices are saved on this computer and used in calls and voice channels alike. Plugged in or unplugged a device? Open this page again to see the change.</translation>
    </message>
    <message id="secretEncryptedSuffix">
        <source> · End-to-end encrypted</source>
        <translation> · End-to-end encrypted</translation>
    </message>
    <message id="secretOwnerAlwaysReader">
        <source>%1 owns this server and is always a reader here.</source>
        <translation>%1 owns this server and is always a reader here.</translation>
    </message>
    <message id="secretAddReaders">
        <source>Add readers</source>
        <translation>Add readers</translation>
    </message>
    <message id="secretAddReadersCount">
        <source>%1 of %2 after adding</source>
        <translation>%1 of %2 after adding</translation>
    </message>
    <message id="secretAddReadersConfirm">
        <source>Add %1</source>
        <translation>Add %1</translation>
    </message>
    <message id="secretInfoSecrecyIn">
        <source>Secret from everyone in %1 except its owner, %2.</source>
        <translation>Secret from everyone in %1 except its owner, %2.</translation>
    </message>
    <message id="secretInfoSecrecy">
        <source>Secret from everyone in this server except its owner, %1.</source>
        <translation>Secret from everyone in this server except its owner, %1.</translation>
    </message>
    <message id="secretInfoOutside">
        <source>You're an administrator, so you can see who's inside and add yourself. Nothing here is readable until you're a reader.</source>
        <translation>You're an administrator, so you can see who's inside and add yourself. Nothing here is readable until you're a reader.</translation>
    </message>
    <message id="secretInfoAddMyself">
        <source>Add yourself as a reader</source>
        <translation>Add yourself as a reader</translation>
    </message>
    <message id="secretInfoAddMyselfNote">
        <source>You'll see new messages only. The readers will see you join.</source>
        <translation>You'll see new messages only. The readers will see you join.</translation>
    </message>
    <message id="secretInfoOwnerTag">
        <source>Owner · always here</source>
        <translation>Owner · always here</translation>
    </message>
    <message id="secretInfoYouTag">
        <source>You</source>
        <translation>You</translation>
    </message>
    <message id="secretRemove">
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message id="secretRemoveReaderTitle">
        <source>Remove reader</source>
        <translation>Remove reader</translation>
    </message>
    <message id="secretRemoveReaderMessage">
        <source>Remove %1 from %2? New messages stop reaching them, and the channel is removed from their devices. Messages already delivered stay theirs.</source>
        <translation>Remove %1 from %2? New messages stop reaching them, and the channel is removed from their devices. Messages already delivered stay theirs.</translation>
    </message>
    <message id="secretLeaveChannel">
        <source>Leave channel</source>
        <translation>Leave channel</translation>
    </message>
    <message id="secretLeave">
        <source>Leave</source>
        <translation>Leave</translation>
    </message>
    <message id="secretLeaveMessage">
        <source>Leave %1? The channel and its messages are removed from your devices. You'll only see it again if a reader adds you back — and then only new messages.</source>
        <translation>Leave %1? The channel and its messages are removed from your devices. You'll only see it again if a reader adds you back — and then only new messages.</translation>
    </message>
    <message id="secretDeleteChannel">
        <source>Delete channel</source>
        <translation>Delete channel</translation>
    </message>
    <message id="secretDelete">
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message id="secretDeleteMessage">
        <source>Delete %1? The channel and its messages are removed from every reader's devices. This cannot be undone. Type %1 to confirm.</source>
        <translation>Delete %1? The channel and its messages are removed from every reader's devices. This cannot be undone. Type %1 to confirm.</translation>
    </message>
    <message id="secretInfoLoadFailed">
        <source>Couldn't load this channel.</source>
        <translation>Couldn't load this channel.</translation>
    </message>
    <message id="secretInfoLoadHint">
        <source>Check your connection and try again.</source>
        <translation>Check your connection and try again.</translation>
    </message>
    <message id="secretTryAgain">
        <source>Try again</source>
        <translation>Try again</translation>
    </message>
    <message id="secretPaneTitle">
        <source>Readers</source>
        <translation>Readers</translation>
    </message>
    <message id="secretPaneCount">
        <source>%1 of %2</source>
        <translation>%1 of %2</translation>
    </message>
    <message id="secretPaneOwner">
        <source>Owner</source>
        <translation>Owner</translation>
    </message>
    <message id="secretPaneAlwaysHere">
        <source>Always here</source>
        <translation>Always here</translation>
    </message>
    <message id="secretPaneReadersLabel">
        <source>Readers — %1 of %2</source>
        <translation>Readers — %1 of %2</translation>
    </message>
</context>
</TS>
