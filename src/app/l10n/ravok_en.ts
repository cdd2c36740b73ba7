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
</context>
</TS>
