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
    <message id="trayOpen">
        <source>Open Ravok</source>
        <translation>Ravok'yu aç</translation>
    </message>
    <message id="trayQuit">
        <source>Quit Ravok</source>
        <translation>Ravok'dan çık</translation>
    </message>
    <message id="trayStillRunningTitle">
        <source>Ravok is still running</source>
        <translation>Ravok çalışmaya devam ediyor</translation>
    </message>
    <message id="trayStillRunningBody">
        <source>It's in the tray, so messages and calls still reach you. Quit Ravok in its menu ends it.</source>
        <translation>Sistem tepsisinde, mesajlar ve aramalar sana ulaşmaya devam eder. Menüsündeki Ravok'dan çık onu kapatır.</translation>
    </message>
    <message id="overlayDismiss">
        <source>Dismiss</source>
        <translation>Kapat</translation>
    </message>
    <message id="overlayCancel">
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message id="confirmTypeToConfirm">
        <source>Type %1 to confirm</source>
        <translation>Onaylamak için %1 yaz</translation>
    </message>
    <message id="formClose">
        <source>Close</source>
        <translation>Kapat</translation>
    </message>
    <message id="noticeDismiss">
        <source>Dismiss</source>
        <translation>Gizle</translation>
    </message>
    <message id="rowActionsNone">
        <source>No actions available</source>
        <translation>Kullanılabilir işlem yok</translation>
    </message>
    <message id="composerSendMessage">
        <source>Send message</source>
        <translation>Mesaj gönder</translation>
    </message>
    <message id="rowHoverMore">
        <source>More</source>
        <translation>Diğer</translation>
    </message>
    <message id="contextPaneClose">
        <source>Close</source>
        <translation>Kapat</translation>
    </message>
    <message id="bulkSelectedCount">
        <source>%1 selected</source>
        <translation>%1 seçildi</translation>
    </message>
    <message id="bulkClear">
        <source>Clear</source>
        <translation>Temizle</translation>
    </message>
</context>
</TS>
