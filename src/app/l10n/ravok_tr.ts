<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr">
<context>
    <name></name>
    <message id="appName">
        <source>Ravok</source>
        <translation>Ravok</translation>
    </message>
    <message id="commonLoading">
        <source>Loading</source>
        <translation>Yükleniyor</translation>
    </message>
    <message id="userDeletedAccount">
        <source>Deleted account</source>
        <translation>Silinmiş hesap</translation>
    </message>
    <message id="mentionUnknown">
        <source>@unknown</source>
        <translation>@bilinmeyen</translation>
    </message>
    <message id="presenceOnline">
        <source>online</source>
        <translation>çevrimiçi</translation>
    </message>
    <message id="presenceAway">
        <source>away</source>
        <translation>uzakta</translation>
    </message>
    <message id="presenceOffline">
        <source>offline</source>
        <translation>çevrimdışı</translation>
    </message>
    <message id="avatarOpenPicture">
        <source>Open profile picture</source>
        <translation>Profil fotoğrafını aç</translation>
    </message>
    <message id="badgeUnread">
        <source>%1 unread</source>
        <translation>%1 okunmamış</translation>
    </message>
    <message id="botTag">
        <source>BOT</source>
        <translation>BOT</translation>
    </message>
    <message id="botReadsAllMessages">
        <source>Reads all messages</source>
        <translation>Tüm mesajları okur</translation>
    </message>
    <message id="botSwitchedOff">
        <source>Switched off</source>
        <translation>Kapatıldı</translation>
    </message>
</context>
</TS>
