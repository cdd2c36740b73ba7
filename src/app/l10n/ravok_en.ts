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
</context>
</TS>
