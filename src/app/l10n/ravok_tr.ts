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
    <message id="botBlankKindText">
        <source>text</source>
        <translation>metin</translation>
    </message>
    <message id="botBlankKindWholeNumber">
        <source>whole number</source>
        <translation>tam sayı</translation>
    </message>
    <message id="botBlankKindNumber">
        <source>number</source>
        <translation>sayı</translation>
    </message>
    <message id="botBlankKindYesNo">
        <source>yes/no</source>
        <translation>evet/hayır</translation>
    </message>
    <message id="botBlankKindMember">
        <source>member</source>
        <translation>üye</translation>
    </message>
    <message id="botBlankKindChannel">
        <source>channel</source>
        <translation>kanal</translation>
    </message>
    <message id="botBlankKindRole">
        <source>role</source>
        <translation>rol</translation>
    </message>
    <message id="botBlankKindChoice">
        <source>choice</source>
        <translation>seçenek</translation>
    </message>
    <message id="botBlankOptional">
        <source> · optional</source>
        <translation> · isteğe bağlı</translation>
    </message>
    <message id="botFormMore">
        <source>More · </source>
        <translation>Daha fazla · </translation>
    </message>
    <message id="botFormClose">
        <source>Close</source>
        <translation>Kapat</translation>
    </message>
    <message id="botFormClear">
        <source>Clear</source>
        <translation>Temizle</translation>
    </message>
    <message id="botYes">
        <source>Yes</source>
        <translation>Evet</translation>
    </message>
    <message id="botNo">
        <source>No</source>
        <translation>Hayır</translation>
    </message>
    <message id="botPickerSearch">
        <source>Search</source>
        <translation>Ara</translation>
    </message>
    <message id="botPickerFailed">
        <source>Couldn't load this list. Try again.</source>
        <translation>Bu liste yüklenemedi. Yeniden dene.</translation>
    </message>
    <message id="botPickerEmpty">
        <source>Nothing to pick here.</source>
        <translation>Burada seçilecek bir şey yok.</translation>
    </message>
    <message id="botAskerWaiting">
        <source>Waiting for %1… /%2</source>
        <translation>%1 bekleniyor… /%2</translation>
    </message>
    <message id="botAskerThinking">
        <source>%1 is thinking…</source>
        <translation>%1 düşünüyor…</translation>
    </message>
    <message id="botAskerNoAnswer">
        <source>%1 didn't answer.</source>
        <translation>%1 yanıt vermedi.</translation>
    </message>
    <message id="botAskerOffline">
        <source>%1 is offline. Try again later.</source>
        <translation>%1 çevrimdışı. Daha sonra tekrar dene.</translation>
    </message>
    <message id="botAskerSwitchedOff">
        <source>%1 is switched off.</source>
        <translation>%1 kapatıldı.</translation>
    </message>
    <message id="botOnlyYou">
        <source>Only you can see this</source>
        <translation>Bunu yalnızca sen görebilirsin</translation>
    </message>
    <message id="botDismiss">
        <source>Dismiss</source>
        <translation>Gizle</translation>
    </message>
    <message id="botUsedCommand">
        <source>%1 used /%2</source>
        <translation>%1, /%2 komutunu kullandı</translation>
    </message>
    <message id="botStateOffline">
        <source>offline</source>
        <translation>çevrimdışı</translation>
    </message>
    <message id="botStateSwitchedOff">
        <source>switched off</source>
        <translation>kapatıldı</translation>
    </message>
    <message id="botCardDeleted">
        <source>This bot was deleted</source>
        <translation>Bu bot silindi</translation>
    </message>
    <message id="botCardReadsAll">
        <source>Reads every message in the channels it can see</source>
        <translation>Görebildiği kanallardaki her mesajı okur</translation>
    </message>
    <message id="botCardSeesCommands">
        <source>Sees only its commands and mentions of it</source>
        <translation>Yalnızca komutlarını ve ondan bahsedilen mesajları görür</translation>
    </message>
    <message id="botCardSwitchedOff">
        <source>This bot is switched off. It can't answer or play until it's switched back on.</source>
        <translation>Bu bot kapatıldı. Yeniden açılana kadar yanıt veremez ya da çalamaz.</translation>
    </message>
    <message id="botCommandsHeading">
        <source>Commands</source>
        <translation>Komutlar</translation>
    </message>
    <message id="botAllCommands">
        <source>All %1 commands</source>
        <translation>%1 komutun tümü</translation>
    </message>
    <message id="botMakerRevoked">
        <source>Your bots are switched off. They stay in their servers but can't connect. You can only delete them.</source>
        <translation>Botların kapatıldı. Sunucularında kalırlar ama bağlanamazlar. Onları yalnızca silebilirsin.</translation>
    </message>
    <message id="botUsernameTaken">
        <source>@%1 is taken. Try another.</source>
        <translation>@%1 alınmış. Başka bir tane dene.</translation>
    </message>
    <message id="botLimitReached" numerus="yes">
        <source>You've reached the limit of %n bots</source>
        <translation><numerusform>%n bot sınırına ulaştın</numerusform></translation>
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
        <translation>Ravok'u aç</translation>
    </message>
    <message id="trayQuit">
        <source>Quit Ravok</source>
        <translation>Ravok'tan çık</translation>
    </message>
    <message id="trayStillRunningTitle">
        <source>Ravok is still running</source>
        <translation>Ravok çalışmaya devam ediyor</translation>
    </message>
    <message id="trayStillRunningBody">
        <source>It's in the tray, so messages and calls still reach you. Quit Ravok in its menu ends it.</source>
        <translation>Sistem tepsisinde, mesajlar ve aramalar sana ulaşmaya devam eder. Menüsündeki Ravok'tan çık onu kapatır.</translation>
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
    <message id="notificationYou">
        <source>You</source>
        <translation>Sen</translation>
    </message>
    <message id="notificationSend">
        <source>Send</source>
        <translation>Gönder</translation>
    </message>
    <message id="notificationReply">
        <source>Reply</source>
        <translation>Yanıtla</translation>
    </message>
    <message id="notificationPicture">
        <source>Picture</source>
        <translation>Resim</translation>
    </message>
    <message id="notificationCouldNotSend">
        <source>Couldn't send</source>
        <translation>Gönderilemedi</translation>
    </message>
    <message id="notificationRetry">
        <source>Retry</source>
        <translation>Tekrar dene</translation>
    </message>
    <message id="notificationNewMessage">
        <source>New message</source>
        <translation>Yeni mesaj</translation>
    </message>
    <message id="notificationOpenToRead">
        <source>Open app to read your message</source>
        <translation>Mesajını okumak için uygulamayı aç</translation>
    </message>
    <message id="notificationGroupChat">
        <source>Group chat</source>
        <translation>Grup sohbeti</translation>
    </message>
    <message id="notificationServer">
        <source>Server</source>
        <translation>Sunucu</translation>
    </message>
    <message id="notificationChannel">
        <source>channel</source>
        <translation>kanal</translation>
    </message>
    <message id="notificationPhoto">
        <source>Photo</source>
        <translation>Fotoğraf</translation>
    </message>
    <message id="notificationVideo">
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message id="notificationFile">
        <source>File</source>
        <translation>Dosya</translation>
    </message>
    <message id="notificationReacted">
        <source>Reacted %1 to &quot;%2&quot;</source>
        <translation>&quot;%2&quot; mesajına %1 ile tepki verdi</translation>
    </message>
    <message id="notificationMoreMessages" numerus="yes">
        <source>+%n more messages</source>
        <translation><numerusform>+%n mesaj daha</numerusform></translation>
    </message>
    <message id="notificationFriendRequested">
        <source>sent you a friend request</source>
        <translation>sana arkadaşlık isteği gönderdi</translation>
    </message>
    <message id="notificationFriendAccepted">
        <source>accepted your friend request</source>
        <translation>arkadaşlık isteğini kabul etti</translation>
    </message>
    <message id="callMissedBodyDesktop">
        <source>Click to open Ravok</source>
        <translation>Ravok'u açmak için tıkla</translation>
    </message>
    <message id="callRouteSpeaker">
        <source>Speaker</source>
        <translation>Hoparlör</translation>
    </message>
    <message id="callRouteEarpiece">
        <source>Earpiece</source>
        <translation>Ahize</translation>
    </message>
    <message id="callRouteBluetooth">
        <source>Bluetooth</source>
        <translation>Bluetooth</translation>
    </message>
    <message id="callSessionReconnecting">
        <source>Reconnecting…</source>
        <translation>Yeniden bağlanılıyor…</translation>
    </message>
    <message id="callSessionSharing">
        <source>Sharing your screen</source>
        <translation>Ekranını paylaşıyorsun</translation>
    </message>
    <message id="callSessionInVoice">
        <source>In voice</source>
        <translation>Ses kanalında</translation>
    </message>
    <message id="callRingingPageTitle">
        <source>Incoming call · Ravok</source>
        <translation>Gelen arama · Ravok</translation>
    </message>
    <message id="callIncomingVoiceTitle">
        <source>Incoming voice call</source>
        <translation>Gelen sesli arama</translation>
    </message>
    <message id="callIncomingVideoTitle">
        <source>Incoming video call</source>
        <translation>Gelen görüntülü arama</translation>
    </message>
    <message id="callMissedTitle">
        <source>Missed call</source>
        <translation>Cevapsız arama</translation>
    </message>
    <message id="callMissedVideoTitle">
        <source>Missed video call</source>
        <translation>Cevapsız görüntülü arama</translation>
    </message>
    <message id="shareBarLine">
        <source>Sharing %1 · %2p · %3 fps</source>
        <translation>%1 paylaşılıyor · %2p · %3 fps</translation>
    </message>
    <message id="sharePillLine">
        <source>Sharing %1 · %2p %3</source>
        <translation>%1 paylaşılıyor · %2p %3</translation>
    </message>
    <message id="shareRefusalStart">
        <source>Couldn't start sharing. Try again.</source>
        <translation>Paylaşım başlatılamadı. Tekrar dene.</translation>
    </message>
    <message id="shareRefusalSwitch">
        <source>Couldn't switch screen. Try again.</source>
        <translation>Ekran değiştirilemedi. Tekrar dene.</translation>
    </message>
    <message id="shareRefusalQuality">
        <source>Couldn't change quality. Try again.</source>
        <translation>Kalite değiştirilemedi. Tekrar dene.</translation>
    </message>
    <message id="shareRefusalRecordingBar">
        <source>Allow screen capture</source>
        <translation>Ekran kaydına izin ver</translation>
    </message>
    <message id="shareRefusalRecordingSurface">
        <source>Ravok needs screen recording permission to share</source>
        <translation>Paylaşmak için Ravok'un ekran kaydı izni gerekiyor</translation>
    </message>
    <message id="cameraRefusalFailed">
        <source>Couldn't turn the camera on. Try again.</source>
        <translation>Kamera açılamadı. Tekrar dene.</translation>
    </message>
    <message id="cameraRefusalDenied">
        <source>Ravok needs your camera to turn it on</source>
        <translation>Kamerayı açmak için Ravok'un kameraya erişmesi gerekiyor</translation>
    </message>
    <message id="channelDoorOverrideAllow">
        <source>Allow</source>
        <translation>İzin ver</translation>
    </message>
    <message id="channelDoorOverrideInherit">
        <source>Inherit</source>
        <translation>Devral</translation>
    </message>
    <message id="channelDoorOverrideDeny">
        <source>Deny</source>
        <translation>Engelle</translation>
    </message>
    <message id="serverPermissionGrantRule">
        <source>You can't hand out a permission you don't hold yourself.</source>
        <translation>Kendinde olmayan bir izni veremezsin.</translation>
    </message>
    <message id="serverMembersPageCounts">
        <source>%1 · %2</source>
        <translation>%1 · %2</translation>
    </message>
    <message id="supportLine">
        <source>To ask about it, write to %1.</source>
        <translation>Sormak için %1 adresine yaz.</translation>
    </message>
    <message id="routerNotFoundTitle">
        <source>Not found</source>
        <translation>Bulunamadı</translation>
    </message>
    <message id="routerNotFoundBody">
        <source>That page doesn't exist.</source>
        <translation>Böyle bir sayfa yok.</translation>
    </message>
    <message id="routerGoHome">
        <source>Go home</source>
        <translation>Ana sayfaya dön</translation>
    </message>
    <message id="channelPlaceholderTitle">
        <source>Channel</source>
        <translation>Kanal</translation>
    </message>
    <message id="fileTooLarge">
        <source>%1 is larger than the %2 limit.</source>
        <translation>%1, %2 sınırından büyük.</translation>
    </message>
    <message id="refusalForbidden">
        <source>You can't do that here.</source>
        <translation>Burada bunu yapamazsın.</translation>
    </message>
    <message id="refusalLadderRefused">
        <source>You can't do that — you rank below them.</source>
        <translation>Bunu yapamazsın — rolün onunkinin altında.</translation>
    </message>
    <message id="refusalCannotConnect">
        <source>They can't join that channel.</source>
        <translation>Bu kişi o kanala katılamaz.</translation>
    </message>
    <message id="refusalNotInVoice">
        <source>They're not in a voice channel here.</source>
        <translation>Bu kişi bu sunucuda bir ses kanalında değil.</translation>
    </message>
    <message id="refusalSecretChannelFull">
        <source>This Secret channel is full (50 readers max).</source>
        <translation>Bu Gizli kanal dolu (en fazla 50 okuyucu).</translation>
    </message>
    <message id="refusalChannelKind">
        <source>That can't be done in this kind of channel.</source>
        <translation>Bu tür bir kanalda bu yapılamaz.</translation>
    </message>
    <message id="refusalAttachmentUnavailable">
        <source>This file is no longer available.</source>
        <translation>Bu dosya artık mevcut değil.</translation>
    </message>
    <message id="refusalAttachmentUnreadable">
        <source>That image could not be read.</source>
        <translation>Bu görsel okunamadı.</translation>
    </message>
    <message id="refusalNameInvalid">
        <source>Names must be 1 to 100 characters.</source>
        <translation>Adlar 1 ile 100 karakter arasında olmalı.</translation>
    </message>
    <message id="refusalChannelOrderStale">
        <source>The channels changed while you were reordering them. Try again.</source>
        <translation>Sen sıralarken kanallar değişti. Tekrar dene.</translation>
    </message>
    <message id="refusalRoleOrderStale">
        <source>The roles changed while you were reordering them. Try again.</source>
        <translation>Sen sıralarken roller değişti. Tekrar dene.</translation>
    </message>
    <message id="refusalTransferRequiresMember">
        <source>Ownership can only go to someone who is still a member.</source>
        <translation>Sahiplik yalnızca hâlâ üye olan birine devredilebilir.</translation>
    </message>
    <message id="refusalRoleNameInvalid">
        <source>Role names must be 1 to 32 characters, and can't be “everyone”.</source>
        <translation>Rol adları 1 ile 32 karakter arasında olmalı ve “everyone” olamaz.</translation>
    </message>
    <message id="refusalEveryoneRoleFixed">
        <source>The everyone role takes permissions and nothing else.</source>
        <translation>everyone rolünde yalnızca izinler değiştirilebilir.</translation>
    </message>
    <message id="refusalEveryoneRoleNotAssignable">
        <source>Every member holds the everyone role; it can't be given or taken.</source>
        <translation>Her üye everyone rolüne sahiptir; bu rol verilemez ya da alınamaz.</translation>
    </message>
    <message id="refusalOverrideMaskConflict">
        <source>A permission can't be both allowed and denied.</source>
        <translation>Bir izin aynı anda hem verilmiş hem engellenmiş olamaz.</translation>
    </message>
    <message id="refusalSecretChannelNoOverrides">
        <source>A Secret channel has no exceptions — edit its readers instead.</source>
        <translation>Gizli kanalda istisna olmaz — onun yerine okuyucularını düzenle.</translation>
    </message>
    <message id="refusalRoleCapReached">
        <source>This server already has 50 roles. Delete one to add another.</source>
        <translation>Bu sunucuda zaten 50 rol var. Yenisini eklemek için birini sil.</translation>
    </message>
    <message id="refusalOwnerCannotLeave">
        <source>The owner can't leave — transfer ownership or delete the server.</source>
        <translation>Sahip sunucudan ayrılamaz — sahipliği devret ya da sunucuyu sil.</translation>
    </message>
    <message id="refusalGrantRefused">
        <source>You can't grant a permission you don't hold.</source>
        <translation>Kendinde olmayan bir izni veremezsin.</translation>
    </message>
    <message id="refusalSecretChannelOutside">
        <source>Only a reader of this Secret channel can change who reads it.</source>
        <translation>Bu Gizli kanalı kimlerin okuyacağını yalnızca kanalın okuyucuları değiştirebilir.</translation>
    </message>
    <message id="refusalSecretChannelSelfAddOnly">
        <source>An administrator outside a Secret channel can add only themselves.</source>
        <translation>Gizli kanalın dışındaki bir yönetici yalnızca kendini ekleyebilir.</translation>
    </message>
    <message id="refusalSecretChannelOwnerStays">
        <source>The owner always reads this channel — transfer the server or delete the channel.</source>
        <translation>Sahip bu kanalı her zaman okur — sunucuyu devret ya da kanalı sil.</translation>
    </message>
    <message id="refusalMemberNotFound">
        <source>They're no longer a member of this server.</source>
        <translation>Bu kişi artık bu sunucunun üyesi değil.</translation>
    </message>
    <message id="refusalBanNotFound">
        <source>That ban has already been lifted.</source>
        <translation>Bu yasak zaten kaldırılmış.</translation>
    </message>
    <message id="refusalRoleNotFound">
        <source>That role no longer exists.</source>
        <translation>Bu rol artık yok.</translation>
    </message>
    <message id="refusalServerNotFound">
        <source>This server is gone, or you're no longer in it.</source>
        <translation>Bu sunucu artık yok ya da artık sunucuda değilsin.</translation>
    </message>
    <message id="refusalChannelNotFound">
        <source>This channel is gone, or you can no longer see it.</source>
        <translation>Bu kanal artık yok ya da artık onu göremiyorsun.</translation>
    </message>
    <message id="refusalInviteInvalid">
        <source>That invite isn't valid. Ask for a fresh code.</source>
        <translation>Bu davet geçerli değil. Yeni bir kod iste.</translation>
    </message>
    <message id="refusalParticipantNotFound">
        <source>That account no longer exists.</source>
        <translation>Bu hesap artık yok.</translation>
    </message>
    <message id="refusalGroupCreatesLimited">
        <source>You've made a lot of groups today — try again tomorrow.</source>
        <translation>Bugün çok fazla grup oluşturdun — yarın tekrar dene.</translation>
    </message>
    <message id="refusalReportsLimited">
        <source>You've sent a lot of reports today. Try again later.</source>
        <translation>Bugün çok sayıda şikâyet gönderdin. Daha sonra tekrar dene.</translation>
    </message>
    <message id="refusalReportSelf">
        <source>You can't report yourself.</source>
        <translation>Kendini şikâyet edemezsin.</translation>
    </message>
    <message id="refusalFeedbackLimited">
        <source>You've reached today's limit for feedback. Try again tomorrow.</source>
        <translation>Bugünkü geri bildirim sınırına ulaştın. Yarın tekrar dene.</translation>
    </message>
    <message id="refusalGroupAddsLimited">
        <source>You've added a lot of people to groups today — try again tomorrow.</source>
        <translation>Bugün gruplara çok fazla kişi ekledin — yarın tekrar dene.</translation>
    </message>
    <message id="refusalGroupInvitesLimited">
        <source>You've made a lot of invite links today — try again tomorrow.</source>
        <translation>Bugün çok fazla davet bağlantısı oluşturdun — yarın tekrar dene.</translation>
    </message>
    <message id="refusalServerCreatesLimited">
        <source>You've made a lot of servers today — try again tomorrow.</source>
        <translation>Bugün çok fazla sunucu oluşturdun — yarın tekrar dene.</translation>
    </message>
    <message id="refusalChannelCreatesLimited">
        <source>You've made a lot of channels today — try again tomorrow.</source>
        <translation>Bugün çok fazla kanal oluşturdun — yarın tekrar dene.</translation>
    </message>
    <message id="refusalServerEditsLimited">
        <source>You're changing this server too quickly — wait a minute and try again.</source>
        <translation>Bu sunucuyu çok hızlı değiştiriyorsun — bir dakika bekleyip tekrar dene.</translation>
    </message>
    <message id="refusalServerRosterLimited">
        <source>The member list has been loaded a lot just now — wait a minute and try again.</source>
        <translation>Üye listesi az önce çok kez yüklendi — bir dakika bekleyip tekrar dene.</translation>
    </message>
    <message id="refusalOwnsServers">
        <source>You still own a server. Hand it over or delete it first.</source>
        <translation>Hâlâ bir sunucunun sahibisin. Önce onu devret ya da sil.</translation>
    </message>
    <message id="refusalAccountDeleted">
        <source>This account was deleted.</source>
        <translation>Bu hesap silindi.</translation>
    </message>
    <message id="refusalPeerBlocked">
        <source>You blocked this person.</source>
        <translation>Bu kişiyi engelledin.</translation>
    </message>
    <message id="refusalBlockSelf">
        <source>You can't block yourself.</source>
        <translation>Kendini engelleyemezsin.</translation>
    </message>
    <message id="apiSomethingWentWrong">
        <source>Something went wrong. Try again.</source>
        <translation>Bir şeyler ters gitti. Tekrar dene.</translation>
    </message>
    <message id="apiNotAnswering">
        <source>Ravok isn't answering right now. Try again in a moment.</source>
        <translation>Ravok şu anda yanıt vermiyor. Biraz sonra tekrar dene.</translation>
    </message>
    <message id="apiUnreachable">
        <source>Couldn't reach the server. Check your connection.</source>
        <translation>Sunucuya ulaşılamadı. Bağlantını kontrol et.</translation>
    </message>
    <message id="refusalGroupFull">
        <source>This group is full. A group holds up to %1 people.</source>
        <translation>Bu grup dolu. Bir grupta en fazla %1 kişi olabilir.</translation>
    </message>
    <message id="refusalServerCapReached">
        <source>You own %1 servers, the most you can. Delete one to make another.</source>
        <translation>Zaten %1 sunucunun sahibisin, en fazlası bu. Yenisini oluşturmak için birini sil.</translation>
    </message>
    <message id="refusalChannelCapReached">
        <source>This server already has %1 channels. Delete one to add another.</source>
        <translation>Bu sunucuda zaten %1 kanal var. Yenisini eklemek için birini sil.</translation>
    </message>
    <message id="refusalPasswordBlockedFewMinutes">
        <source>Too many wrong passwords. Try again in a few minutes.</source>
        <translation>Çok fazla yanlış parola girildi. Birkaç dakika sonra tekrar dene.</translation>
    </message>
    <message id="refusalPasswordBlockedSeconds">
        <source>Too many wrong passwords. Try again in %1 seconds.</source>
        <translation>Çok fazla yanlış parola girildi. %1 saniye sonra tekrar dene.</translation>
    </message>
    <message id="refusalPasswordBlockedOneMinute">
        <source>Too many wrong passwords. Try again in 1 minute.</source>
        <translation>Çok fazla yanlış parola girildi. 1 dakika sonra tekrar dene.</translation>
    </message>
    <message id="refusalPasswordBlockedMinutes">
        <source>Too many wrong passwords. Try again in %1 minutes.</source>
        <translation>Çok fazla yanlış parola girildi. %1 dakika sonra tekrar dene.</translation>
    </message>
    <message id="refusalInviteBlockedFewMinutes">
        <source>Too many invite attempts. Try again in a few minutes.</source>
        <translation>Çok fazla davet denemesi yapıldı. Birkaç dakika sonra tekrar dene.</translation>
    </message>
    <message id="refusalInviteBlockedSeconds">
        <source>Too many invite attempts. Try again in %1 seconds.</source>
        <translation>Çok fazla davet denemesi yapıldı. %1 saniye sonra tekrar dene.</translation>
    </message>
    <message id="refusalInviteBlockedOneMinute">
        <source>Too many invite attempts. Try again in 1 minute.</source>
        <translation>Çok fazla davet denemesi yapıldı. 1 dakika sonra tekrar dene.</translation>
    </message>
    <message id="refusalInviteBlockedMinutes">
        <source>Too many invite attempts. Try again in %1 minutes.</source>
        <translation>Çok fazla davet denemesi yapıldı. %1 dakika sonra tekrar dene.</translation>
    </message>
    <message id="friendRefusalRateLimited">
        <source>You've sent a lot of friend requests today — try again tomorrow.</source>
        <translation>Bugün çok fazla arkadaşlık isteği gönderdin — yarın tekrar dene.</translation>
    </message>
    <message id="friendRefusalOutboundFull">
        <source>You have 50 pending requests. Cancel some to send more.</source>
        <translation>Bekleyen 50 isteğin var. Daha fazla göndermek için bazılarını iptal et.</translation>
    </message>
    <message id="friendRefusalTheirListFull">
        <source>Their friends list is full, so this request can't be accepted right now.</source>
        <translation>Karşı tarafın arkadaş listesi dolu, bu yüzden bu istek şu anda kabul edilemiyor.</translation>
    </message>
    <message id="friendRefusalYourListFull">
        <source>Your friends list is full (1,000 friends max).</source>
        <translation>Arkadaş listen dolu (en fazla 1.000 arkadaş).</translation>
    </message>
    <message id="friendRefusalSelf">
        <source>That's you.</source>
        <translation>Bu sensin.</translation>
    </message>
    <message id="friendRefusalPersonOnly">
        <source>Bots can't be friends.</source>
        <translation>Botlar arkadaş olamaz.</translation>
    </message>
    <message id="attachmentUnreadableImage">
        <source>That image could not be read.</source>
        <translation>Bu görsel okunamadı.</translation>
    </message>
    <message id="attachmentUnavailable">
        <source>This file is no longer available.</source>
        <translation>Bu dosya artık mevcut değil.</translation>
    </message>
    <message id="attachmentUnopenable">
        <source>This file could not be opened.</source>
        <translation>Bu dosya açılamadı.</translation>
    </message>
    <message id="attachmentPhotoUnopenable">
        <source>This photo could not be opened.</source>
        <translation>Bu fotoğraf açılamadı.</translation>
    </message>
    <message id="attachmentStagingFull">
        <source>There is too much media already waiting to be sent.</source>
        <translation>Gönderilmeyi bekleyen çok fazla medya var.</translation>
    </message>
    <message id="attachmentLowDisk">
        <source>There is not enough free space on this device to send that file.</source>
        <translation>Bu cihazda o dosyayı göndermek için yeterli boş alan yok.</translation>
    </message>
    <message id="attachmentUploadExpired">
        <source>Your upload expired. Send it again.</source>
        <translation>Yüklemenin süresi doldu. Tekrar gönder.</translation>
    </message>
    <message id="attachmentUploadGone">
        <source>That file is no longer waiting to be sent.</source>
        <translation>Bu dosya artık gönderilmeyi beklemiyor.</translation>
    </message>
    <message id="attachmentUploadFailed">
        <source>The upload could not start.</source>
        <translation>Yükleme başlatılamadı.</translation>
    </message>
    <message id="sendFailureNotSignedIn">
        <source>Not signed in</source>
        <translation>Oturum açık değil</translation>
    </message>
    <message id="sendFailureConversationNotFound">
        <source>Conversation not found</source>
        <translation>Sohbet bulunamadı</translation>
    </message>
    <message id="sendFailureGroupMembersMissing">
        <source>Group members not loaded</source>
        <translation>Grup üyeleri yüklenmedi</translation>
    </message>
    <message id="sendFailureNoRecipients">
        <source>No recipients</source>
        <translation>Alıcı yok</translation>
    </message>
    <message id="sendFailureMessageTooLong">
        <source>Message too long</source>
        <translation>Mesaj çok uzun</translation>
    </message>
    <message id="sendFailureAttachmentFailed">
        <source>That photo could not be sent</source>
        <translation>Bu fotoğraf gönderilemedi</translation>
    </message>
    <message id="sendFailureCancelled">
        <source>Upload cancelled</source>
        <translation>Yükleme iptal edildi</translation>
    </message>
    <message id="sendFailureNotChangeable">
        <source>This message can't be changed</source>
        <translation>Bu mesaj değiştirilemez</translation>
    </message>
    <message id="sendFailureAccountDeleted">
        <source>This account was deleted.</source>
        <translation>Bu hesap silindi.</translation>
    </message>
    <message id="sendFailureNoActiveDevice">
        <source>They aren't signed in on any device right now.</source>
        <translation>Şu anda hiçbir cihazda oturum açmış değil.</translation>
    </message>
    <message id="sendFailureUnknown">
        <source>Couldn't send this message.</source>
        <translation>Bu mesaj gönderilemedi.</translation>
    </message>
    <message id="sendFailurePeerNoActiveDevice">
        <source>%1 isn't signed in on any device right now.</source>
        <translation>%1 şu anda hiçbir cihazda oturum açmış değil.</translation>
    </message>
    <message id="inviteMemberCount" numerus="yes">
        <source>%n members</source>
        <translation><numerusform>%n üye</numerusform></translation>
    </message>
    <message id="serverMemberBulkBanTitle" numerus="yes">
        <source>Ban %n members?</source>
        <translation><numerusform>%n üye yasaklansın mı?</numerusform></translation>
    </message>
    <message id="serverMemberBulkKickTitle" numerus="yes">
        <source>Kick %n members?</source>
        <translation><numerusform>%n üye atılsın mı?</numerusform></translation>
    </message>
    <message id="serverMembersPageBots" numerus="yes">
        <source>%n bots</source>
        <translation><numerusform>%n bot</numerusform></translation>
    </message>
    <message id="serverMembersPagePeople" numerus="yes">
        <source>%n people</source>
        <translation><numerusform>%n kişi</numerusform></translation>
    </message>
    <message id="emojiLabel">
        <source>Emoji</source>
        <translation>Emoji</translation>
    </message>
    <message id="emojiSearch">
        <source>Search emoji</source>
        <translation>Emoji ara</translation>
    </message>
    <message id="emojiSkinTone">
        <source>Skin tone</source>
        <translation>Cilt tonu</translation>
    </message>
    <message id="emojiNoMatch">
        <source>No emoji found</source>
        <translation>Emoji bulunamadı</translation>
    </message>
    <message id="emojiSectionRecent">
        <source>Recently used</source>
        <translation>Son kullanılanlar</translation>
    </message>
    <message id="emojiSectionSmileys">
        <source>Smileys &amp; emotion</source>
        <translation>Gülen yüzler ve duygular</translation>
    </message>
    <message id="emojiSectionPeople">
        <source>People &amp; body</source>
        <translation>Kişiler ve beden</translation>
    </message>
    <message id="emojiSectionAnimals">
        <source>Animals &amp; nature</source>
        <translation>Hayvanlar ve doğa</translation>
    </message>
    <message id="emojiSectionFood">
        <source>Food &amp; drink</source>
        <translation>Yiyecek ve içecek</translation>
    </message>
    <message id="emojiSectionTravel">
        <source>Travel &amp; places</source>
        <translation>Seyahat ve yerler</translation>
    </message>
    <message id="emojiSectionActivities">
        <source>Activities</source>
        <translation>Aktiviteler</translation>
    </message>
    <message id="emojiSectionObjects">
        <source>Objects</source>
        <translation>Nesneler</translation>
    </message>
    <message id="emojiSectionSymbols">
        <source>Symbols</source>
        <translation>Simgeler</translation>
    </message>
    <message id="emojiSectionFlags">
        <source>Flags</source>
        <translation>Bayraklar</translation>
    </message>
    <message id="emojiToneNone">
        <source>Default skin tone</source>
        <translation>Varsayılan cilt tonu</translation>
    </message>
    <message id="emojiToneLight">
        <source>Light skin tone</source>
        <translation>Açık cilt tonu</translation>
    </message>
    <message id="emojiToneMediumLight">
        <source>Medium-light skin tone</source>
        <translation>Orta açık cilt tonu</translation>
    </message>
    <message id="emojiToneMedium">
        <source>Medium skin tone</source>
        <translation>Orta cilt tonu</translation>
    </message>
    <message id="emojiToneMediumDark">
        <source>Medium-dark skin tone</source>
        <translation>Orta koyu cilt tonu</translation>
    </message>
    <message id="emojiToneDark">
        <source>Dark skin tone</source>
        <translation>Koyu cilt tonu</translation>
    </message>
    <message id="composerEditingMessage">
        <source>Editing message</source>
        <translation>Mesaj düzenleniyor</translation>
    </message>
    <message id="composerCancelEdit">
        <source>Cancel edit</source>
        <translation>Düzenlemeyi iptal et</translation>
    </message>
    <message id="channelNoSendMessages">
        <source>You can't send messages here</source>
        <translation>Burada mesaj gönderemezsin</translation>
    </message>
    <message id="channelSlowDown">
        <source>Slow down — try again in a few seconds.</source>
        <translation>Biraz yavaşla — birkaç saniye sonra tekrar dene.</translation>
    </message>
    <message id="composerHoldRateLimited">
        <source>Slow down — try again in a few seconds.</source>
        <translation>Biraz yavaşla — birkaç saniye sonra tekrar dene.</translation>
    </message>
    <message id="composerHoldTryAgain">
        <source>Couldn't send this just now — try again in a moment.</source>
        <translation>Bu şu anda gönderilemedi — birazdan tekrar dene.</translation>
    </message>
    <message id="commonCancel">
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message id="suspendedTitle">
        <source>Your account is suspended</source>
        <translation>Hesabın askıya alındı</translation>
    </message>
    <message id="suspendedBody">
        <source>Ravok has stopped this account. Nothing on it has been deleted, and it works again on this device once the suspension is lifted.</source>
        <translation>Ravok bu hesabı durdurdu. Hesaptaki hiçbir şey silinmedi; askı kaldırıldığında bu cihazda yeniden çalışır.</translation>
    </message>
    <message id="suspendedReasonLabel">
        <source>Reason</source>
        <translation>Neden</translation>
    </message>
    <message id="suspendedSignOut">
        <source>Sign out</source>
        <translation>Çıkış yap</translation>
    </message>
    <message id="suspendedSigningOut">
        <source>Signing out…</source>
        <translation>Çıkış yapılıyor…</translation>
    </message>
    <message id="updateRequiredTitle">
        <source>Update Ravok</source>
        <translation>Ravok'u güncelle</translation>
    </message>
    <message id="updateRequiredBody">
        <source>This version of Ravok is no longer supported. Version %1 or newer is needed to keep using it.</source>
        <translation>Ravok'un bu sürümü artık desteklenmiyor. Kullanmaya devam etmek için %1 veya daha yeni bir sürüm gerekiyor.</translation>
    </message>
    <message id="updateGetNewVersion">
        <source>Get the new version</source>
        <translation>Yeni sürümü indir</translation>
    </message>
    <message id="updateUpdating">
        <source>Updating…</source>
        <translation>Güncelleniyor…</translation>
    </message>
    <message id="updateGetNewest">
        <source>Get the newest Ravok from where you got this one.</source>
        <translation>Ravok'un en yeni sürümünü bu sürümü aldığın yerden indir.</translation>
    </message>
    <message id="updateSelfFailedAddress">
        <source>Ravok couldn't update itself. Get the new version from the address below.</source>
        <translation>Ravok kendini güncelleyemedi. Yeni sürümü aşağıdaki adresten indir.</translation>
    </message>
    <message id="updatePromptReadyTitle">
        <source>Update ready</source>
        <translation>Güncelleme hazır</translation>
    </message>
    <message id="updatePromptFailedTitle">
        <source>Update failed</source>
        <translation>Güncelleme yüklenemedi</translation>
    </message>
    <message id="updatePromptReadyBody">
        <source>Ravok %1 is downloaded. Ravok restarts to install it.</source>
        <translation>Ravok %1 indirildi. Yüklemek için Ravok yeniden başlar.</translation>
    </message>
    <message id="updatePromptFailedAddressBody">
        <source>Ravok %1 couldn't be installed. Download it from the address below.</source>
        <translation>Ravok %1 yüklenemedi. Aşağıdaki adresten indir.</translation>
    </message>
    <message id="updateClose">
        <source>Close</source>
        <translation>Kapat</translation>
    </message>
    <message id="updateLater">
        <source>Later</source>
        <translation>Daha sonra</translation>
    </message>
    <message id="updateInstallRestart">
        <source>Install and restart</source>
        <translation>Yükle ve yeniden başlat</translation>
    </message>
    <message id="tabUpdateNewVersion">
        <source>New version</source>
        <translation>Yeni sürüm</translation>
    </message>
    <message id="tabUpdateLater">
        <source>Later</source>
        <translation>Daha sonra</translation>
    </message>
    <message id="tabUpdateReload">
        <source>Reload</source>
        <translation>Yeniden yükle</translation>
    </message>
    <message id="anotherTabTitle">
        <source>Ravok is open in another tab</source>
        <translation>Ravok başka bir sekmede açık</translation>
    </message>
    <message id="anotherTabInCall">
        <source>The other tab is in a call. Using Ravok here ends it.</source>
        <translation>Diğer sekme bir aramada. Ravok'u burada kullanmak aramayı bitirir.</translation>
    </message>
    <message id="anotherTabText">
        <source>Ravok runs in one tab at a time. Use it here, and the other tab stops.</source>
        <translation>Ravok aynı anda tek bir sekmede çalışır. Burada kullanırsan diğer sekme durur.</translation>
    </message>
    <message id="anotherTabEndCall">
        <source>End call and use here</source>
        <translation>Aramayı bitir ve burada kullan</translation>
    </message>
    <message id="anotherTabUseHere">
        <source>Use here</source>
        <translation>Burada kullan</translation>
    </message>
    <message id="lockScreenUnlockToContinue">
        <source>Unlock your phone to continue</source>
        <translation>Devam etmek için telefonunun kilidini aç</translation>
    </message>
    <message id="lockScreenUnlock">
        <source>Unlock</source>
        <translation>Kilidi aç</translation>
    </message>
    <message id="shellScreenToCome">
        <source>This screen comes later: %1</source>
        <translation>Bu ekran daha sonra gelecek: %1</translation>
    </message>
    <message id="accountSomethingWentWrong">
        <source>Something went wrong. Try again.</source>
        <translation>Bir şeyler ters gitti. Tekrar dene.</translation>
    </message>
    <message id="accountConnectToast">
        <source>Couldn't connect to Ravok. Please try again.</source>
        <translation>Ravok'a bağlanılamadı. Lütfen tekrar dene.</translation>
    </message>
    <message id="accountReachToast">
        <source>Couldn't reach Ravok.</source>
        <translation>Ravok'a ulaşılamadı.</translation>
    </message>
    <message id="accountWelcome">
        <source>Welcome to Ravok.</source>
        <translation>Ravok'a hoş geldin.</translation>
    </message>
    <message id="accountSignIn">
        <source>Sign in</source>
        <translation>Giriş yap</translation>
    </message>
    <message id="accountEmail">
        <source>Email</source>
        <translation>E-posta</translation>
    </message>
    <message id="accountNoSuchEmail">
        <source>We couldn't find an account with this email address.</source>
        <translation>Bu e-posta adresiyle kayıtlı bir hesap bulunamadı.</translation>
    </message>
    <message id="accountCreateOne">
        <source>Create one</source>
        <translation>Hesap oluştur</translation>
    </message>
    <message id="accountPassword">
        <source>Password</source>
        <translation>Parola</translation>
    </message>
    <message id="accountWrongPassword">
        <source>The password you entered is incorrect.</source>
        <translation>Girdiğin parola yanlış.</translation>
    </message>
    <message id="accountShowPassword">
        <source>Show password</source>
        <translation>Parolayı göster</translation>
    </message>
    <message id="accountHidePassword">
        <source>Hide password</source>
        <translation>Parolayı gizle</translation>
    </message>
    <message id="accountForgotLink">
        <source>Forgot your password?</source>
        <translation>Parolanı mı unuttun?</translation>
    </message>
    <message id="accountLoginBlocked">
        <source>Too many sign-in attempts from this network. Please try again in %1.</source>
        <translation>Bu ağdan çok fazla giriş denemesi yapıldı. Lütfen %1 sonra tekrar dene.</translation>
    </message>
    <message id="accountNewToRavok">
        <source>New to Ravok?</source>
        <translation>Ravok'ta yeni misin?</translation>
    </message>
    <message id="accountCreateAnAccount">
        <source>Create an account</source>
        <translation>Hesap oluştur</translation>
    </message>
    <message id="accountSuspendedTitle">
        <source>This account is suspended.</source>
        <translation>Bu hesap askıya alındı.</translation>
    </message>
    <message id="accountSuspendedReason">
        <source>Reason: %1</source>
        <translation>Neden: %1</translation>
    </message>
    <message id="accountSessionExpiredTitle">
        <source>Your session has expired.</source>
        <translation>Oturumunun süresi doldu.</translation>
    </message>
    <message id="accountSessionExpiredBody">
        <source>Your messages are still on this device. Sign in with the same account to pick up where you left off.</source>
        <translation>Mesajların hâlâ bu cihazda. Aynı hesapla giriş yaparak kaldığın yerden devam edebilirsin.</translation>
    </message>
    <message id="accountDeviceRevokedTitle">
        <source>This device was signed out from one of your other devices.</source>
        <translation>Bu cihazın oturumu, diğer cihazlarından biri tarafından kapatıldı.</translation>
    </message>
    <message id="accountDeviceRevokedBody">
        <source>All messages stored on this device have been deleted. If you sign in again, it will be added as a new device with no message history.</source>
        <translation>Bu cihazda saklanan tüm mesajlar silindi. Tekrar giriş yaparsan bu cihaz, mesaj geçmişi olmadan yeni bir cihaz olarak eklenir.</translation>
    </message>
    <message id="accountCreateTitle">
        <source>Create an account</source>
        <translation>Hesap oluştur</translation>
    </message>
    <message id="accountMailFailedTitle">
        <source>We couldn't send your code just now.</source>
        <translation>Kodunu şu anda gönderemedik.</translation>
    </message>
    <message id="accountMailFailedBody">
        <source>Your account hasn't been created — nothing was lost. Try again in a minute.</source>
        <translation>Hesabın oluşturulmadı — hiçbir şey kaybolmadı. Bir dakika sonra tekrar dene.</translation>
    </message>
    <message id="accountEmailHelp">
        <source>We'll send a 6-digit code to check it works.</source>
        <translation>Çalıştığını doğrulamak için 6 haneli bir kod göndereceğiz.</translation>
    </message>
    <message id="accountEmailRegistered">
        <source>That address already has an account.</source>
        <translation>Bu adrese ait bir hesap zaten var.</translation>
    </message>
    <message id="accountEnterEmail">
        <source>Enter your email.</source>
        <translation>E-postanı gir.</translation>
    </message>
    <message id="accountUsername">
        <source>Username</source>
        <translation>Kullanıcı adı</translation>
    </message>
    <message id="accountUsernameHelp">
        <source>a–z, 0–9 and _ · 3–20 characters</source>
        <translation>a–z, 0–9 ve _ · 3–20 karakter</translation>
    </message>
    <message id="accountUsernameTaken">
        <source>@%1 is taken. Try another.</source>
        <translation>@%1 alınmış. Başka bir tane dene.</translation>
    </message>
    <message id="accountUsernameRule">
        <source>3–20 characters: a–z, 0–9 and _.</source>
        <translation>3–20 karakter: a–z, 0–9 ve _.</translation>
    </message>
    <message id="accountUsernamePending">
        <source>Someone started signing up with @%1 and hasn't finished. It frees up in %2 if they don't.</source>
        <translation>Biri @%1 ile kayıt olmaya başladı ama bitirmedi. Bitirmezse %2 sonra boşa çıkar.</translation>
    </message>
    <message id="accountUsernamePendingYou">
        <source>If that was you — a typo in your email, maybe — wait it out and try again.</source>
        <translation>O kişi sensen — belki e-postanda bir yazım hatası vardı — süre dolana kadar bekle ve tekrar dene.</translation>
    </message>
    <message id="accountPasswordRule">
        <source>At least 8 characters.</source>
        <translation>En az 8 karakter.</translation>
    </message>
    <message id="accountCreateButton">
        <source>Create account</source>
        <translation>Hesap oluştur</translation>
    </message>
    <message id="accountSignupBlocked">
        <source>Too many wrong codes for this address. Try again in %1.</source>
        <translation>Bu adres için çok fazla yanlış kod girildi. %1 sonra tekrar dene.</translation>
    </message>
    <message id="accountCodeCooldown">
        <source>You just asked for a code. You can try again in %1.</source>
        <translation>Az önce kod istedin. %1 sonra tekrar deneyebilirsin.</translation>
    </message>
    <message id="accountTermsLine">
        <source>By creating an account you agree to the %1 and confirm you've read the %2.</source>
        <translation>Hesap oluşturarak %1 kabul etmiş ve %2 okumuş olursun.</translation>
    </message>
    <message id="accountTermsLink">
        <source>Terms of use</source>
        <translation>Kullanım koşullarını</translation>
    </message>
    <message id="accountPrivacyLink">
        <source>Privacy policy</source>
        <translation>Gizlilik politikasını</translation>
    </message>
    <message id="accountCheckEmail">
        <source>Check your email</source>
        <translation>E-postanı kontrol et</translation>
    </message>
    <message id="accountCodeSentTo">
        <source>We sent a 6-digit code to</source>
        <translation>6 haneli bir kodu şu adrese gönderdik:</translation>
    </message>
    <message id="accountVerify">
        <source>Verify</source>
        <translation>Doğrula</translation>
    </message>
    <message id="accountCodeWrong">
        <source>That code isn't right.</source>
        <translation>Bu kod doğru değil.</translation>
    </message>
    <message id="accountCodeExpired">
        <source>That code has expired. Codes last 15 minutes.</source>
        <translation>Bu kodun süresi doldu. Kodlar 15 dakika geçerlidir.</translation>
    </message>
    <message id="accountSendNewCode">
        <source>Send a new code</source>
        <translation>Yeni kod gönder</translation>
    </message>
    <message id="accountCodeExpiresIn">
        <source>The code expires in %1.</source>
        <translation>Kodun süresinin dolmasına %1 kaldı.</translation>
    </message>
    <message id="accountSpamHint">
        <source>Not arrived? Check your spam folder — we send from %1.</source>
        <translation>Gelmedi mi? Spam klasörünü kontrol et — %1 adresinden gönderiyoruz.</translation>
    </message>
    <message id="accountResendIn">
        <source>Resend code in %1</source>
        <translation>Kodu %1 sonra yeniden gönder</translation>
    </message>
    <message id="accountResend">
        <source>Resend code</source>
        <translation>Kodu yeniden gönder</translation>
    </message>
    <message id="accountStartOverLink">
        <source>Wrong address? Start over</source>
        <translation>Adres yanlış mı? Baştan başla</translation>
    </message>
    <message id="accountNewCodeSent">
        <source>New code sent to %1.</source>
        <translation>Yeni kod %1 adresine gönderildi.</translation>
    </message>
    <message id="accountSignupCancelled">
        <source>Sign-up cancelled</source>
        <translation>Kayıt iptal edildi</translation>
    </message>
    <message id="accountSignupNotFound">
        <source>We can't find this sign-up any more. You can start over right now.</source>
        <translation>Bu kaydı artık bulamıyoruz. Hemen baştan başlayabilirsin.</translation>
    </message>
    <message id="accountSignupDestroyed">
        <source>That's five wrong codes, so we've thrown this sign-up away. Nothing was created, and the username is free again.</source>
        <translation>Beş kez yanlış kod girildi, bu yüzden bu kaydı sildik. Hiçbir şey oluşturulmadı ve kullanıcı adı yeniden boşta.</translation>
    </message>
    <message id="accountStartOverNow">
        <source>You can start over right now.</source>
        <translation>Hemen baştan başlayabilirsin.</translation>
    </message>
    <message id="accountStartOver">
        <source>Start over</source>
        <translation>Baştan başla</translation>
    </message>
    <message id="accountBack">
        <source>Back</source>
        <translation>Geri</translation>
    </message>
    <message id="accountSwitchToLight">
        <source>Switch to light</source>
        <translation>Açık temaya geç</translation>
    </message>
    <message id="accountSwitchToDark">
        <source>Switch to dark</source>
        <translation>Koyu temaya geç</translation>
    </message>
    <message id="accountLineEncrypted">
        <source>Message friends one-on-one or in groups, end-to-end encrypted.</source>
        <translation>Arkadaşlarınla birebir ya da grupta yazış, uçtan uca şifreli.</translation>
    </message>
    <message id="accountLineCalls">
        <source>Call, video chat and share your screen, all end-to-end encrypted.</source>
        <translation>Ara, görüntülü konuş, ekranını paylaş; hepsi uçtan uca şifreli.</translation>
    </message>
    <message id="accountLineCommunities">
        <source>Build communities with text and voice channels.</source>
        <translation>Metin ve ses kanallarıyla topluluk kur.</translation>
    </message>
    <message id="accountForgotTitle">
        <source>Forgot password</source>
        <translation>Parolamı unuttum</translation>
    </message>
    <message id="accountForgotIntro">
        <source>Enter your email and we'll send you a 6-digit code to reset your password.</source>
        <translation>E-postanı gir, parolanı sıfırlaman için sana 6 haneli bir kod gönderelim.</translation>
    </message>
    <message id="accountSendCode">
        <source>Send code</source>
        <translation>Kod gönder</translation>
    </message>
    <message id="accountResetBlocked">
        <source>Too many wrong codes for this account today. Try again in %1.</source>
        <translation>Bu hesap için bugün çok fazla yanlış kod girildi. %1 sonra tekrar dene.</translation>
    </message>
    <message id="accountResetTitle">
        <source>Reset password</source>
        <translation>Parolayı sıfırla</translation>
    </message>
    <message id="accountOnlyLatestCode">
        <source>If you asked more than once, only the most recent code works.</source>
        <translation>Birden fazla kez istediysen yalnızca en son kod çalışır.</translation>
    </message>
    <message id="accountCode">
        <source>Code</source>
        <translation>Kod</translation>
    </message>
    <message id="accountRequestNewCodeIn">
        <source>Didn't get it? You can request a new code in %1.</source>
        <translation>Gelmedi mi? %1 sonra yeni bir kod isteyebilirsin.</translation>
    </message>
    <message id="accountRequestNewCode">
        <source>Request a new code</source>
        <translation>Yeni kod iste</translation>
    </message>
    <message id="accountNewPassword">
        <source>New password</source>
        <translation>Yeni parola</translation>
    </message>
    <message id="accountResetKeepsDevices">
        <source>Resetting your password doesn't sign out your other devices.</source>
        <translation>Parolanı sıfırlamak diğer cihazlarındaki oturumları kapatmaz.</translation>
    </message>
    <message id="accountResetNotFound">
        <source>No live code for this address. Request a new one.</source>
        <translation>Bu adres için geçerli bir kod yok. Yeni bir kod iste.</translation>
    </message>
    <message id="accountCodeCancelledTitle">
        <source>This code has been cancelled</source>
        <translation>Bu kod iptal edildi</translation>
    </message>
    <message id="accountCodeCancelledBody">
        <source>That's five wrong codes, so this one no longer works. Your password hasn't changed, and you're still signed in on your other devices.</source>
        <translation>Beş kez yanlış kod girildi, bu yüzden bu kod artık çalışmıyor. Parolan değişmedi ve diğer cihazlarında oturumun hâlâ açık.</translation>
    </message>
    <message id="accountCodeCancelledAdvice">
        <source>If you didn't just type those codes, someone else is trying to reset your password. You can request a fresh code and set a new password now.</source>
        <translation>Bu kodları az önce sen yazmadıysan başka biri parolanı sıfırlamaya çalışıyor. Şimdi yeni bir kod isteyip yeni bir parola belirleyebilirsin.</translation>
    </message>
    <message id="accountPasswordResetToast">
        <source>Password changed. Sign in with your new one.</source>
        <translation>Parola değiştirildi. Yeni parolanla giriş yap.</translation>
    </message>
    <message id="accountChangeTitle">
        <source>Change password</source>
        <translation>Parolayı değiştir</translation>
    </message>
    <message id="accountCurrentPassword">
        <source>Current password</source>
        <translation>Mevcut parola</translation>
    </message>
    <message id="accountNotCurrentPassword">
        <source>That isn't your current password.</source>
        <translation>Bu, mevcut parolan değil.</translation>
    </message>
    <message id="accountChangeAdvice">
        <source>If someone else may have had your password, changing it isn't enough on its own — they can still be signed in on a device right now. Open your device list and sign out anything you don't recognise.</source>
        <translation>Parolan başka birinin eline geçmiş olabilirse onu değiştirmek tek başına yetmez — o kişinin oturumu şu anda bir cihazda hâlâ açık olabilir. Cihaz listeni aç ve tanımadığın her cihazın oturumunu kapat.</translation>
    </message>
    <message id="accountManageDevices">
        <source>Manage your devices</source>
        <translation>Cihazlarını yönet</translation>
    </message>
    <message id="accountPasswordChanged">
        <source>Password changed.</source>
        <translation>Parola değiştirildi.</translation>
    </message>
    <message id="accountDevicesTitle">
        <source>Devices</source>
        <translation>Cihazlar</translation>
    </message>
    <message id="accountDevicesLoadFailed">
        <source>Couldn't load your devices.</source>
        <translation>Cihazların yüklenemedi.</translation>
    </message>
    <message id="accountTryAgain">
        <source>Try again</source>
        <translation>Tekrar dene</translation>
    </message>
    <message id="accountSignOutThis">
        <source>Sign out</source>
        <translation>Çıkış yap</translation>
    </message>
    <message id="accountSignOutDevice">
        <source>Sign out device</source>
        <translation>Oturumu kapat</translation>
    </message>
    <message id="accountThisDevice">
        <source>This device</source>
        <translation>Bu cihaz</translation>
    </message>
    <message id="accountUnknownDevice">
        <source>Unknown device</source>
        <translation>Bilinmeyen cihaz</translation>
    </message>
    <message id="accountAddedOn">
        <source>Added %1</source>
        <translation>%1 tarihinde eklendi</translation>
    </message>
    <message id="accountRevokeOtherTitle">
        <source>Sign out this device?</source>
        <translation>Bu cihazın oturumu kapatılsın mı?</translation>
    </message>
    <message id="accountRevokeOtherBody">
        <source>This signs out the %1 added %2 and erases its queued messages.</source>
        <translation>Bu işlem %2 tarihinde eklenen %1 cihazının oturumunu kapatır ve sırada bekleyen mesajlarını siler.</translation>
    </message>
    <message id="accountRevokeOtherBodyPlain">
        <source>This signs the device out and erases its queued messages.</source>
        <translation>Bu işlem cihazın oturumunu kapatır ve sırada bekleyen mesajlarını siler.</translation>
    </message>
    <message id="accountRevokeWarning">
        <source>If you are doing this because someone may have your password, revoking is not enough on its own — change your password too, or they can simply sign in again.</source>
        <translation>Bunu, biri parolanı biliyor olabileceği için yapıyorsan oturumu kapatmak tek başına yetmez — parolanı da değiştir, yoksa o kişi kolayca yeniden giriş yapabilir.</translation>
    </message>
    <message id="accountEraseTitle">
        <source>Erase and revoke</source>
        <translation>Sil ve oturumu kapat</translation>
    </message>
    <message id="accountEraseBody">
        <source>This permanently erases the messages stored on this device and signs it out. The messages cannot be recovered — they are not backed up anywhere.</source>
        <translation>Bu işlem bu cihazda saklanan mesajları kalıcı olarak siler ve cihazın oturumunu kapatır. Mesajlar kurtarılamaz — hiçbir yerde yedekleri yok.</translation>
    </message>
    <message id="accountEraseAgain">
        <source>Signing in again adds it as a new, empty device.</source>
        <translation>Tekrar giriş yaparsan yeni ve boş bir cihaz olarak eklenir.</translation>
    </message>
    <message id="settingsTitle">
        <source>Settings</source>
        <translation>Ayarlar</translation>
    </message>
    <message id="settingsSectionAccount">
        <source>Account</source>
        <translation>Hesap</translation>
    </message>
    <message id="settingsSectionApp">
        <source>App</source>
        <translation>Uygulama</translation>
    </message>
    <message id="settingsProfile">
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
    <message id="settingsDevices">
        <source>Devices</source>
        <translation>Cihazlar</translation>
    </message>
    <message id="settingsPrivacy">
        <source>Privacy</source>
        <translation>Gizlilik</translation>
    </message>
    <message id="settingsBlockedUsers">
        <source>Blocked users</source>
        <translation>Engellenen kullanıcılar</translation>
    </message>
    <message id="settingsChangePassword">
        <source>Change password</source>
        <translation>Parolayı değiştir</translation>
    </message>
    <message id="settingsYourBots">
        <source>Your bots</source>
        <translation>Botların</translation>
    </message>
    <message id="settingsAppearance">
        <source>Appearance</source>
        <translation>Görünüm</translation>
    </message>
    <message id="settingsLanguage">
        <source>Language</source>
        <translation>Dil</translation>
    </message>
    <message id="settingsMedia">
        <source>Media</source>
        <translation>Medya</translation>
    </message>
    <message id="settingsNotifications">
        <source>Notifications</source>
        <translation>Bildirimler</translation>
    </message>
    <message id="settingsVoiceVideo">
        <source>Voice &amp; Video</source>
        <translation>Ses ve Görüntü</translation>
    </message>
    <message id="settingsWindows">
        <source>Windows</source>
        <translation>Windows</translation>
    </message>
    <message id="settingsStorage">
        <source>Storage</source>
        <translation>Depolama</translation>
    </message>
    <message id="settingsAbout">
        <source>About</source>
        <translation>Hakkında</translation>
    </message>
    <message id="settingsSendFeedback">
        <source>Send feedback</source>
        <translation>Geri bildirim gönder</translation>
    </message>
    <message id="settingsSignOut">
        <source>Sign out</source>
        <translation>Çıkış yap</translation>
    </message>
    <message id="settingsSigningOut">
        <source>Signing out…</source>
        <translation>Çıkış yapılıyor…</translation>
    </message>
    <message id="settingsDeleteAccount">
        <source>Delete account</source>
        <translation>Hesabı sil</translation>
    </message>
    <message id="settingsNotHereYet">
        <source>%1 comes with a later update.</source>
        <translation>%1 sonraki bir güncellemeyle gelecek.</translation>
    </message>
    <message id="settingsThemeSystem">
        <source>System</source>
        <translation>Sistem</translation>
    </message>
    <message id="settingsThemeSystemBody">
        <source>Match your device's light or dark setting</source>
        <translation>Cihazının açık veya koyu tema ayarına uy</translation>
    </message>
    <message id="settingsThemeLight">
        <source>Light</source>
        <translation>Açık</translation>
    </message>
    <message id="settingsThemeLightBody">
        <source>Always use the light theme</source>
        <translation>Her zaman açık temayı kullan</translation>
    </message>
    <message id="settingsThemeDark">
        <source>Dark</source>
        <translation>Koyu</translation>
    </message>
    <message id="settingsThemeDarkBody">
        <source>Always use the dark theme</source>
        <translation>Her zaman koyu temayı kullan</translation>
    </message>
    <message id="settingsSelected">
        <source>Selected</source>
        <translation>Seçili</translation>
    </message>
    <message id="settingsLanguageSystemDefault">
        <source>System default</source>
        <translation>Sistem varsayılanı</translation>
    </message>
    <message id="settingsMediaHeading">
        <source>Auto-download photos, videos and files</source>
        <translation>Fotoğrafları, videoları ve dosyaları otomatik indir</translation>
    </message>
    <message id="settingsMediaNever">
        <source>Never</source>
        <translation>Asla</translation>
    </message>
    <message id="settingsMediaNeverClick">
        <source>Only download originals when you click them</source>
        <translation>Orijinalleri yalnızca tıkladığında indir</translation>
    </message>
    <message id="settingsMediaNeverTap">
        <source>Only download originals when you tap them</source>
        <translation>Orijinalleri yalnızca dokunduğunda indir</translation>
    </message>
    <message id="settingsMediaWifiOnly">
        <source>Wi-Fi only</source>
        <translation>Yalnızca Wi-Fi</translation>
    </message>
    <message id="settingsMediaWifiOnlyClick">
        <source>Download on Wi-Fi, click to download on cellular</source>
        <translation>Wi-Fi'da indir, mobil veride indirmek için tıkla</translation>
    </message>
    <message id="settingsMediaWifiOnlyTap">
        <source>Download on Wi-Fi, tap to download on cellular</source>
        <translation>Wi-Fi'da indir, mobil veride indirmek için dokun</translation>
    </message>
    <message id="settingsMediaAlways">
        <source>Always</source>
        <translation>Her zaman</translation>
    </message>
    <message id="settingsMediaAlwaysBody">
        <source>Download on any network</source>
        <translation>Her ağda indir</translation>
    </message>
    <message id="settingsMediaNoteClick">
        <source>Thumbnails always arrive, on any network. Community originals never download by themselves — you fetch those with a click whatever you choose here.</source>
        <translation>Küçük önizlemeler her ağda her zaman gelir. Topluluk kanallarındaki orijinaller asla kendiliğinden inmez — burada ne seçersen seç, onları bir tıklamayla indirirsin.</translation>
    </message>
    <message id="settingsMediaNoteTap">
        <source>Thumbnails always arrive, on any network. Community originals never download by themselves — you fetch those with a tap whatever you choose here.</source>
        <translation>Küçük önizlemeler her ağda her zaman gelir. Topluluk kanallarındaki orijinaller asla kendiliğinden inmez — burada ne seçersen seç, onları bir dokunuşla indirirsin.</translation>
    </message>
    <message id="settingsReadReceipts">
        <source>Read receipts</source>
        <translation>Okundu bilgisi</translation>
    </message>
    <message id="settingsReadReceiptsBody">
        <source>If turned off, you won't send or see read receipts in 1:1 chats. Delivered receipts are unaffected.</source>
        <translation>Kapatırsan birebir sohbetlerde okundu bilgisi göndermez ve görmezsin. Teslim edildi bilgisi bundan etkilenmez.</translation>
    </message>
    <message id="settingsShowNotifications">
        <source>Show notifications</source>
        <translation>Bildirimleri göster</translation>
    </message>
    <message id="settingsNotificationsBody">
        <source>New messages, mentions and friend requests, while Ravok is open in a tab. Nothing arrives once every Ravok tab is closed.</source>
        <translation>Ravok bir sekmede açıkken yeni mesajlar, bahsetmeler ve arkadaşlık istekleri. Tüm Ravok sekmeleri kapandığında hiçbir şey gelmez.</translation>
    </message>
    <message id="settingsNotificationsBlocked">
        <source>Your browser blocks notifications from Ravok. Allow them from the lock icon in the address bar.</source>
        <translation>Tarayıcın Ravok'un bildirimlerini engelliyor. Adres çubuğundaki kilit simgesinden izin ver.</translation>
    </message>
    <message id="settingsKeepRunning">
        <source>Keep Ravok running when its window is closed</source>
        <translation>Penceresi kapatılınca Ravok çalışmaya devam etsin</translation>
    </message>
    <message id="settingsKeepRunningBody">
        <source>It stays in the tray, where messages and calls still reach you. Quit Ravok in its menu ends it.</source>
        <translation>Sistem tepsisinde kalır, mesajlar ve aramalar sana ulaşmaya devam eder. Menüsündeki Ravok'tan çık onu kapatır.</translation>
    </message>
    <message id="settingsStartWithWindows">
        <source>Start Ravok when Windows starts</source>
        <translation>Windows başlarken Ravok'u başlat</translation>
    </message>
    <message id="settingsStartWithWindowsBody">
        <source>It starts in the tray, so you can be reached without opening it.</source>
        <translation>Sistem tepsisinde başlar, böylece açmadan da sana ulaşılabilir.</translation>
    </message>
    <message id="settingsPrivacyPolicy">
        <source>Privacy policy</source>
        <translation>Gizlilik politikası</translation>
    </message>
    <message id="settingsTermsOfUse">
        <source>Terms of use</source>
        <translation>Kullanım koşulları</translation>
    </message>
    <message id="settingsSupport">
        <source>Support</source>
        <translation>Destek</translation>
    </message>
    <message id="settingsVersion">
        <source>Version</source>
        <translation>Sürüm</translation>
    </message>
    <message id="settingsWhatsNew">
        <source>What's new</source>
        <translation>Yenilikler</translation>
    </message>
    <message id="storageRefetchable">
        <source>Can be downloaded again</source>
        <translation>Yeniden indirilebilir</translation>
    </message>
    <message id="storageRefetchableBody">
        <source>These are still on the server. Freeing one up now just downloads it again when you need it.</source>
        <translation>Bunlar hâlâ sunucuda. Yer açmak için birini silersen, gerektiğinde yeniden indirilir.</translation>
    </message>
    <message id="storageOnlyCopy">
        <source>Only copy on this device</source>
        <translation>Tek kopyası bu cihazda</translation>
    </message>
    <message id="storageOnlyCopyBody">
        <source>The server no longer has these. If you free one up, it is gone for good.</source>
        <translation>Sunucuda artık bunlar yok. Birini silersen sonsuza dek gider.</translation>
    </message>
    <message id="storageFreeUp">
        <source>Free up space</source>
        <translation>Yer aç</translation>
    </message>
    <message id="storageOnlyCopyTitle">
        <source>Delete the only copy?</source>
        <translation>Tek kopya silinsin mi?</translation>
    </message>
    <message id="storageOnlyCopyQuestion">
        <source>“%1” is no longer on the server, so this device holds the only copy. Deleting it cannot be undone.</source>
        <translation>“%1” artık sunucuda yok, bu yüzden tek kopyası bu cihazda. Silme işlemi geri alınamaz.</translation>
    </message>
    <message id="storageDelete">
        <source>Delete</source>
        <translation>Sil</translation>
    </message>
    <message id="storageKeep">
        <source>Keep</source>
        <translation>Sakla</translation>
    </message>
    <message id="storageFreed">
        <source>Freed %1.</source>
        <translation>%1 yer açıldı.</translation>
    </message>
    <message id="storageFreeFailed">
        <source>Couldn't free up “%1”.</source>
        <translation>“%1” kaldırılamadı.</translation>
    </message>
    <message id="storageEmpty">
        <source>No downloaded media yet</source>
        <translation>Henüz indirilmiş medya yok</translation>
    </message>
    <message id="storageLoadFailed">
        <source>Couldn't read this device's media.</source>
        <translation>Bu cihazdaki medya okunamadı.</translation>
    </message>
    <message id="storageTryAgain">
        <source>Try again</source>
        <translation>Tekrar dene</translation>
    </message>
    <message id="deleteAccountGoesAtOnce">
        <source>Your account, profile, devices, friends, server memberships, group chats and the bots you made are deleted at once.</source>
        <translation>Hesabın, profilin, cihazların, arkadaşların, sunucu üyeliklerin, grup sohbetlerin ve yaptığın botlar hemen silinir.</translation>
    </message>
    <message id="deleteAccountMessagesStay">
        <source>Your messages and reactions in server channels stay, shown as Deleted account. Photos and files you sent are kept until they expire, as usual.</source>
        <translation>Sunucu kanallarındaki mesajların ve tepkilerin kalır, Silinmiş hesap adıyla görünür. Gönderdiğin fotoğraflar ve dosyalar her zamanki gibi süreleri dolana kadar kalır.</translation>
    </message>
    <message id="deleteAccountNoUndo">
        <source>This can't be undone. You can sign up again with the same email, as a new account with a new username.</source>
        <translation>Bu geri alınamaz. Aynı e-postayla yeniden kaydolabilirsin; bu, yeni bir kullanıcı adıyla yeni bir hesap olur.</translation>
    </message>
    <message id="deleteAccountLoadFailed">
        <source>Couldn't load your servers and bots.</source>
        <translation>Sunucuların ve botların yüklenemedi.</translation>
    </message>
    <message id="deleteAccountRetry">
        <source>Retry</source>
        <translation>Tekrar dene</translation>
    </message>
    <message id="deleteAccountServersYouOwn">
        <source>Servers you own</source>
        <translation>Sahibi olduğun sunucular</translation>
    </message>
    <message id="deleteAccountServersHint">
        <source>Hand each one over or delete it first. Your account can be deleted once you own none.</source>
        <translation>Önce her birini devret ya da sil. Hiçbir sunucunun sahibi olmadığında hesabın silinebilir.</translation>
    </message>
    <message id="deleteAccountBots">
        <source>Bots deleted with your account</source>
        <translation>Hesabınla birlikte silinecek botlar</translation>
    </message>
    <message id="deleteAccountPassword">
        <source>Password</source>
        <translation>Parola</translation>
    </message>
    <message id="deleteAccountPasswordHint">
        <source>Type your password to delete your account.</source>
        <translation>Hesabını silmek için parolanı yaz.</translation>
    </message>
    <message id="deleteAccountPasswordWrong">
        <source>That isn't your current password.</source>
        <translation>Bu, mevcut parolan değil.</translation>
    </message>
    <message id="deleteAccountShowPassword">
        <source>Show password</source>
        <translation>Parolayı göster</translation>
    </message>
    <message id="deleteAccountHidePassword">
        <source>Hide password</source>
        <translation>Parolayı gizle</translation>
    </message>
    <message id="deleteAccountDeleting">
        <source>Deleting your account…</source>
        <translation>Hesabın siliniyor…</translation>
    </message>
    <message id="deleteAccountConfirmTitle">
        <source>Delete your account?</source>
        <translation>Hesabın silinsin mi?</translation>
    </message>
    <message id="deleteAccountConfirmBody">
        <source>Everything listed here goes at once, and this device is signed out. This can't be undone.</source>
        <translation>Burada yazan her şey hemen gider ve bu cihazdan çıkış yapılır. Bu geri alınamaz.</translation>
    </message>
    <message id="deleteAccountTakenDown">
        <source>Ravok has taken it down, so it can't be handed over. It can only be deleted.</source>
        <translation>Ravok onu kapattı, bu yüzden devredilemez. Yalnızca silinebilir.</translation>
    </message>
    <message id="deleteAccountNobodyElse">
        <source>Nobody else is in it, so it can only be deleted.</source>
        <translation>İçinde başka kimse yok, yalnızca silinebilir.</translation>
    </message>
    <message id="deleteAccountHandOver">
        <source>Hand over</source>
        <translation>Devret</translation>
    </message>
    <message id="deleteAccountDeleteServer">
        <source>Delete server</source>
        <translation>Sunucuyu sil</translation>
    </message>
    <message id="deleteAccountDeleteServerBody">
        <source>This removes the server for everyone and cannot be undone.</source>
        <translation>Bu işlem sunucuyu herkes için kaldırır ve geri alınamaz.</translation>
    </message>
    <message id="deleteAccountHandOverTitle">
        <source>Hand over %1</source>
        <translation>%1 sunucusunu devret</translation>
    </message>
    <message id="deleteAccountChooseOwner">
        <source>Choose who becomes the owner.</source>
        <translation>Yeni sahibi seç.</translation>
    </message>
    <message id="deleteAccountTransferBody">
        <source>Make %1 the owner? You become an ordinary member, immediately and without asking them.</source>
        <translation>%1 sahip yapılsın mı? Sen hemen, ona sorulmadan sıradan bir üye olursun.</translation>
    </message>
    <message id="deleteAccountTransferTitle">
        <source>Transfer ownership</source>
        <translation>Sahipliği devret</translation>
    </message>
    <message id="deleteAccountTransfer">
        <source>Transfer</source>
        <translation>Devret</translation>
    </message>
    <message id="whatsNewTitle">
        <source>What's new</source>
        <translation>Yenilikler</translation>
    </message>
    <message id="whatsNewTitleIn">
        <source>What's new in %1</source>
        <translation>%1 sürümündeki yenilikler</translation>
    </message>
    <message id="whatsNewVersion">
        <source>Version %1</source>
        <translation>Sürüm %1</translation>
    </message>
    <message id="whatsNewGotIt">
        <source>Got it</source>
        <translation>Anladım</translation>
    </message>
    <message id="whatsNewDeafenTitle">
        <source>Deafen</source>
        <translation>Sağırlaştır</translation>
    </message>
    <message id="whatsNewDeafenBody">
        <source>Turn off your sound and your microphone in a voice channel in one press. The room sees you can't hear it.</source>
        <translation>Bir ses kanalında sesini ve mikrofonunu tek dokunuşla kapat. Oda, onu duymadığını görür.</translation>
    </message>
    <message id="whatsNewRejoinTitle">
        <source>Back in the voice channel by itself</source>
        <translation>Ses kanalına kendiliğinden dönüş</translation>
    </message>
    <message id="whatsNewRejoinBody">
        <source>If your connection drops for less than 2 minutes, you rejoin the voice channel on your own, and stay muted if you were.</source>
        <translation>Bağlantın 2 dakikadan kısa bir süre koparsa ses kanalına kendiliğinden yeniden katılırsın; susturulmuşsan susturulmuş kalırsın.</translation>
    </message>
    <message id="whatsNewOutputVolumeTitle">
        <source>Output volume</source>
        <translation>Çıkış ses düzeyi</translation>
    </message>
    <message id="whatsNewOutputVolumeBody">
        <source>Turn every voice in calls and voice channels up to 200%, in Settings › Voice &amp; Video.</source>
        <translation>Aramalardaki ve ses kanallarındaki her sesi yüzde 200'e kadar aç: Ayarlar › Ses ve Görüntü.</translation>
    </message>
    <message id="whatsNewPushToTalkTitle">
        <source>Push to talk</source>
        <translation>Bas-konuş</translation>
    </message>
    <message id="whatsNewPushToTalkBody">
        <source>Your microphone sends only while you hold a key or a mouse side button you choose. Turn it on under Input mode in Settings › Voice &amp; Video.</source>
        <translation>Mikrofonun yalnızca seçtiğin bir tuşu ya da farenin yan tuşunu basılı tuttuğunda ses gönderir. Ayarlar › Ses ve Görüntü'de Giriş modu'ndan aç.</translation>
    </message>
    <message id="whatsNewTestMicrophoneTitle">
        <source>Test microphone</source>
        <translation>Mikrofonu dene</translation>
    </message>
    <message id="whatsNewTestMicrophoneBody">
        <source>Hear your own voice live, with a level line that moves as you speak, in Settings › Voice &amp; Video.</source>
        <translation>Kendi sesini canlı duy; konuştukça seviye çizgisi hareket eder. Ayarlar › Ses ve Görüntü'de.</translation>
    </message>
    <message id="whatsNewToggleShortcutsTitle">
        <source>Mute and Deafen shortcuts</source>
        <translation>Sessize alma ve sağırlaştırma kısayolları</translation>
    </message>
    <message id="whatsNewToggleShortcutsBody">
        <source>Mute or deafen with a key from any screen, in calls too. Pick your own keys in Settings › Voice &amp; Video.</source>
        <translation>Her ekrandan, aramalarda da bir tuşla sessize al ya da sağırlaştır. Tuşları Ayarlar › Ses ve Görüntü'den kendin seç.</translation>
    </message>
    <message id="whatsNewRoomierTitle">
        <source>A roomier voice room</source>
        <translation>Daha ferah ses odası</translation>
    </message>
    <message id="whatsNewRoomierBody">
        <source>Everyone's tile grows to fill the room, however many are in it, and a share you watch takes most of the space.</source>
        <translation>Odada kaç kişi olursa olsun herkesin kutucuğu odayı dolduracak kadar büyür; izlediğin paylaşım alanın çoğunu kaplar.</translation>
    </message>
    <message id="whatsNewWatchShareTitle">
        <source>Watch a share in one tap</source>
        <translation>Paylaşımı tek dokunuşla izle</translation>
    </message>
    <message id="whatsNewWatchShareBody">
        <source>When someone starts sharing their screen, the room tells you, and Watch on their tile opens it.</source>
        <translation>Biri ekranını paylaşmaya başladığında oda sana haber verir; kutucuğundaki İzle paylaşımı açar.</translation>
    </message>
    <message id="whatsNewSidewaysTitle">
        <source>Sideways is full screen</source>
        <translation>Yan çevir, tam ekran</translation>
    </message>
    <message id="whatsNewSidewaysBody">
        <source>Turn your phone sideways while you watch a share and it fills the screen. Turn it upright to go back to the room.</source>
        <translation>Bir paylaşımı izlerken telefonunu yan çevir, ekranı kaplasın. Odaya dönmek için dik tut.</translation>
    </message>
    <message id="whatsNewAutoGainTitle">
        <source>Automatic gain control</source>
        <translation>Otomatik kazanç kontrolü</translation>
    </message>
    <message id="whatsNewAutoGainBody">
        <source>Your voice reaches others at a steady level, even with a quiet microphone. It's on; turn it off in Settings › Voice &amp; Video.</source>
        <translation>Mikrofonun kısık olsa bile sesin karşı tarafa sabit bir seviyede ulaşır. Açık geliyor; Ayarlar › Ses ve Görüntü'den kapatabilirsin.</translation>
    </message>
    <message id="feedbackTitle">
        <source>Send feedback</source>
        <translation>Geri bildirim gönder</translation>
    </message>
    <message id="feedbackBug">
        <source>Bug</source>
        <translation>Hata</translation>
    </message>
    <message id="feedbackIdea">
        <source>Idea</source>
        <translation>Fikir</translation>
    </message>
    <message id="feedbackOther">
        <source>Other</source>
        <translation>Diğer</translation>
    </message>
    <message id="feedbackBugHint">
        <source>What happened, and what did you expect?</source>
        <translation>Ne oldu, ne olmasını bekliyordun?</translation>
    </message>
    <message id="feedbackIdeaHint">
        <source>What would make Ravok better for you?</source>
        <translation>Ravok'u senin için ne daha iyi yapardı?</translation>
    </message>
    <message id="feedbackOtherHint">
        <source>Tell us anything about Ravok.</source>
        <translation>Ravok hakkında aklındaki her şeyi yaz.</translation>
    </message>
    <message id="feedbackSentWith">
        <source>Sent with your words: Ravok %1 on %2. No messages and no screenshots are sent.</source>
        <translation>Yazdıklarınla birlikte gönderilir: %2 üzerinde Ravok %1. Hiçbir mesaj ve ekran görüntüsü gönderilmez.</translation>
    </message>
    <message id="feedbackSend">
        <source>Send</source>
        <translation>Gönder</translation>
    </message>
    <message id="feedbackThanks">
        <source>Thanks for telling us.</source>
        <translation>Bize yazdığın için teşekkürler.</translation>
    </message>
    <message id="accountCancel">
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message id="accountRevokeFailed">
        <source>Couldn't sign that device out.</source>
        <translation>Bu cihazın oturumu kapatılamadı.</translation>
    </message>
    <message id="accountRevoked">
        <source>Signed out the %1 added %2.</source>
        <translation>%2 tarihinde eklenen %1 cihazının oturumu kapatıldı.</translation>
    </message>
    <message id="accountPickerTitle">
        <source>Device limit reached</source>
        <translation>Cihaz sınırına ulaşıldı</translation>
    </message>
    <message id="accountPickerAlreadyOut">
        <source>That device was already signed out — pick another.</source>
        <translation>Bu cihazın oturumu zaten kapatılmış — başka birini seç.</translation>
    </message>
    <message id="accountCodeWrongTries" numerus="yes">
        <source>That code isn't right. %n tries left before this sign-up is cancelled.</source>
        <translation><numerusform>Bu kod doğru değil. Bu kayıt iptal edilmeden önce %n deneme hakkın kaldı.</numerusform></translation>
    </message>
    <message id="accountResetCodeWrongTries" numerus="yes">
        <source>That code isn't right. %n tries left before this code is cancelled.</source>
        <translation><numerusform>Bu kod doğru değil. Bu kod iptal edilmeden önce %n deneme hakkın kaldı.</numerusform></translation>
    </message>
    <message id="accountDevicesSignedIn">
        <source>%1 of %2 signed in.</source>
        <translation>%1 / %2 oturum açık.</translation>
    </message>
    <message id="accountPickerIntro" numerus="yes">
        <source>This account already has its limit of %n devices signed in. Choose one to sign out so this device can take its place.</source>
        <translation><numerusform>Bu hesapta zaten sınır olan %n cihazda oturum açık. Bu cihazın yerini alabilmesi için birinin oturumunu kapat.</numerusform></translation>
    </message>
    <message id="accountDevicesPhrase" numerus="yes">
        <source>%n devices</source>
        <translation><numerusform>%n cihazda</numerusform></translation>
    </message>
    <message id="linkMenuOpen">
        <source>Open link</source>
        <translation>Bağlantıyı aç</translation>
    </message>
    <message id="linkMenuCopy">
        <source>Copy link</source>
        <translation>Bağlantıyı kopyala</translation>
    </message>
    <message id="linkCopied">
        <source>Link copied</source>
        <translation>Bağlantı kopyalandı</translation>
    </message>
    <message id="linkGuardTitle">
        <source>Open this link in your browser?</source>
        <translation>Bu bağlantı tarayıcında açılsın mı?</translation>
    </message>
    <message id="linkJoinGroupTitle">
        <source>Join this group?</source>
        <translation>Bu gruba katılmak istiyor musun?</translation>
    </message>
    <message id="linkJoinGroupConfirm">
        <source>Join group</source>
        <translation>Gruba katıl</translation>
    </message>
    <message id="messageMenuReply">
        <source>Reply</source>
        <translation>Yanıtla</translation>
    </message>
    <message id="messageMenuCopyText">
        <source>Copy text</source>
        <translation>Metni kopyala</translation>
    </message>
    <message id="messageMenuCopySelection">
        <source>Copy</source>
        <translation>Kopyala</translation>
    </message>
    <message id="messageMenuEdit">
        <source>Edit</source>
        <translation>Düzenle</translation>
    </message>
    <message id="messageMenuForward">
        <source>Forward</source>
        <translation>İlet</translation>
    </message>
    <message id="messageMenuRetry">
        <source>Retry</source>
        <translation>Tekrar dene</translation>
    </message>
    <message id="messageMenuReport">
        <source>Report</source>
        <translation>Şikâyet et</translation>
    </message>
    <message id="messageMenuCancelUpload">
        <source>Cancel upload</source>
        <translation>Yüklemeyi iptal et</translation>
    </message>
    <message id="messageMenuDelete">
        <source>Delete</source>
        <translation>Sil</translation>
    </message>
    <message id="messageMenuReact">
        <source>React</source>
        <translation>Tepki ver</translation>
    </message>
    <message id="messageTextCopied">
        <source>Text copied</source>
        <translation>Metin kopyalandı</translation>
    </message>
    <message id="messageDeleteTitle">
        <source>Delete message?</source>
        <translation>Mesaj silinsin mi?</translation>
    </message>
    <message id="messageDeleteBody">
        <source>This deletes the message for everyone. It can't be undone.</source>
        <translation>Bu işlem mesajı herkes için siler. Geri alınamaz.</translation>
    </message>
    <message id="reactionAdd">
        <source>Add reaction</source>
        <translation>Tepki ekle</translation>
    </message>
    <message id="reactionCountOne">
        <source>1 reaction</source>
        <translation>1 tepki</translation>
    </message>
    <message id="reactionCountMany">
        <source>%1 reactions</source>
        <translation>%1 tepki</translation>
    </message>
    <message id="reactionYou">
        <source>You</source>
        <translation>Sen</translation>
    </message>
    <message id="reactionNamesMore">
        <source> and %1 more</source>
        <translation> ve %1 kişi daha</translation>
    </message>
    <message id="reactionsTitle">
        <source>Reactions</source>
        <translation>Tepkiler</translation>
    </message>
    <message id="roomCommunity">
        <source>Community</source>
        <translation>Topluluk</translation>
    </message>
    <message id="roomEncrypted">
        <source>End-to-end encrypted</source>
        <translation>Uçtan uca şifreli</translation>
    </message>
    <message id="roomCommunityLineClick">
        <source>Messages in this channel are encrypted. Click for details.</source>
        <translation>Bu kanaldaki mesajlar şifrelidir. Ayrıntılar için tıkla.</translation>
    </message>
    <message id="roomCommunityLineTap">
        <source>Messages in this channel are encrypted. Tap for details.</source>
        <translation>Bu kanaldaki mesajlar şifrelidir. Ayrıntılar için dokun.</translation>
    </message>
    <message id="roomSecretLine">
        <source>Messages here are end-to-end encrypted. Only the people in this channel can read them.</source>
        <translation>Buradaki mesajlar uçtan uca şifrelidir. Bunları yalnızca bu kanaldaki kişiler okuyabilir.</translation>
    </message>
    <message id="roomChatLine">
        <source>Messages here are end-to-end encrypted. Only the people in this chat can read them.</source>
        <translation>Buradaki mesajlar uçtan uca şifrelidir. Bunları yalnızca bu sohbetteki kişiler okuyabilir.</translation>
    </message>
    <message id="roomCommunityTitle">
        <source>Community channel</source>
        <translation>Topluluk kanalı</translation>
    </message>
    <message id="roomCommunityHistory">
        <source>Everyone who joins this server can read its whole history, including messages sent before they arrived. That is what makes it a community.</source>
        <translation>Bu sunucuya katılan herkes, kendisi gelmeden önce gönderilenler dahil tüm geçmişi okuyabilir. Onu bir topluluk yapan da budur.</translation>
    </message>
    <message id="roomCommunityStored">
        <source>These messages are encrypted on the way and where they are kept.</source>
        <translation>Bu mesajlar hem iletilirken hem de saklandıkları yerde şifrelenir.</translation>
    </message>
    <message id="roomBots">
        <source>Bots</source>
        <translation>Botlar</translation>
    </message>
    <message id="roomBotsParagraph">
        <source>Bots run on their makers' own computers, outside Ravok. A bot gets only the messages meant for it, which are its commands and mentions of it, unless someone who runs the server lets it read every message. Then every member can see that it does, and it reads only what is sent from then on. Whatever a bot gets has left Ravok: deleting a message here doesn't delete the bot's copy. Bots never see direct chats, groups or Secret channels.</source>
        <translation>Botlar, yapımcılarının kendi bilgisayarlarında, Ravok'un dışında çalışır. Sunucuyu yöneten biri ona her mesajı okuma izni vermedikçe bir bot yalnızca kendisine yönelik mesajları, yani komutlarını ve kendisinden bahsedilen mesajları alır. İzin verilirse her üye bunu görebilir ve bot yalnızca o andan sonra gönderilenleri okur. Bir botun aldığı her şey Ravok'tan çıkmıştır: buradaki bir mesajı silmek botun kopyasını silmez. Botlar birebir sohbetleri, grupları ve Gizli kanalları asla görmez.</translation>
    </message>
    <message id="roomBotReadsEverything">
        <source>%1 reads every message here. Its maker's computer gets them.</source>
        <translation>%1 buradaki her mesajı okur. Mesajlar yapımcısının bilgisayarına gider.</translation>
    </message>
    <message id="roomGotIt">
        <source>Got it</source>
        <translation>Anladım</translation>
    </message>
    <message id="roomLive">
        <source>LIVE</source>
        <translation>CANLI</translation>
    </message>
    <message id="roomCameraOn">
        <source>camera on</source>
        <translation>kamera açık</translation>
    </message>
    <message id="conversationsGroup">
        <source>Group</source>
        <translation>Grup</translation>
    </message>
    <message id="conversationsMemberCount">
        <source>%1 members</source>
        <translation>%1 üye</translation>
    </message>
    <message id="callRefusalNoFrameEncryption">
        <source>This browser can't encrypt voice. Update it to call.</source>
        <translation>Bu tarayıcı sesi şifreleyemiyor. Arama yapmak için tarayıcını güncelle.</translation>
    </message>
    <message id="callRefusalAlreadyInCall">
        <source>You're already in a call</source>
        <translation>Zaten bir aramadasın</translation>
    </message>
    <message id="callRefusalMissingIdentity">
        <source>Missing local identity</source>
        <translation>Yerel kimlik eksik</translation>
    </message>
    <message id="callRefusalOneToOneOnly">
        <source>Calls are 1:1 only in this build</source>
        <translation>Bu sürümde yalnızca birebir arama yapılabilir</translation>
    </message>
    <message id="callRefusalNoPeer">
        <source>Could not resolve peer for this chat</source>
        <translation>Bu sohbetin karşı tarafı bulunamadı</translation>
    </message>
    <message id="callRefusalBlocked">
        <source>You blocked this person.</source>
        <translation>Bu kişiyi engelledin.</translation>
    </message>
    <message id="conversationsGroupInfo">
        <source>Group info</source>
        <translation>Grup bilgisi</translation>
    </message>
    <message id="conversationsViewProfile">
        <source>View profile</source>
        <translation>Profili görüntüle</translation>
    </message>
    <message id="conversationsCall">
        <source>Call</source>
        <translation>Sesli ara</translation>
    </message>
    <message id="conversationsVideoCall">
        <source>Video call</source>
        <translation>Görüntülü ara</translation>
    </message>
    <message id="conversationsNewChat">
        <source>New chat</source>
        <translation>Yeni sohbet</translation>
    </message>
    <message id="conversationsNewGroup">
        <source>New group</source>
        <translation>Yeni grup</translation>
    </message>
    <message id="conversationsChats">
        <source>Chats</source>
        <translation>Sohbetler</translation>
    </message>
    <message id="conversationsNewChatOrGroup">
        <source>New chat or group</source>
        <translation>Yeni sohbet ya da grup</translation>
    </message>
    <message id="conversationsLoadFailedTitle">
        <source>Couldn't load this.</source>
        <translation>Bu yüklenemedi.</translation>
    </message>
    <message id="conversationsNotSignedIn">
        <source>Not signed in</source>
        <translation>Oturum açık değil</translation>
    </message>
    <message id="conversationsRetry">
        <source>Retry</source>
        <translation>Tekrar dene</translation>
    </message>
    <message id="conversationsRefreshFailed">
        <source>Couldn't refresh your chats.</source>
        <translation>Sohbetlerin yenilenemedi.</translation>
    </message>
    <message id="conversationsDeviceBanner">
        <source>A new device was added to your account. If this wasn't you, review your devices.</source>
        <translation>Hesabına yeni bir cihaz eklendi. Bu sen değilsen cihazlarını gözden geçir.</translation>
    </message>
    <message id="conversationsReviewDevices">
        <source>Review devices</source>
        <translation>Cihazları gözden geçir</translation>
    </message>
    <message id="conversationsEmptyTitle">
        <source>No conversations yet</source>
        <translation>Henüz sohbet yok</translation>
    </message>
    <message id="conversationsEmptyBody">
        <source>Start one with someone's username.</source>
        <translation>Birinin kullanıcı adıyla bir sohbet başlat.</translation>
    </message>
    <message id="conversationsStartAChat">
        <source>Start a chat</source>
        <translation>Sohbet başlat</translation>
    </message>
    <message id="groupInfoTryLater">
        <source>Try again in a moment.</source>
        <translation>Biraz sonra tekrar dene.</translation>
    </message>
    <message id="groupInfoLoadFailed">
        <source>Couldn't load this group.</source>
        <translation>Bu grup yüklenemedi.</translation>
    </message>
    <message id="groupInfoTryAgain">
        <source>Try again</source>
        <translation>Tekrar dene</translation>
    </message>
    <message id="groupInfoInviteLink">
        <source>Invite link</source>
        <translation>Davet bağlantısı</translation>
    </message>
    <message id="groupInfoRenameGroup">
        <source>Rename group</source>
        <translation>Grubu yeniden adlandır</translation>
    </message>
    <message id="groupInfoPictureMenu">
        <source>Group picture</source>
        <translation>Grup resmi</translation>
    </message>
    <message id="groupInfoSetPicture">
        <source>Set group picture</source>
        <translation>Grup resmi ekle</translation>
    </message>
    <message id="groupInfoReplacePicture">
        <source>Replace group picture</source>
        <translation>Grup resmini değiştir</translation>
    </message>
    <message id="groupInfoRemovePicture">
        <source>Remove group picture</source>
        <translation>Grup resmini kaldır</translation>
    </message>
    <message id="groupInfoAddMember">
        <source>Add member</source>
        <translation>Üye ekle</translation>
    </message>
    <message id="groupInfoLeave">
        <source>Leave group</source>
        <translation>Gruptan ayrıl</translation>
    </message>
    <message id="groupInfoRoleAdmin">
        <source>admin</source>
        <translation>yönetici</translation>
    </message>
    <message id="groupInfoRoleMember">
        <source>member</source>
        <translation>üye</translation>
    </message>
    <message id="groupInfoYouSuffix">
        <source> (you)</source>
        <translation> (sen)</translation>
    </message>
    <message id="groupInfoRemoveMember">
        <source>Remove member</source>
        <translation>Üyeyi çıkar</translation>
    </message>
    <message id="groupInfoNameTitle">
        <source>Group name</source>
        <translation>Grup adı</translation>
    </message>
    <message id="groupInfoSave">
        <source>Save</source>
        <translation>Kaydet</translation>
    </message>
    <message id="groupInfoRenameFailed">
        <source>Couldn't rename the group.</source>
        <translation>Grubun adı değiştirilemedi.</translation>
    </message>
    <message id="groupInfoInviteCopied">
        <source>Copied invite: %1</source>
        <translation>Davet kopyalandı: %1</translation>
    </message>
    <message id="groupInfoInviteFailed">
        <source>Couldn't make an invite link.</source>
        <translation>Davet bağlantısı oluşturulamadı.</translation>
    </message>
    <message id="groupInfoAddFailed">
        <source>Couldn't add them to the group.</source>
        <translation>Seçilen kişiler gruba eklenemedi.</translation>
    </message>
    <message id="groupInfoLeaveTitle">
        <source>Leave group?</source>
        <translation>Gruptan ayrılmak istiyor musun?</translation>
    </message>
    <message id="groupInfoLeaveBody">
        <source>You stop receiving messages from this group. Messages already on this device stay here.</source>
        <translation>Artık bu gruptan mesaj almazsın. Bu cihazda zaten olan mesajlar burada kalır.</translation>
    </message>
    <message id="groupInfoLeaveConfirm">
        <source>Leave</source>
        <translation>Ayrıl</translation>
    </message>
    <message id="groupInfoLeaveFailed">
        <source>Couldn't leave the group.</source>
        <translation>Gruptan ayrılınamadı.</translation>
    </message>
    <message id="groupInfoRemoveTitle">
        <source>Remove %1?</source>
        <translation>%1 çıkarılsın mı?</translation>
    </message>
    <message id="groupInfoRemoveBody">
        <source>They stop receiving new messages in this group. Anything already on their device stays theirs.</source>
        <translation>Bu kişi artık bu gruptaki yeni mesajları almaz. Cihazında zaten olanlar onda kalır.</translation>
    </message>
    <message id="groupInfoRemoveConfirm">
        <source>Remove</source>
        <translation>Çıkar</translation>
    </message>
    <message id="groupInfoRemoveFailed">
        <source>Couldn't remove them from the group.</source>
        <translation>Bu kişi gruptan çıkarılamadı.</translation>
    </message>
    <message id="groupInfoPictureUpdated">
        <source>Group picture updated</source>
        <translation>Grup resmi güncellendi</translation>
    </message>
    <message id="groupInfoPictureRemoved">
        <source>Group picture removed</source>
        <translation>Grup resmi kaldırıldı</translation>
    </message>
    <message id="groupInfoPictureRemoveFailed">
        <source>Couldn't remove the group picture.</source>
        <translation>Grup resmi kaldırılamadı.</translation>
    </message>
    <message id="startChatEnterUsername">
        <source>Enter a username.</source>
        <translation>Bir kullanıcı adı gir.</translation>
    </message>
    <message id="startChatNoBots">
        <source>Bots can't be in direct chats or groups.</source>
        <translation>Botlar birebir sohbetlere veya gruplara katılamaz.</translation>
    </message>
    <message id="startChatNoSuchUser">
        <source>No user with that username.</source>
        <translation>Bu kullanıcı adına sahip kimse yok.</translation>
    </message>
    <message id="startChatLookupFailed">
        <source>Lookup failed.</source>
        <translation>Arama başarısız oldu.</translation>
    </message>
    <message id="startChatPrompt">
        <source>Enter the username of the person you want to chat with.</source>
        <translation>Sohbet etmek istediğin kişinin kullanıcı adını gir.</translation>
    </message>
    <message id="startChatUsername">
        <source>Username</source>
        <translation>Kullanıcı adı</translation>
    </message>
    <message id="startChatCancel">
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message id="newChatFailed">
        <source>Couldn't start the chat.</source>
        <translation>Sohbet başlatılamadı.</translation>
    </message>
    <message id="createGroupMembers">
        <source>Members</source>
        <translation>Üyeler</translation>
    </message>
    <message id="createGroupPickTwo">
        <source>Pick at least two other members</source>
        <translation>En az iki üye daha seç</translation>
    </message>
    <message id="createGroupNameRequired">
        <source>Name required</source>
        <translation>Ad gerekli</translation>
    </message>
    <message id="createGroupGroupNameRequired">
        <source>Group name required</source>
        <translation>Grup adı gerekli</translation>
    </message>
    <message id="createGroupFailed">
        <source>Couldn't create the group.</source>
        <translation>Grup oluşturulamadı.</translation>
    </message>
    <message id="createGroupCreate">
        <source>Create</source>
        <translation>Oluştur</translation>
    </message>
    <message id="createGroupNext">
        <source>Next</source>
        <translation>İleri</translation>
    </message>
    <message id="createGroupBack">
        <source>Back</source>
        <translation>Geri</translation>
    </message>
    <message id="newChatStarting">
        <source>Starting the chat…</source>
        <translation>Sohbet başlatılıyor…</translation>
    </message>
    <message id="groupInfoBack">
        <source>Back</source>
        <translation>Geri</translation>
    </message>
    <message id="chatToday">
        <source>Today</source>
        <translation>Bugün</translation>
    </message>
    <message id="chatYesterday">
        <source>Yesterday</source>
        <translation>Dün</translation>
    </message>
    <message id="chatNoticeAddedDevice">
        <source>%1 added a new device</source>
        <translation>%1 yeni bir cihaz ekledi</translation>
    </message>
    <message id="chatNoticeSomeoneAddedDevice">
        <source>Someone added a new device</source>
        <translation>Biri yeni bir cihaz ekledi</translation>
    </message>
    <message id="chatNoticeAddedYou">
        <source>%1 added you today. Messages from before you were added aren't available here.</source>
        <translation>%1 seni bugün ekledi. Eklenmeden önceki mesajlar burada görüntülenemez.</translation>
    </message>
    <message id="chatNoticeYouJoined">
        <source>You joined today. Messages from before you joined aren't available here.</source>
        <translation>Bugün katıldın. Katılmadan önceki mesajlar burada görüntülenemez.</translation>
    </message>
    <message id="chatNoticeLeft">
        <source>%1 left</source>
        <translation>%1 ayrıldı</translation>
    </message>
    <message id="chatNoticeRemovedBy">
        <source>%1 was removed by %2</source>
        <translation>%1, %2 tarafından çıkarıldı</translation>
    </message>
    <message id="chatNoticeAddedBy">
        <source>%1 was added by %2</source>
        <translation>%1, %2 tarafından eklendi</translation>
    </message>
    <message id="chatNoticeJoined">
        <source>%1 joined</source>
        <translation>%1 katıldı</translation>
    </message>
    <message id="chatDeletedByAuthor">
        <source>This message was deleted</source>
        <translation>Bu mesaj silindi</translation>
    </message>
    <message id="chatRemovedByAdmin">
        <source>Removed by an admin</source>
        <translation>Bir yönetici tarafından kaldırıldı</translation>
    </message>
    <message id="chatRemovedByModerator">
        <source>Removed by a moderator</source>
        <translation>Bir moderatör tarafından kaldırıldı</translation>
    </message>
    <message id="chatQuoteDeleted">
        <source>Original message was deleted</source>
        <translation>Asıl mesaj silindi</translation>
    </message>
    <message id="chatPhoto">
        <source>Photo</source>
        <translation>Fotoğraf</translation>
    </message>
    <message id="chatVideo">
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message id="chatFile">
        <source>File</source>
        <translation>Dosya</translation>
    </message>
    <message id="chatDeliverySending">
        <source>Sending</source>
        <translation>Gönderiliyor</translation>
    </message>
    <message id="chatDeliverySent">
        <source>Sent</source>
        <translation>Gönderildi</translation>
    </message>
    <message id="chatDeliveryDelivered">
        <source>Delivered</source>
        <translation>Teslim edildi</translation>
    </message>
    <message id="chatDeliveryRead">
        <source>Read</source>
        <translation>Okundu</translation>
    </message>
    <message id="chatDeliveryNotSent">
        <source>Not sent</source>
        <translation>Gönderilmedi</translation>
    </message>
    <message id="chatNotSentPrefix">
        <source>Not sent · </source>
        <translation>Gönderilmedi · </translation>
    </message>
    <message id="chatClickToRetry">
        <source>Click to retry</source>
        <translation>Tekrar denemek için tıkla</translation>
    </message>
    <message id="chatTapToRetry">
        <source>Tap to retry</source>
        <translation>Tekrar denemek için dokun</translation>
    </message>
    <message id="chatEdited">
        <source>(edited)</source>
        <translation>(düzenlendi)</translation>
    </message>
    <message id="chatForwarded">
        <source>Forwarded</source>
        <translation>İletildi</translation>
    </message>
    <message id="chatUnreadableMessage">
        <source>This message could not be displayed</source>
        <translation>Bu mesaj görüntülenemedi</translation>
    </message>
    <message id="chatAccountWasDeleted">
        <source>This account was deleted.</source>
        <translation>Bu hesap silindi.</translation>
    </message>
    <message id="chatYou">
        <source>You</source>
        <translation>Sen</translation>
    </message>
    <message id="chatReplyingTo">
        <source>Replying to %1</source>
        <translation>Yanıt: %1</translation>
    </message>
    <message id="chatCancelReply">
        <source>Cancel reply</source>
        <translation>Yanıtı iptal et</translation>
    </message>
    <message id="chatShowTheMessage">
        <source>Show the message</source>
        <translation>Mesajı göster</translation>
    </message>
    <message id="chatTileCouldNotDisplay">
        <source>could not be displayed</source>
        <translation>görüntülenemedi</translation>
    </message>
    <message id="chatTileNoLongerAvailableState">
        <source>no longer available</source>
        <translation>artık mevcut değil</translation>
    </message>
    <message id="chatTileNotSentClick">
        <source>not sent, click to retry</source>
        <translation>gönderilmedi, tekrar denemek için tıkla</translation>
    </message>
    <message id="chatTileNotSentTap">
        <source>not sent, tap to retry</source>
        <translation>gönderilmedi, tekrar denemek için dokun</translation>
    </message>
    <message id="chatTileUploading">
        <source>uploading</source>
        <translation>yükleniyor</translation>
    </message>
    <message id="chatTileWaitingAhead">
        <source>waiting to upload, %1 ahead</source>
        <translation>yüklenmeyi bekliyor, önünde %1 dosya var</translation>
    </message>
    <message id="chatTileCancels">
        <source>, × cancels</source>
        <translation>, × iptal eder</translation>
    </message>
    <message id="chatTileDownloading">
        <source>downloading</source>
        <translation>indiriliyor</translation>
    </message>
    <message id="chatTileDownloadFailedClick">
        <source>download failed, click to retry</source>
        <translation>indirilemedi, tekrar denemek için tıkla</translation>
    </message>
    <message id="chatTileDownloadFailedTap">
        <source>download failed, tap to retry</source>
        <translation>indirilemedi, tekrar denemek için dokun</translation>
    </message>
    <message id="chatTileClickToDownload">
        <source>click to download</source>
        <translation>indirmek için tıkla</translation>
    </message>
    <message id="chatTileTapToDownload">
        <source>tap to download</source>
        <translation>indirmek için dokun</translation>
    </message>
    <message id="chatTileClickToPlay">
        <source>click to play</source>
        <translation>oynatmak için tıkla</translation>
    </message>
    <message id="chatTileTapToPlay">
        <source>tap to play</source>
        <translation>oynatmak için dokun</translation>
    </message>
    <message id="chatNoLongerAvailable">
        <source>No longer available</source>
        <translation>Artık mevcut değil</translation>
    </message>
    <message id="chatWhy">
        <source>Why?</source>
        <translation>Neden?</translation>
    </message>
    <message id="chatQueueAhead">
        <source>%1 ahead</source>
        <translation>Önünde %1</translation>
    </message>
    <message id="chatStorageLowToast">
        <source>Storage is low, so downloads are paused. Free up space to continue.</source>
        <translation>Depolama alanı azaldığı için indirmeler duraklatıldı. Devam etmek için yer aç.</translation>
    </message>
    <message id="chatOpen">
        <source>Open</source>
        <translation>Aç</translation>
    </message>
    <message id="chatSaveAs">
        <source>Save as…</source>
        <translation>Farklı kaydet…</translation>
    </message>
    <message id="chatShowInFolder">
        <source>Show in folder</source>
        <translation>Klasörde göster</translation>
    </message>
    <message id="chatWhereThePhotoWent">
        <source>Where the photo went</source>
        <translation>Fotoğraf nereye gitti</translation>
    </message>
    <message id="chatGotIt">
        <source>Got it</source>
        <translation>Anladım</translation>
    </message>
    <message id="chatWhyConversation">
        <source>Photos are held on the server only long enough to reach everyone in the conversation, and are then removed. The message stays; the picture does not.</source>
        <translation>Fotoğraflar sunucuda yalnızca sohbetteki herkese ulaşacak kadar tutulur, sonra silinir. Mesaj kalır; resim kalmaz.</translation>
    </message>
    <message id="chatWhyChannel">
        <source>Photos are held on the server only long enough to reach everyone in this channel, and are then removed. The message stays; the picture does not.</source>
        <translation>Fotoğraflar sunucuda yalnızca bu kanaldaki herkese ulaşacak kadar tutulur, sonra silinir. Mesaj kalır; resim kalmaz.</translation>
    </message>
    <message id="chatWhyKept">
        <source>Nothing was removed from this device. A photo you opened while it was there is still yours — and it is the only copy there is.</source>
        <translation>Bu cihazdan hiçbir şey silinmedi. Sunucudayken açtığın bir fotoğraf hâlâ senin — ve var olan tek kopyası o.</translation>
    </message>
    <message id="chatFileUnreadable">
        <source>This file could not be displayed</source>
        <translation>Bu dosya görüntülenemedi</translation>
    </message>
    <message id="chatVideoAwakeReason">
        <source>Playing a video</source>
        <translation>Video oynatılıyor</translation>
    </message>
    <message id="chatVideoPosition">
        <source>Position</source>
        <translation>Konum</translation>
    </message>
    <message id="chatVideoPlay">
        <source>Play</source>
        <translation>Oynat</translation>
    </message>
    <message id="chatVideoPause">
        <source>Pause</source>
        <translation>Duraklat</translation>
    </message>
    <message id="chatVideoMute">
        <source>Mute</source>
        <translation>Sesi kapat</translation>
    </message>
    <message id="chatVideoUnmute">
        <source>Unmute</source>
        <translation>Sesi aç</translation>
    </message>
    <message id="chatVideoUnplayable">
        <source>This video can't be played on this device.</source>
        <translation>Bu video bu cihazda oynatılamıyor.</translation>
    </message>
    <message id="chatOpenRunnableTitle">
        <source>Open this %1 file?</source>
        <translation>Bu %1 dosyası açılsın mı?</translation>
    </message>
    <message id="chatOpenRunnableText">
        <source>Opening “%1” can run a program on this computer. Anyone can name a file to look like a document, so open it only if you were expecting it.</source>
        <translation>“%1” dosyasını açmak bu bilgisayarda bir program çalıştırabilir. Herkes bir dosyaya belge gibi görünen bir ad verebilir; bu yüzden yalnızca bu dosyayı bekliyorduysanız açın.</translation>
    </message>
    <message id="chatOpenAnyway">
        <source>Open anyway</source>
        <translation>Yine de aç</translation>
    </message>
    <message id="chatBack">
        <source>Back</source>
        <translation>Geri</translation>
    </message>
    <message id="commandGroupRecent">
        <source>Recent</source>
        <translation>Son sohbetler</translation>
    </message>
    <message id="commandGroupPeople">
        <source>People</source>
        <translation>Kişiler</translation>
    </message>
    <message id="commandGroupChannels">
        <source>Channels</source>
        <translation>Kanallar</translation>
    </message>
    <message id="commandGroupChats">
        <source>Chats</source>
        <translation>Sohbetler</translation>
    </message>
    <message id="commandGroupStart">
        <source>Start</source>
        <translation>Başlat</translation>
    </message>
    <message id="commandGroupServers">
        <source>Servers</source>
        <translation>Sunucular</translation>
    </message>
    <message id="commandStartChatWith">
        <source>Start a chat with %1</source>
        <translation>%1 ile sohbet başlat</translation>
    </message>
    <message id="commandNewDirectChat">
        <source>New direct chat</source>
        <translation>Yeni birebir sohbet</translation>
    </message>
    <message id="commandDirectChat">
        <source>Direct chat</source>
        <translation>Birebir sohbet</translation>
    </message>
    <message id="commandMemberCount">
        <source>%1 members</source>
        <translation>%1 üye</translation>
    </message>
    <message id="commandMenuNoRecent">
        <source>No recent chats.</source>
        <translation>Son sohbet yok.</translation>
    </message>
    <message id="commandMenuNothingMatches">
        <source>Nothing matches.</source>
        <translation>Eşleşen bir şey yok.</translation>
    </message>
    <message id="commandMenuBarrier">
        <source>Close the command menu</source>
        <translation>Komut menüsünü kapat</translation>
    </message>
    <message id="commandMenuLabel">
        <source>Command menu</source>
        <translation>Komut menüsü</translation>
    </message>
    <message id="commandMenuHint">
        <source>Search people, channels, chats and servers</source>
        <translation>Kişi, kanal, sohbet ve sunucu ara</translation>
    </message>
    <message id="commandMenuMove">
        <source>↑↓ move</source>
        <translation>↑↓ gezin</translation>
    </message>
    <message id="commandMenuOpen">
        <source>↵ open</source>
        <translation>↵ aç</translation>
    </message>
    <message id="commandMenuSearch">
        <source>Search</source>
        <translation>Ara</translation>
    </message>
    <message id="commandTextChannel">
        <source>Text channel</source>
        <translation>Metin kanalı</translation>
    </message>
    <message id="commandVoiceChannel">
        <source>Voice channel</source>
        <translation>Ses kanalı</translation>
    </message>
    <message id="commandSecretChannel">
        <source>Secret channel</source>
        <translation>Gizli kanal</translation>
    </message>
    <message id="homeSigningIn">
        <source>Signing in</source>
        <translation>Giriş yapılıyor</translation>
    </message>
    <message id="homeAccountLabel">
        <source>%1 · Settings (%2)</source>
        <translation>%1 · Ayarlar (%2)</translation>
    </message>
    <message id="homeChats">
        <source>Chats</source>
        <translation>Sohbetler</translation>
    </message>
    <message id="homeFriends">
        <source>Friends</source>
        <translation>Arkadaşlar</translation>
    </message>
    <message id="homeServers">
        <source>Servers</source>
        <translation>Sunucular</translation>
    </message>
    <message id="homeSettings">
        <source>Settings</source>
        <translation>Ayarlar</translation>
    </message>
    <message id="homeYou">
        <source>You</source>
        <translation>Sen</translation>
    </message>
    <message id="homeRailLabel">
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message id="homeSendFeedback">
        <source>Send feedback</source>
        <translation>Geri bildirim gönder</translation>
    </message>
    <message id="homeJoinOrCreateServer">
        <source>Join or create a server</source>
        <translation>Sunucuya katıl ya da sunucu oluştur</translation>
    </message>
    <message id="homeServerTileOneMention">
        <source>%1, 1 mention</source>
        <translation>%1, 1 bahsetme</translation>
    </message>
    <message id="homeServerTileMentions">
        <source>%1, %2 mentions</source>
        <translation>%1, %2 bahsetme</translation>
    </message>
    <message id="homeServerTileUnread">
        <source>%1, unread</source>
        <translation>%1, okunmamış</translation>
    </message>
    <message id="voiceOccupantSomeone">
        <source>Someone</source>
        <translation>Biri</translation>
    </message>
    <message id="chatGroupTitle">
        <source>Group (%1)</source>
        <translation>Grup (%1)</translation>
    </message>
    <message id="chatForwarding">
        <source>Forwarding…</source>
        <translation>İletiliyor…</translation>
    </message>
    <message id="chatForwardingProgress">
        <source>Forwarding %1 of %2…</source>
        <translation>İletiliyor: %1/%2…</translation>
    </message>
    <message id="chatForwardedSome">
        <source>Forwarded to %1 of %2. Couldn't forward to %3</source>
        <translation>%2 yerden %1 tanesine iletildi. İletilemedi: %3</translation>
    </message>
    <message id="chatForwardFailedTo">
        <source>Couldn't forward to %1</source>
        <translation>İletilemedi: %1</translation>
    </message>
    <message id="chatForwardedOne">
        <source>Forwarded</source>
        <translation>İletildi</translation>
    </message>
    <message id="chatForwardedTo">
        <source>Forwarded to %1</source>
        <translation>%1 yere iletildi</translation>
    </message>
    <message id="chatPreviewThumbLabel">
        <source>%1 of %2, %3</source>
        <translation>%1/%2, %3</translation>
    </message>
    <message id="chatPreviewDiscard">
        <source>Discard</source>
        <translation>Vazgeç</translation>
    </message>
    <message id="chatPreviewCaption">
        <source>Add a caption</source>
        <translation>Açıklama ekle</translation>
    </message>
    <message id="chatPreviewSend">
        <source>Send</source>
        <translation>Gönder</translation>
    </message>
    <message id="chatPreviewCommunityNotice">
        <source>Photos sent here are encrypted.</source>
        <translation>Buraya gönderilen fotoğraflar şifrelenir.</translation>
    </message>
    <message id="chatMessageNotOnDevice">
        <source>This message isn't on this device</source>
        <translation>Bu mesaj bu cihazda yok</translation>
    </message>
    <message id="chatComposerHintNamed">
        <source>Message %1</source>
        <translation>%1 için mesaj</translation>
    </message>
    <message id="chatComposerHint">
        <source>Message</source>
        <translation>Mesaj</translation>
    </message>
    <message id="chatNoMessages">
        <source>No messages yet</source>
        <translation>Henüz mesaj yok</translation>
    </message>
    <message id="chatPredatesDevice">
        <source>Messages from before you added this device aren't available here.</source>
        <translation>Bu cihazı eklemeden önceki mesajlar burada görüntülenemez.</translation>
    </message>
    <message id="chatJumpToLatest">
        <source>Jump to latest</source>
        <translation>En yeniye git</translation>
    </message>
    <message id="chatDeletedAccount">
        <source>You can't reply to a deleted account.</source>
        <translation>Silinmiş bir hesaba yanıt veremezsin.</translation>
    </message>
    <message id="chatAttach">
        <source>Attach</source>
        <translation>Ekle</translation>
    </message>
    <message id="chatWorkspacePick">
        <source>Pick a conversation.</source>
        <translation>Bir sohbet seç.</translation>
    </message>
    <message id="chatWorkspaceChats">
        <source>Chats</source>
        <translation>Sohbetler</translation>
    </message>
    <message id="chatBlockedBanner">
        <source>You blocked this person.</source>
        <translation>Bu kişiyi engelledin.</translation>
    </message>
    <message id="friendStateOnline">
        <source>Online</source>
        <translation>Çevrimiçi</translation>
    </message>
    <message id="friendStateAway">
        <source>Away</source>
        <translation>Uzakta</translation>
    </message>
    <message id="friendStateOffline">
        <source>Offline</source>
        <translation>Çevrimdışı</translation>
    </message>
    <message id="homeJoinServer">
        <source>Join a server</source>
        <translation>Sunucuya katıl</translation>
    </message>
    <message id="homeCreateServer">
        <source>Create a server</source>
        <translation>Sunucu oluştur</translation>
    </message>
    <message id="chatForwardTitle">
        <source>Forward to…</source>
        <translation>Şuraya ilet…</translation>
    </message>
    <message id="chatForwardChooseUpTo">
        <source>Choose up to 5</source>
        <translation>En fazla 5 seç</translation>
    </message>
    <message id="chatForwardChosen">
        <source>%1 of %2 chosen</source>
        <translation>%1/%2 seçildi</translation>
    </message>
    <message id="chatForwardCancel">
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message id="chatForwardForward">
        <source>Forward</source>
        <translation>İlet</translation>
    </message>
    <message id="chatForwardSend">
        <source>Send</source>
        <translation>Gönder</translation>
    </message>
    <message id="chatForwardSendCount">
        <source>Send (%1)</source>
        <translation>Gönder (%1)</translation>
    </message>
    <message id="chatForwardEncryptedNotice">
        <source>Messages forwarded to a server are encrypted.</source>
        <translation>Sunucuya iletilen mesajlar şifrelenir.</translation>
    </message>
    <message id="chatForwardSearch">
        <source>Search</source>
        <translation>Ara</translation>
    </message>
    <message id="chatForwardClearSearch">
        <source>Clear search</source>
        <translation>Aramayı temizle</translation>
    </message>
    <message id="chatForwardLoadFailed">
        <source>Couldn't load your chats.</source>
        <translation>Sohbetlerin yüklenemedi.</translation>
    </message>
    <message id="chatForwardNothingSent">
        <source>Nothing was sent.</source>
        <translation>Hiçbir şey gönderilmedi.</translation>
    </message>
    <message id="chatForwardTryAgain">
        <source>Try again</source>
        <translation>Tekrar dene</translation>
    </message>
    <message id="chatForwardNoChats">
        <source>No chats to forward to</source>
        <translation>İletilecek sohbet yok</translation>
    </message>
    <message id="chatForwardNoChannels">
        <source>No channels to forward to</source>
        <translation>İletilecek kanal yok</translation>
    </message>
    <message id="chatForwardNoMatch">
        <source>No match for “%1”</source>
        <translation>“%1” ile eşleşen yok</translation>
    </message>
    <message id="chatForwardCommunityChannels">
        <source>Community channels</source>
        <translation>Topluluk kanalları</translation>
    </message>
    <message id="chatForwardOtherChats">
        <source>Other chats</source>
        <translation>Diğer sohbetler</translation>
    </message>
    <message id="chatForwardSecretChannels">
        <source>Secret channels</source>
        <translation>Gizli kanallar</translation>
    </message>
    <message id="chatForwardCost">
        <source>Downloads and re-uploads</source>
        <translation>İndirilip yeniden yüklenir</translation>
    </message>
    <message id="friendsTitle">
        <source>Friends</source>
        <translation>Arkadaşlar</translation>
    </message>
    <message id="friendsAddFriend">
        <source>Add friend</source>
        <translation>Arkadaş ekle</translation>
    </message>
    <message id="friendsRequests">
        <source>Requests</source>
        <translation>İstekler</translation>
    </message>
    <message id="friendsAll">
        <source>All</source>
        <translation>Tümü</translation>
    </message>
    <message id="friendsOnline">
        <source>Online</source>
        <translation>Çevrimiçi</translation>
    </message>
    <message id="friendsDecline">
        <source>Decline</source>
        <translation>Reddet</translation>
    </message>
    <message id="friendsAccept">
        <source>Accept</source>
        <translation>Kabul et</translation>
    </message>
    <message id="friendsPendingSentByYou">
        <source>Pending — sent by you</source>
        <translation>Beklemede — sen gönderdin</translation>
    </message>
    <message id="friendsCancel">
        <source>Cancel</source>
        <translation>İptal et</translation>
    </message>
    <message id="friendsMessage">
        <source>Message</source>
        <translation>Mesaj gönder</translation>
    </message>
    <message id="friendsCall">
        <source>Call</source>
        <translation>Sesli ara</translation>
    </message>
    <message id="friendsVideoCall">
        <source>Video call</source>
        <translation>Görüntülü ara</translation>
    </message>
    <message id="friendsUnfriend">
        <source>Unfriend</source>
        <translation>Arkadaşlıktan çıkar</translation>
    </message>
    <message id="friendsUnfriendBody">
        <source>Remove %1 from your friends?</source>
        <translation>%1 arkadaşlarından çıkarılsın mı?</translation>
    </message>
    <message id="friendsRemove">
        <source>Remove</source>
        <translation>Çıkar</translation>
    </message>
    <message id="friendsEmptyTitle">
        <source>No friends yet</source>
        <translation>Henüz arkadaşın yok</translation>
    </message>
    <message id="friendsEmptyBody">
        <source>Add someone by their exact username.</source>
        <translation>Birini tam kullanıcı adıyla ekle.</translation>
    </message>
    <message id="friendsAddAFriend">
        <source>Add a friend</source>
        <translation>Arkadaş ekle</translation>
    </message>
    <message id="friendsUsername">
        <source>Username</source>
        <translation>Kullanıcı adı</translation>
    </message>
    <message id="friendsSendRequest">
        <source>Send request</source>
        <translation>İstek gönder</translation>
    </message>
    <message id="friendsUnknownName">
        <source>No one by that name.</source>
        <translation>Bu adda biri yok.</translation>
    </message>
    <message id="pickerSearch">
        <source>Search friends or add by @username</source>
        <translation>Arkadaşlarında ara ya da @kullanıcıadı ile ekle</translation>
    </message>
    <message id="pickerAddUsername">
        <source>Add @%1</source>
        <translation>@%1 ekle</translation>
    </message>
    <message id="pickerNotAFriend">
        <source>Not in your friends — look them up</source>
        <translation>Arkadaşların arasında değil — kullanıcıyı bul</translation>
    </message>
    <message id="pickerAdded">
        <source>Added</source>
        <translation>Eklendi</translation>
    </message>
    <message id="pickerRemove">
        <source>Remove</source>
        <translation>Kaldır</translation>
    </message>
    <message id="pickerAlreadyMember">
        <source>Already in this group</source>
        <translation>Zaten bu grupta</translation>
    </message>
    <message id="pickerLookupFailed">
        <source>Lookup failed.</source>
        <translation>Arama başarısız oldu.</translation>
    </message>
    <message id="pickerBot">
        <source>Bots can't be in direct chats or groups.</source>
        <translation>Botlar birebir sohbetlere veya gruplara katılamaz.</translation>
    </message>
    <message id="pickerNoMatch">
        <source>No friend matches.</source>
        <translation>Eşleşen arkadaş yok.</translation>
    </message>
    <message id="pickerTypeFull">
        <source>Type a full username to look someone up.</source>
        <translation>Birini bulmak için tam kullanıcı adını yaz.</translation>
    </message>
    <message id="pickerAdd">
        <source>Add</source>
        <translation>Ekle</translation>
    </message>
    <message id="pickerCancel">
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message id="cropTitle">
        <source>Crop photo</source>
        <translation>Fotoğrafı kırp</translation>
    </message>
    <message id="cropHint">
        <source>Drag to move · pinch or scroll to zoom</source>
        <translation>Taşımak için sürükle · yakınlaştırmak için iki parmakla sıkıştır ya da kaydır</translation>
    </message>
    <message id="cropUse">
        <source>Use photo</source>
        <translation>Fotoğrafı kullan</translation>
    </message>
    <message id="cropUnopenable">
        <source>That image couldn't be opened.</source>
        <translation>Bu görsel açılamadı.</translation>
    </message>
    <message id="cropFailed">
        <source>Couldn't crop that photo. Try again.</source>
        <translation>Bu fotoğraf kırpılamadı. Tekrar dene.</translation>
    </message>
    <message id="pictureRateLimited">
        <source>You've changed pictures too often. Try again in a while.</source>
        <translation>Resimleri çok sık değiştirdin. Bir süre sonra tekrar dene.</translation>
    </message>
    <message id="pictureBadFormat">
        <source>That file isn't a JPEG, PNG or still WebP.</source>
        <translation>Bu dosya JPEG, PNG ya da hareketsiz WebP değil.</translation>
    </message>
    <message id="pictureFailedPhoto">
        <source>Couldn't update your photo. Try again.</source>
        <translation>Fotoğrafın güncellenemedi. Tekrar dene.</translation>
    </message>
    <message id="pictureFailedGroup">
        <source>Couldn't update your group picture. Try again.</source>
        <translation>Grup resmi güncellenemedi. Tekrar dene.</translation>
    </message>
    <message id="pictureFailedServer">
        <source>Couldn't update your server picture. Try again.</source>
        <translation>Sunucu resmi güncellenemedi. Tekrar dene.</translation>
    </message>
    <message id="pictureFailedBot">
        <source>Couldn't update the bot's picture. Try again.</source>
        <translation>Botun resmi güncellenemedi. Tekrar dene.</translation>
    </message>
    <message id="pictureTooLargePhoto">
        <source>That picture is too large to use as a photo.</source>
        <translation>Bu resim profil fotoğrafı olarak kullanılamayacak kadar büyük.</translation>
    </message>
    <message id="pictureTooLargeGroup">
        <source>That picture is too large to use as a group picture.</source>
        <translation>Bu resim grup resmi olarak kullanılamayacak kadar büyük.</translation>
    </message>
    <message id="pictureTooLargeServer">
        <source>That picture is too large to use as a server picture.</source>
        <translation>Bu resim sunucu resmi olarak kullanılamayacak kadar büyük.</translation>
    </message>
    <message id="pictureTooLargeBot">
        <source>That picture is too large to use as a bot's picture.</source>
        <translation>Bu resim bot resmi olarak kullanılamayacak kadar büyük.</translation>
    </message>
    <message id="profileTitle">
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
    <message id="profileLoadFailed">
        <source>Couldn't load your profile.</source>
        <translation>Profilin yüklenemedi.</translation>
    </message>
    <message id="profileTryLater">
        <source>Try again in a moment.</source>
        <translation>Biraz sonra tekrar dene.</translation>
    </message>
    <message id="profileTryAgain">
        <source>Try again</source>
        <translation>Tekrar dene</translation>
    </message>
    <message id="profileHandle">
        <source>@%1 · your permanent handle</source>
        <translation>@%1 · kalıcı kullanıcı adın</translation>
    </message>
    <message id="profileDisplayName">
        <source>Display name</source>
        <translation>Görünen ad</translation>
    </message>
    <message id="profileDisplayNameHelp">
        <source>What people see instead of your handle.</source>
        <translation>İnsanların kullanıcı adın yerine gördüğü ad.</translation>
    </message>
    <message id="profileBio">
        <source>Bio</source>
        <translation>Biyografi</translation>
    </message>
    <message id="profileBioHelp">
        <source>A little about you.</source>
        <translation>Biraz kendinden bahset.</translation>
    </message>
    <message id="profileSave">
        <source>Save</source>
        <translation>Kaydet</translation>
    </message>
    <message id="profileSaved">
        <source>Saved</source>
        <translation>Kaydedildi</translation>
    </message>
    <message id="profileWhoCanSee">
        <source>Who can see your profile</source>
        <translation>Profilini kimler görebilir</translation>
    </message>
    <message id="profileFriendsOnly">
        <source>Friends only</source>
        <translation>Yalnızca arkadaşlar</translation>
    </message>
    <message id="profileEveryone">
        <source>Everyone</source>
        <translation>Herkes</translation>
    </message>
    <message id="profileVisiblePublic">
        <source>Your photo, display name, bio and join date are visible to anyone who looks you up.</source>
        <translation>Fotoğrafın, görünen adın, biyografin ve katılma tarihin seni arayan herkese görünür.</translation>
    </message>
    <message id="profileVisibleNoFriends">
        <source>Only you can see them — add friends to share them.</source>
        <translation>Bunları yalnızca sen görebilirsin — paylaşmak için arkadaş ekle.</translation>
    </message>
    <message id="profileVisibleFriends" numerus="yes">
        <source>Your photo, display name, bio and join date are visible to your %n friends.</source>
        <translation><numerusform>Fotoğrafın, görünen adın, biyografin ve katılma tarihin %n arkadaşına görünür.</numerusform></translation>
    </message>
    <message id="profileAppearOffline">
        <source>Appear offline</source>
        <translation>Çevrimdışı görün</translation>
    </message>
    <message id="profileAppearOfflineBody">
        <source>Friends will see you as offline. You'll still see them.</source>
        <translation>Arkadaşların seni çevrimdışı görür. Sen onları görmeye devam edersin.</translation>
    </message>
    <message id="profileUpdateFailed">
        <source>Couldn't update. Try again.</source>
        <translation>Güncellenemedi. Tekrar dene.</translation>
    </message>
    <message id="profileSetPhoto">
        <source>Set photo</source>
        <translation>Fotoğraf ekle</translation>
    </message>
    <message id="profileReplacePhoto">
        <source>Replace photo</source>
        <translation>Fotoğrafı değiştir</translation>
    </message>
    <message id="profileRemovePhoto">
        <source>Remove</source>
        <translation>Kaldır</translation>
    </message>
    <message id="profilePhotoUpdated">
        <source>Photo updated</source>
        <translation>Fotoğraf güncellendi</translation>
    </message>
    <message id="profilePhotoRemoved">
        <source>Photo removed</source>
        <translation>Fotoğraf kaldırıldı</translation>
    </message>
    <message id="profileDiscardTitle">
        <source>Discard changes?</source>
        <translation>Değişiklikler silinsin mi?</translation>
    </message>
    <message id="profileDiscardBody">
        <source>You edited your profile but didn't save.</source>
        <translation>Profilini düzenledin ama kaydetmedin.</translation>
    </message>
    <message id="profileDiscard">
        <source>Discard</source>
        <translation>Sil</translation>
    </message>
    <message id="profileKeepEditing">
        <source>Keep editing</source>
        <translation>Düzenlemeye devam et</translation>
    </message>
    <message id="serverRoleNameEmpty">
        <source>Give the role a name.</source>
        <translation>Role bir ad ver.</translation>
    </message>
    <message id="serverRoleNameTooLong">
        <source>Role names are at most 32 characters.</source>
        <translation>Rol adları en fazla 32 karakter olabilir.</translation>
    </message>
    <message id="serverRoleNameTaken">
        <source>“everyone” is taken by the role every member holds.</source>
        <translation>“everyone” adı, her üyenin sahip olduğu role ait.</translation>
    </message>
    <message id="serverRoleHoldersNone">
        <source>No members</source>
        <translation>Üye yok</translation>
    </message>
    <message id="serverRoleAboveRank">
        <source>This role sits at or above your own, so it's read-only.</source>
        <translation>Bu rol senin rolünle aynı seviyede ya da daha üstte, bu yüzden salt okunur.</translation>
    </message>
    <message id="serverRoleReorderRefused">
        <source>You can't move a role to or above your own.</source>
        <translation>Bir rolü kendi rolünün hizasına ya da üstüne taşıyamazsın.</translation>
    </message>
    <message id="serverPermissionAdministrator">
        <source>Administrator</source>
        <translation>Yönetici</translation>
    </message>
    <message id="serverPermissionAdministratorDescription">
        <source>Every permission below, in every channel. Give it out sparingly.</source>
        <translation>Aşağıdaki tüm izinler, her kanalda. Dikkatli ver.</translation>
    </message>
    <message id="serverPermissionManageServer">
        <source>Manage Server</source>
        <translation>Sunucuyu yönet</translation>
    </message>
    <message id="serverPermissionManageServerDescription">
        <source>Rename the server, change its picture, regenerate the invite code.</source>
        <translation>Sunucuyu yeniden adlandırma, resmini değiştirme, davet kodunu yeniden oluşturma.</translation>
    </message>
    <message id="serverPermissionManageChannels">
        <source>Manage Channels</source>
        <translation>Kanalları yönet</translation>
    </message>
    <message id="serverPermissionManageChannelsDescription">
        <source>Create, rename, delete and reorder channels, and set their exceptions.</source>
        <translation>Kanal oluşturma, yeniden adlandırma, silme ve sıralama; kanal istisnalarını ayarlama.</translation>
    </message>
    <message id="serverPermissionManageRoles">
        <source>Manage Roles</source>
        <translation>Rolleri yönet</translation>
    </message>
    <message id="serverPermissionManageRolesDescription">
        <source>Create, edit, delete and reorder roles, and hand them out.</source>
        <translation>Rol oluşturma, düzenleme, silme ve sıralama; rolleri üyelere verme.</translation>
    </message>
    <message id="serverPermissionKickMembers">
        <source>Kick Members</source>
        <translation>Üyeleri at</translation>
    </message>
    <message id="serverPermissionKickMembersDescription">
        <source>Remove a member from the server.</source>
        <translation>Bir üyeyi sunucudan çıkarma.</translation>
    </message>
    <message id="serverPermissionBanMembers">
        <source>Ban Members</source>
        <translation>Üyeleri yasakla</translation>
    </message>
    <message id="serverPermissionBanMembersDescription">
        <source>Ban and unban members, and read the ban list.</source>
        <translation>Üyeleri yasaklama ve yasaklarını kaldırma; yasak listesini görme.</translation>
    </message>
    <message id="serverPermissionManageMessages">
        <source>Manage Messages</source>
        <translation>Mesajları yönet</translation>
    </message>
    <message id="serverPermissionManageMessagesDescription">
        <source>Delete anybody else's message.</source>
        <translation>Başkalarının mesajlarını silme.</translation>
    </message>
    <message id="serverPermissionViewChannel">
        <source>View Channel</source>
        <translation>Kanalı görüntüle</translation>
    </message>
    <message id="serverPermissionViewChannelDescription">
        <source>See a channel at all.</source>
        <translation>Bir kanalı görebilme.</translation>
    </message>
    <message id="serverPermissionSendMessages">
        <source>Send Messages</source>
        <translation>Mesaj gönder</translation>
    </message>
    <message id="serverPermissionSendMessagesDescription">
        <source>Post and forward messages.</source>
        <translation>Mesaj gönderme ve iletme.</translation>
    </message>
    <message id="serverPermissionAttachFiles">
        <source>Attach Files</source>
        <translation>Dosya ekle</translation>
    </message>
    <message id="serverPermissionAttachFilesDescription">
        <source>Send photos, videos and files.</source>
        <translation>Fotoğraf, video ve dosya gönderme.</translation>
    </message>
    <message id="serverPermissionAddReactions">
        <source>Add Reactions</source>
        <translation>Tepki ekle</translation>
    </message>
    <message id="serverPermissionAddReactionsDescription">
        <source>Put emoji under messages. Taking your own back needs nothing.</source>
        <translation>Mesajların altına emoji koyma. Kendi tepkini geri almak için bir şey gerekmez.</translation>
    </message>
    <message id="serverPermissionMentionEveryone">
        <source>Mention Everyone</source>
        <translation>Herkesten bahset</translation>
    </message>
    <message id="serverPermissionMentionEveryoneDescription">
        <source>Use @everyone, and mention roles that are not mentionable.</source>
        <translation>@everyone kullanma ve bahsedilemez rollerden bahsetme.</translation>
    </message>
    <message id="serverPermissionConnect">
        <source>Connect</source>
        <translation>Bağlan</translation>
    </message>
    <message id="serverPermissionConnectDescription">
        <source>Join voice channels.</source>
        <translation>Ses kanallarına katılma.</translation>
    </message>
    <message id="serverPermissionMuteMembers">
        <source>Mute Members</source>
        <translation>Üyeleri sustur</translation>
    </message>
    <message id="serverPermissionMuteMembersDescription">
        <source>Silence a member for everyone in a voice channel, and lift it again.</source>
        <translation>Bir üyeyi ses kanalında herkes için susturma ve susturmayı kaldırma.</translation>
    </message>
    <message id="serverPermissionMoveMembers">
        <source>Move Members</source>
        <translation>Üyeleri taşı</translation>
    </message>
    <message id="serverPermissionMoveMembersDescription">
        <source>Disconnect a member from voice, or move them to another voice channel.</source>
        <translation>Bir üyenin ses bağlantısını kesme ya da onu başka bir ses kanalına taşıma.</translation>
    </message>
    <message id="serverRoleHolders" numerus="yes">
        <source>%n members</source>
        <translation><numerusform>%n üye</numerusform></translation>
    </message>
    <message id="serverJoinTitle">
        <source>Join a server</source>
        <translation>Sunucuya katıl</translation>
    </message>
    <message id="serverJoinPrompt">
        <source>Servers are invite-only. Enter the code somebody shared with you.</source>
        <translation>Sunuculara yalnızca davetle katılınır. Seninle paylaşılan kodu gir.</translation>
    </message>
    <message id="serverJoinCodeLabel">
        <source>Invite code</source>
        <translation>Davet kodu</translation>
    </message>
    <message id="serverJoinLookUp">
        <source>Look up</source>
        <translation>Kontrol et</translation>
    </message>
    <message id="serverJoinJoin">
        <source>Join</source>
        <translation>Katıl</translation>
    </message>
    <message id="serverJoinNotThisOne">
        <source>Not this one</source>
        <translation>Bu değil</translation>
    </message>
    <message id="serverJoinNotACode">
        <source>That doesn't look like an invite code.</source>
        <translation>Bu bir davet kodu gibi görünmüyor.</translation>
    </message>
    <message id="serverCreateTitle">
        <source>Create a server</source>
        <translation>Sunucu oluştur</translation>
    </message>
    <message id="serverCreateNameLabel">
        <source>Server name</source>
        <translation>Sunucu adı</translation>
    </message>
    <message id="serverCreateKept">
        <source>Messages in this server are encrypted and kept for everyone who joins.</source>
        <translation>Bu sunucudaki mesajlar şifrelenir ve katılan herkes için saklanır.</translation>
    </message>
    <message id="serverCreateCreate">
        <source>Create</source>
        <translation>Oluştur</translation>
    </message>
    <message id="serverCreateNameRequired">
        <source>Give the server a name.</source>
        <translation>Sunucuya bir ad ver.</translation>
    </message>
    <message id="serverPageBack">
        <source>Back</source>
        <translation>Geri</translation>
    </message>
    <message id="serverLevelDefault">
        <source>Default</source>
        <translation>Varsayılan</translation>
    </message>
    <message id="serverLevelDefaultDetail">
        <source>Follow the server setting</source>
        <translation>Sunucu ayarına uy</translation>
    </message>
    <message id="serverLevelEvery">
        <source>Every message</source>
        <translation>Her mesaj</translation>
    </message>
    <message id="serverLevelMentions">
        <source>Only @mentions</source>
        <translation>Yalnızca @bahsetmeler</translation>
    </message>
    <message id="serverLevelMute">
        <source>Mute</source>
        <translation>Sessiz</translation>
    </message>
    <message id="serverLevelMuteDetail">
        <source>Never notify</source>
        <translation>Hiçbir zaman bildirme</translation>
    </message>
    <message id="serverLevelNotifications">
        <source>Notifications</source>
        <translation>Bildirimler</translation>
    </message>
    <message id="serverLevelNotificationsFor">
        <source>Notifications for %1</source>
        <translation>%1 için bildirimler</translation>
    </message>
    <message id="serverLevelSaveFailed">
        <source>Couldn't save. Try again.</source>
        <translation>Kaydedilemedi. Tekrar dene.</translation>
    </message>
    <message id="serverLevelNotifyMeAbout">
        <source>Notify me about</source>
        <translation>Bana bildir</translation>
    </message>
    <message id="serverLevelLoading">
        <source>Loading…</source>
        <translation>Yükleniyor…</translation>
    </message>
    <message id="serverLevelRetry">
        <source>Couldn't load. Try again</source>
        <translation>Yüklenemedi. Tekrar dene</translation>
    </message>
    <message id="channelListNoChannels">
        <source>No channels yet</source>
        <translation>Henüz kanal yok</translation>
    </message>
    <message id="channelListAddFromMenu">
        <source>Add one from the server menu.</source>
        <translation>Sunucu menüsünden bir tane ekle.</translation>
    </message>
    <message id="channelListRetry">
        <source>Retry</source>
        <translation>Tekrar dene</translation>
    </message>
    <message id="channelListExpand">
        <source>Expand</source>
        <translation>Genişlet</translation>
    </message>
    <message id="channelListCollapse">
        <source>Collapse</source>
        <translation>Daralt</translation>
    </message>
    <message id="channelListConnecting">
        <source>Connecting… securing audio</source>
        <translation>Bağlanıyor… ses şifreleniyor</translation>
    </message>
    <message id="channelListJoin">
        <source>Join</source>
        <translation>Katıl</translation>
    </message>
    <message id="channelSectionText">
        <source>Text channels</source>
        <translation>Metin kanalları</translation>
    </message>
    <message id="channelSectionSecret">
        <source>Secret channels</source>
        <translation>Gizli kanallar</translation>
    </message>
    <message id="channelSectionVoice">
        <source>Voice channels</source>
        <translation>Ses kanalları</translation>
    </message>
    <message id="channelGlyphText">
        <source>Text channel</source>
        <translation>Metin kanalı</translation>
    </message>
    <message id="channelGlyphSecret">
        <source>Secret channel</source>
        <translation>Gizli kanal</translation>
    </message>
    <message id="channelGlyphVoice">
        <source>Voice channel</source>
        <translation>Ses kanalı</translation>
    </message>
    <message id="channelVoiceCount">
        <source>%1 in channel</source>
        <translation>Kanalda %1 kişi</translation>
    </message>
    <message id="channelLive">
        <source>LIVE</source>
        <translation>CANLI</translation>
    </message>
    <message id="voiceRefusalOnCall">
        <source>Finish your call to join</source>
        <translation>Katılmak için aramanı bitir</translation>
    </message>
    <message id="voiceRefusalFull">
        <source>Full</source>
        <translation>Dolu</translation>
    </message>
    <message id="voiceRefusalGone">
        <source>This channel is no longer here</source>
        <translation>Bu kanal artık yok</translation>
    </message>
    <message id="voiceRefusalFailed">
        <source>Could not connect — try again</source>
        <translation>Bağlanılamadı — tekrar dene</translation>
    </message>
    <message id="voiceRefusalNoFrameEncryption">
        <source>This browser can't encrypt voice. Update it to join.</source>
        <translation>Bu tarayıcı sesi şifreleyemiyor. Katılmak için tarayıcını güncelle.</translation>
    </message>
    <message id="voiceRefusalMicrophoneBlocked">
        <source>Allow the microphone from the lock icon in the address bar.</source>
        <translation>Mikrofona adres çubuğundaki kilit simgesinden izin ver.</translation>
    </message>
    <message id="channelReaderCount" numerus="yes">
        <source>%n readers</source>
        <translation><numerusform>%n okuyucu</numerusform></translation>
    </message>
    <message id="channelActionNotifications">
        <source>Notifications</source>
        <translation>Bildirimler</translation>
    </message>
    <message id="channelActionRename">
        <source>Rename</source>
        <translation>Yeniden adlandır</translation>
    </message>
    <message id="channelActionMoveUp">
        <source>Move up</source>
        <translation>Yukarı taşı</translation>
    </message>
    <message id="channelActionMoveDown">
        <source>Move down</source>
        <translation>Aşağı taşı</translation>
    </message>
    <message id="channelActionPermissions">
        <source>Permissions</source>
        <translation>İzinler</translation>
    </message>
    <message id="channelActionDelete">
        <source>Delete</source>
        <translation>Sil</translation>
    </message>
    <message id="channelNameLabel">
        <source>Channel name</source>
        <translation>Kanal adı</translation>
    </message>
    <message id="channelNameSave">
        <source>Save</source>
        <translation>Kaydet</translation>
    </message>
    <message id="channelNewText">
        <source>New text channel</source>
        <translation>Yeni metin kanalı</translation>
    </message>
    <message id="channelNewVoice">
        <source>New voice channel</source>
        <translation>Yeni ses kanalı</translation>
    </message>
    <message id="channelNewSecret">
        <source>New secret channel</source>
        <translation>Yeni gizli kanal</translation>
    </message>
    <message id="channelRenameTitle">
        <source>Rename channel</source>
        <translation>Kanalı yeniden adlandır</translation>
    </message>
    <message id="channelDeleteTitle">
        <source>Delete channel</source>
        <translation>Kanalı sil</translation>
    </message>
    <message id="channelDeleteSecretMessage">
        <source>Delete %1? The channel and its messages are removed from every reader's devices. This cannot be undone. Type %1 to confirm.</source>
        <translation>%1 silinsin mi? Kanal ve mesajları tüm okuyucuların cihazlarından kaldırılır. Bu işlem geri alınamaz. Onaylamak için %1 yaz.</translation>
    </message>
    <message id="channelDeleteMessage">
        <source>Delete “%1”? It disappears for everyone. Messages already sent are not removed.</source>
        <translation>“%1” silinsin mi? Kanal herkes için kaybolur. Önceden gönderilmiş mesajlar silinmez.</translation>
    </message>
    <message id="channelMoveLoadFailed">
        <source>Couldn't load this server's channels.</source>
        <translation>Bu sunucunun kanalları yüklenemedi.</translation>
    </message>
    <message id="channelMoveNoOther">
        <source>No other voice channel to move them to.</source>
        <translation>Taşınabilecek başka bir ses kanalı yok.</translation>
    </message>
    <message id="channelMoveHeading">
        <source>Move %1 to</source>
        <translation>%1 adlı üyeyi şuraya taşı</translation>
    </message>
    <message id="serverMenuMembers">
        <source>Members</source>
        <translation>Üyeler</translation>
    </message>
    <message id="serverMenuSettings">
        <source>Server settings</source>
        <translation>Sunucu ayarları</translation>
    </message>
    <message id="serverMenuNotifications">
        <source>Notifications</source>
        <translation>Bildirimler</translation>
    </message>
    <message id="serverMenuInvite">
        <source>Invite</source>
        <translation>Davet et</translation>
    </message>
    <message id="serverMenuRoles">
        <source>Roles</source>
        <translation>Roller</translation>
    </message>
    <message id="serverMenuReport">
        <source>Report server</source>
        <translation>Sunucuyu şikâyet et</translation>
    </message>
    <message id="serverMenuDelete">
        <source>Delete server</source>
        <translation>Sunucuyu sil</translation>
    </message>
    <message id="serverMenuLeave">
        <source>Leave server</source>
        <translation>Sunucudan ayrıl</translation>
    </message>
    <message id="serverLeaveMessage">
        <source>Leave “%1”? You will need a fresh invite to return.</source>
        <translation>“%1” sunucusundan ayrılmak istiyor musun? Geri dönmek için yeni bir davete ihtiyacın olacak.</translation>
    </message>
    <message id="serverLeaveConfirm">
        <source>Leave</source>
        <translation>Ayrıl</translation>
    </message>
    <message id="serverDeleteMessage">
        <source>This removes the server for everyone and cannot be undone.</source>
        <translation>Bu işlem sunucuyu herkes için kaldırır ve geri alınamaz.</translation>
    </message>
    <message id="serverPictureSet">
        <source>Set server picture</source>
        <translation>Sunucu resmi ekle</translation>
    </message>
    <message id="serverPictureReplace">
        <source>Replace server picture</source>
        <translation>Sunucu resmini değiştir</translation>
    </message>
    <message id="serverPictureRemove">
        <source>Remove server picture</source>
        <translation>Sunucu resmini kaldır</translation>
    </message>
    <message id="serverPictureUpdated">
        <source>Server picture updated</source>
        <translation>Sunucu resmi güncellendi</translation>
    </message>
    <message id="serverPictureRemoved">
        <source>Server picture removed</source>
        <translation>Sunucu resmi kaldırıldı</translation>
    </message>
    <message id="serverJoinAction">
        <source>Join a server</source>
        <translation>Sunucuya katıl</translation>
    </message>
    <message id="serverCreateAction">
        <source>Create a server</source>
        <translation>Sunucu oluştur</translation>
    </message>
    <message id="serverWorkspaceLostServer">
        <source>This server is gone, or you're no longer in it.</source>
        <translation>Bu sunucu artık yok ya da artık sunucuda değilsin.</translation>
    </message>
    <message id="serverWorkspaceLostChannel">
        <source>This channel is gone, or you can no longer see it.</source>
        <translation>Bu kanal artık yok ya da artık onu göremiyorsun.</translation>
    </message>
    <message id="serverWorkspacePickServer">
        <source>Pick a server to see its channels.</source>
        <translation>Kanallarını görmek için bir sunucu seç.</translation>
    </message>
    <message id="serverWorkspacePickChannel">
        <source>Pick a channel.</source>
        <translation>Bir kanal seç.</translation>
    </message>
    <message id="serverWorkspaceServers">
        <source>Servers</source>
        <translation>Sunucular</translation>
    </message>
    <message id="serverWorkspaceJoinOrCreate">
        <source>Join or create a server</source>
        <translation>Sunucuya katıl ya da sunucu oluştur</translation>
    </message>
    <message id="serverWorkspaceAllServers">
        <source>All servers</source>
        <translation>Tüm sunucular</translation>
    </message>
    <message id="serverWorkspaceChannels">
        <source>Channels</source>
        <translation>Kanallar</translation>
    </message>
    <message id="serverWorkspaceMembers">
        <source>Members</source>
        <translation>Üyeler</translation>
    </message>
    <message id="serverWorkspacePermissions">
        <source>Permissions</source>
        <translation>İzinler</translation>
    </message>
    <message id="serverWorkspaceCouldNotLoad">
        <source>Couldn't load this.</source>
        <translation>Bu yüklenemedi.</translation>
    </message>
    <message id="serverWorkspaceTryAgain">
        <source>Try again</source>
        <translation>Tekrar dene</translation>
    </message>
    <message id="serverListRetry">
        <source>Retry</source>
        <translation>Tekrar dene</translation>
    </message>
    <message id="serverListEmptyTitle">
        <source>You're not in any servers yet</source>
        <translation>Henüz hiçbir sunucuda değilsin</translation>
    </message>
    <message id="serverListEmptyText">
        <source>Servers are invite-only. Enter a code, or create one.</source>
        <translation>Sunuculara yalnızca davetle katılınır. Bir kod gir ya da kendi sunucunu oluştur.</translation>
    </message>
    <message id="serverTakenDownSubtitle">
        <source>Taken down by Ravok: %1</source>
        <translation>Ravok tarafından kapatıldı: %1</translation>
    </message>
    <message id="serverTakenDownTitle">
        <source>Taken down by Ravok</source>
        <translation>Ravok tarafından kapatıldı</translation>
    </message>
    <message id="serverTakenDownBody">
        <source>%1 can't be opened, and its members no longer see it. Nothing in it has been deleted.

Reason: %2

To ask about it, write to %3. You can still delete the server.</source>
        <translation>%1 açılamıyor ve üyeleri artık onu görmüyor. İçindeki hiçbir şey silinmedi.

Neden: %2

Sormak için %3 adresine yaz. Sunucuyu yine de silebilirsin.</translation>
    </message>
    <message id="serverTakenDownBodyMember">
        <source>%1 can't be opened, and its members no longer see it. Nothing in it has been deleted.

Reason: %2

To ask about it, write to %3. You can still leave the server.</source>
        <translation>%1 açılamıyor ve üyeleri artık onu görmüyor. İçindeki hiçbir şey silinmedi.

Neden: %2

Sormak için %3 adresine yaz. Sunucudan yine de ayrılabilirsin.</translation>
    </message>
    <message id="serverTakenDownClose">
        <source>Close</source>
        <translation>Kapat</translation>
    </message>
    <message id="channelVoiceDeleteWarningOne">
        <source>1 person is in this voice channel right now and will be disconnected.</source>
        <translation>Şu anda bu ses kanalında 1 kişi var; bağlantısı kesilecek.</translation>
    </message>
    <message id="channelVoiceDeleteWarning">
        <source>%1 people are in this voice channel right now and will be disconnected.</source>
        <translation>Şu anda bu ses kanalında %1 kişi var; bağlantıları kesilecek.</translation>
    </message>
    <message id="voiceSharingOne">
        <source>%1 is sharing</source>
        <translation>%1 paylaşıyor</translation>
    </message>
    <message id="voiceSharingMany">
        <source>%1 people are sharing</source>
        <translation>%1 kişi paylaşıyor</translation>
    </message>
    <message id="membersTabMembers">
        <source>Members</source>
        <translation>Üyeler</translation>
    </message>
    <message id="membersTabBots">
        <source>Bots</source>
        <translation>Botlar</translation>
    </message>
    <message id="membersTabBanned">
        <source>Banned</source>
        <translation>Yasaklılar</translation>
    </message>
    <message id="membersNone">
        <source>No members</source>
        <translation>Üye yok</translation>
    </message>
    <message id="membersBotsSection">
        <source>Bots — %1</source>
        <translation>Botlar — %1</translation>
    </message>
    <message id="membersAddBot">
        <source>Add a bot</source>
        <translation>Bot ekle</translation>
    </message>
    <message id="membersYou">
        <source> (you)</source>
        <translation> (sen)</translation>
    </message>
    <message id="membersOwner">
        <source>Owner</source>
        <translation>Sahip</translation>
    </message>
    <message id="membersMember">
        <source>Member</source>
        <translation>Üye</translation>
    </message>
    <message id="membersNoBans">
        <source>No one is banned</source>
        <translation>Yasaklı kimse yok</translation>
    </message>
    <message id="membersBannedBy">
        <source>Banned by %1</source>
        <translation>%1 tarafından yasaklandı</translation>
    </message>
    <message id="membersDeletedAccount">
        <source>Deleted account</source>
        <translation>Silinmiş hesap</translation>
    </message>
    <message id="membersBannedByAdmin">
        <source>Banned by an admin</source>
        <translation>Bir yönetici tarafından yasaklandı</translation>
    </message>
    <message id="membersUnban">
        <source>Unban</source>
        <translation>Yasağı kaldır</translation>
    </message>
    <message id="membersKick">
        <source>Kick</source>
        <translation>Sunucudan at</translation>
    </message>
    <message id="membersBan">
        <source>Ban</source>
        <translation>Yasakla</translation>
    </message>
    <message id="membersBulkKickMessage">
        <source>They will be removed from %1.</source>
        <translation>Bu üyeler %1 sunucusundan çıkarılacak.</translation>
    </message>
    <message id="membersBulkBanMessage">
        <source>They will be removed from %1 and can't rejoin.</source>
        <translation>Bu üyeler %1 sunucusundan çıkarılacak ve yeniden katılamayacak.</translation>
    </message>
    <message id="memberVerbLeave">
        <source>Leave server</source>
        <translation>Sunucudan ayrıl</translation>
    </message>
    <message id="memberVerbRoles">
        <source>Roles…</source>
        <translation>Roller…</translation>
    </message>
    <message id="memberVerbTransfer">
        <source>Transfer ownership…</source>
        <translation>Sahipliği devret…</translation>
    </message>
    <message id="memberVerbRemoveBot">
        <source>Remove from server</source>
        <translation>Sunucudan çıkar</translation>
    </message>
    <message id="memberVerbServerMute">
        <source>Server mute</source>
        <translation>Sunucuda sustur</translation>
    </message>
    <message id="memberVerbServerUnmute">
        <source>Server unmute</source>
        <translation>Sunucu susturmasını kaldır</translation>
    </message>
    <message id="memberVerbMoveTo">
        <source>Move to…</source>
        <translation>Şuraya taşı…</translation>
    </message>
    <message id="memberVerbDisconnect">
        <source>Disconnect</source>
        <translation>Bağlantısını kes</translation>
    </message>
    <message id="memberTransferTitle">
        <source>Transfer ownership</source>
        <translation>Sahipliği devret</translation>
    </message>
    <message id="memberTransferMessage">
        <source>Make %1 the owner? You become an ordinary member, immediately and without asking them.</source>
        <translation>%1 sahip yapılsın mı? Sen hemen, ona sorulmadan sıradan bir üye olursun.</translation>
    </message>
    <message id="memberTransferConfirm">
        <source>Transfer</source>
        <translation>Devret</translation>
    </message>
    <message id="memberRolesFor">
        <source>Roles — %1</source>
        <translation>Roller — %1</translation>
    </message>
    <message id="memberRolesTitle">
        <source>Roles</source>
        <translation>Roller</translation>
    </message>
    <message id="memberRolesNone">
        <source>No roles you can hand out.</source>
        <translation>Verebileceğin bir rol yok.</translation>
    </message>
    <message id="roleFormRole">
        <source>Role</source>
        <translation>Rol</translation>
    </message>
    <message id="roleBotRole">
        <source>Bot role</source>
        <translation>Bot rolü</translation>
    </message>
    <message id="roleFormSave">
        <source>Save</source>
        <translation>Kaydet</translation>
    </message>
    <message id="roleFormEveryoneNotice">
        <source>Every member holds this role. Its permissions are what an ordinary member may do here.</source>
        <translation>Her üye bu role sahiptir. İzinleri, sıradan bir üyenin burada neler yapabileceğini belirler.</translation>
    </message>
    <message id="roleFormName">
        <source>Name</source>
        <translation>Ad</translation>
    </message>
    <message id="roleFormColourSection">
        <source>Colour</source>
        <translation>Renk</translation>
    </message>
    <message id="roleFormDisplay">
        <source>Display</source>
        <translation>Görünüm</translation>
    </message>
    <message id="roleFormDisplaySeparately">
        <source>Display separately</source>
        <translation>Ayrı göster</translation>
    </message>
    <message id="roleFormDisplaySeparatelyLine">
        <source>Holders get their own heading in the member list.</source>
        <translation>Bu role sahip olanlar üye listesinde kendi başlıkları altında görünür.</translation>
    </message>
    <message id="roleFormMentionable">
        <source>Mentionable</source>
        <translation>Bahsedilebilir</translation>
    </message>
    <message id="roleFormMentionableLine">
        <source>Anyone can ping the holders by name.</source>
        <translation>Herkes bu role sahip olanlardan rolün adıyla bahsedebilir.</translation>
    </message>
    <message id="roleFormPermissions">
        <source>Permissions</source>
        <translation>İzinler</translation>
    </message>
    <message id="roleFormNoColour">
        <source>No colour</source>
        <translation>Renk yok</translation>
    </message>
    <message id="roleFormColour">
        <source>Colour %1</source>
        <translation>Renk %1</translation>
    </message>
    <message id="rolesPageTitle">
        <source>Roles</source>
        <translation>Roller</translation>
    </message>
    <message id="rolesNewRole">
        <source>New role</source>
        <translation>Yeni rol</translation>
    </message>
    <message id="rolesCouldNotLoad">
        <source>Couldn't load this.</source>
        <translation>Bu yüklenemedi.</translation>
    </message>
    <message id="rolesRetry">
        <source>Retry</source>
        <translation>Tekrar dene</translation>
    </message>
    <message id="rolesEveryone">
        <source>Everyone</source>
        <translation>everyone</translation>
    </message>
    <message id="rolesViewRole">
        <source>View role</source>
        <translation>Rolü görüntüle</translation>
    </message>
    <message id="rolesEditRole">
        <source>Edit role</source>
        <translation>Rolü düzenle</translation>
    </message>
    <message id="rolesDeleteRole">
        <source>Delete role</source>
        <translation>Rolü sil</translation>
    </message>
    <message id="rolesDeleteMessage">
        <source>“%1” is held by %2. They lose it, and every channel exception naming it goes with it.</source>
        <translation>“%1” rolü %2. Sahipleri bu rolü kaybeder; rolü anan her kanal istisnası da onunla birlikte silinir.</translation>
    </message>
    <message id="rolesDeleteCountNone">
        <source>no members</source>
        <translation>hiçbir üyede yok</translation>
    </message>
    <message id="rolesPickRole">
        <source>Pick a role.</source>
        <translation>Bir rol seç.</translation>
    </message>
    <message id="channelPlaceholderBody">
        <source>Messages arrive here soon.</source>
        <translation>Mesajlar yakında burada olacak.</translation>
    </message>
    <message id="membersCouldNotLoad">
        <source>Couldn't load this.</source>
        <translation>Bu yüklenemedi.</translation>
    </message>
    <message id="membersRetry">
        <source>Retry</source>
        <translation>Tekrar dene</translation>
    </message>
    <message id="rolesDeleteCount" numerus="yes">
        <source>%n members</source>
        <translation><numerusform>%n üyede var</numerusform></translation>
    </message>
    <message id="userCardViewProfile">
        <source>View profile</source>
        <translation>Profili görüntüle</translation>
    </message>
    <message id="userCardDisconnect">
        <source>Disconnect</source>
        <translation>Bağlantıyı kes</translation>
    </message>
    <message id="userCardMessage">
        <source>Message</source>
        <translation>Mesaj gönder</translation>
    </message>
    <message id="userCardReport">
        <source>Report</source>
        <translation>Şikâyet et</translation>
    </message>
    <message id="userCardUnfriend">
        <source>Unfriend</source>
        <translation>Arkadaşlıktan çıkar</translation>
    </message>
    <message id="userCardDeleted">
        <source>This account was deleted.</source>
        <translation>Bu hesap silindi.</translation>
    </message>
    <message id="userCardInVoice">
        <source>in voice · #%1</source>
        <translation>seste · #%1</translation>
    </message>
    <message id="userCardMutedByModerator">
        <source>Muted by a moderator</source>
        <translation>Moderatör susturdu</translation>
    </message>
    <message id="userCardBlock">
        <source>Block</source>
        <translation>Engelle</translation>
    </message>
    <message id="userCardUnblock">
        <source>Unblock</source>
        <translation>Engeli kaldır</translation>
    </message>
    <message id="friendVerbAdd">
        <source>Add friend</source>
        <translation>Arkadaş ekle</translation>
    </message>
    <message id="friendVerbPending">
        <source>Pending</source>
        <translation>Beklemede</translation>
    </message>
    <message id="friendVerbAccept">
        <source>Accept friend request</source>
        <translation>Arkadaşlık isteğini kabul et</translation>
    </message>
    <message id="friendVerbFriends">
        <source>Friends</source>
        <translation>Arkadaşsınız</translation>
    </message>
    <message id="userCardVolume">
        <source>Volume</source>
        <translation>Ses düzeyi</translation>
    </message>
    <message id="userCardVolumeValue">
        <source>%1%</source>
        <translation>%%1</translation>
    </message>
    <message id="userCardVolumeReset">
        <source>Reset to %1</source>
        <translation>%1'e sıfırla</translation>
    </message>
    <message id="userCardMuteForMe">
        <source>Mute for me</source>
        <translation>Benim için sessize al</translation>
    </message>
    <message id="channelHint">
        <source>Message #%1</source>
        <translation>#%1 kanalına mesaj gönder</translation>
    </message>
    <message id="channelHintShort">
        <source>#%1</source>
        <translation>#%1 kanalına yaz</translation>
    </message>
    <message id="channelHintCommands">
        <source>Message #%1 · / for commands</source>
        <translation>#%1 kanalına yaz · komutlar için /</translation>
    </message>
    <message id="channelHintCommandsShort">
        <source>#%1 · / for commands</source>
        <translation>#%1 · komutlar için /</translation>
    </message>
    <message id="channelHintCommandsOnly">
        <source>/ for commands</source>
        <translation>komutlar için /</translation>
    </message>
    <message id="channelAttachPhoto">
        <source>Attach a photo</source>
        <translation>Fotoğraf ekle</translation>
    </message>
    <message id="channelSystemBotAddedReadAll">
        <source>%1 added %2. It reads every message.</source>
        <translation>%1, %2 botunu ekledi. Bot her mesajı okur.</translation>
    </message>
    <message id="channelSystemBotAdded">
        <source>%1 added %2.</source>
        <translation>%1, %2 botunu ekledi.</translation>
    </message>
    <message id="channelSystemReadAllOn">
        <source>%1 let %2 read every message.</source>
        <translation>%1, %2 botunun her mesajı okumasına izin verdi.</translation>
    </message>
    <message id="channelTryAgain">
        <source>Try again</source>
        <translation>Tekrar dene</translation>
    </message>
    <message id="channelLoadFailed">
        <source>Couldn't load this.</source>
        <translation>Bu yüklenemedi.</translation>
    </message>
    <message id="callFailureNoIdentity">
        <source>Missing local identity</source>
        <translation>Yerel kimlik eksik</translation>
    </message>
    <message id="callFailureStartFailed">
        <source>Couldn't start the call.</source>
        <translation>Arama başlatılamadı.</translation>
    </message>
    <message id="callFailureConnectFailed">
        <source>Couldn't connect the call.</source>
        <translation>Arama bağlanamadı.</translation>
    </message>
    <message id="callFailureUnreachable">
        <source>Can't reach them right now.</source>
        <translation>Şu anda kendisine ulaşılamıyor.</translation>
    </message>
    <message id="callFailureRefused">
        <source>Couldn't place the call just now. Try again.</source>
        <translation>Arama şu anda yapılamadı. Tekrar dene.</translation>
    </message>
    <message id="callFailureAnswerOffline">
        <source>Couldn't answer — you appear to be offline.</source>
        <translation>Yanıtlanamadı — çevrimdışı görünüyorsun.</translation>
    </message>
    <message id="callFailureEndingUnsent">
        <source>You're offline — the other side may not know yet.</source>
        <translation>Çevrimdışısın — karşı taraf henüz bilmiyor olabilir.</translation>
    </message>
    <message id="callFailureNetworkLost">
        <source>Call dropped: network lost</source>
        <translation>Arama kesildi: ağ bağlantısı koptu</translation>
    </message>
    <message id="callMicDeniedLine">
        <source>Ravok needs your microphone to make a call</source>
        <translation>Arama yapmak için Ravok'un mikrofona erişmesi gerekiyor</translation>
    </message>
    <message id="callFailurePeerNeverJoined">
        <source>Couldn't connect — they never joined the call.</source>
        <translation>Bağlanılamadı — karşı taraf aramaya hiç katılmadı.</translation>
    </message>
    <message id="callUnknownCaller">
        <source>Unknown caller</source>
        <translation>Bilinmeyen arayan</translation>
    </message>
    <message id="callDecline">
        <source>Decline</source>
        <translation>Reddet</translation>
    </message>
    <message id="callAccept">
        <source>Accept</source>
        <translation>Kabul et</translation>
    </message>
    <message id="callCouldNotConnect">
        <source>Couldn't connect</source>
        <translation>Bağlanılamadı</translation>
    </message>
    <message id="callCallingTitle">
        <source>Calling…</source>
        <translation>Aranıyor…</translation>
    </message>
    <message id="callCallingFallback">
        <source>Calling</source>
        <translation>Aranıyor</translation>
    </message>
    <message id="callCancel">
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message id="callDeclinedToast">
        <source>Call declined</source>
        <translation>Arama reddedildi</translation>
    </message>
    <message id="callBusyToast">
        <source>Busy</source>
        <translation>Meşgul</translation>
    </message>
    <message id="callNoAnswerToast">
        <source>No answer</source>
        <translation>Yanıt yok</translation>
    </message>
    <message id="callInCall">
        <source>In call</source>
        <translation>Görüşmede</translation>
    </message>
    <message id="callConnecting">
        <source>Connecting…</source>
        <translation>Bağlanıyor…</translation>
    </message>
    <message id="callMute">
        <source>Mute</source>
        <translation>Sessize al</translation>
    </message>
    <message id="callUnmute">
        <source>Unmute</source>
        <translation>Sesi aç</translation>
    </message>
    <message id="callHangUp">
        <source>Hang up</source>
        <translation>Aramayı bitir</translation>
    </message>
    <message id="callReturnsToCall">
        <source>Returns to the call</source>
        <translation>Aramaya döner</translation>
    </message>
    <message id="callMinimize">
        <source>Minimize call</source>
        <translation>Aramayı küçült</translation>
    </message>
    <message id="callCameraOff">
        <source>Turn camera off</source>
        <translation>Kamerayı kapat</translation>
    </message>
    <message id="callCameraOn">
        <source>Turn camera on</source>
        <translation>Kamerayı aç</translation>
    </message>
    <message id="callSharing">
        <source>Sharing your screen</source>
        <translation>Ekranını paylaşıyorsun</translation>
    </message>
    <message id="callShareScreen">
        <source>Share screen</source>
        <translation>Ekranı paylaş</translation>
    </message>
    <message id="callSharingSettings">
        <source>Settings</source>
        <translation>Ayarlar</translation>
    </message>
    <message id="callSharingStop">
        <source>Stop</source>
        <translation>Durdur</translation>
    </message>
    <message id="callAudioOutput">
        <source>Audio output</source>
        <translation>Ses çıkışı</translation>
    </message>
    <message id="callYou">
        <source>You</source>
        <translation>Sen</translation>
    </message>
    <message id="callFlipCamera">
        <source>Flip camera</source>
        <translation>Kamerayı çevir</translation>
    </message>
    <message id="callReconnecting">
        <source>Reconnecting…</source>
        <translation>Yeniden bağlanılıyor…</translation>
    </message>
    <message id="callMicLevel">
        <source>Microphone level</source>
        <translation>Mikrofon seviyesi</translation>
    </message>
    <message id="callPushToTalk">
        <source>Push to talk</source>
        <translation>Bas-konuş</translation>
    </message>
    <message id="callAudioDevices">
        <source>Audio devices</source>
        <translation>Ses cihazları</translation>
    </message>
    <message id="callDevicesInput">
        <source>Input</source>
        <translation>Giriş</translation>
    </message>
    <message id="callDevicesOutput">
        <source>Output</source>
        <translation>Çıkış</translation>
    </message>
    <message id="callDevicesSystemDefault">
        <source>System default</source>
        <translation>Sistem varsayılanı</translation>
    </message>
    <message id="callDevicesMicrophone">
        <source>Microphone</source>
        <translation>Mikrofon</translation>
    </message>
    <message id="callDevicesSpeaker">
        <source>Speaker</source>
        <translation>Hoparlör</translation>
    </message>
    <message id="callDevicesSettings">
        <source>Voice &amp; Video settings…</source>
        <translation>Ses ve Görüntü ayarları…</translation>
    </message>
    <message id="callNoiseCouldNotStart">
        <source>Noise suppression couldn't start.</source>
        <translation>Gürültü bastırma başlatılamadı.</translation>
    </message>
    <message id="callNoiseHighStaysMedium">
        <source>High noise suppression couldn't start. This call stays on Medium.</source>
        <translation>Yüksek gürültü bastırma başlatılamadı. Bu arama Orta seviyede devam ediyor.</translation>
    </message>
    <message id="callSwitchSpeakerFailed">
        <source>Couldn't switch to %1. Still using the previous output.</source>
        <translation>%1 cihazına geçilemedi. Önceki ses çıkışı kullanılmaya devam ediyor.</translation>
    </message>
    <message id="callSwitchMicFailed">
        <source>Couldn't switch to %1. Still using the previous microphone.</source>
        <translation>%1 cihazına geçilemedi. Önceki mikrofon kullanılmaya devam ediyor.</translation>
    </message>
    <message id="callMicBlockedTitle">
        <source>Microphone blocked</source>
        <translation>Mikrofon engellendi</translation>
    </message>
    <message id="callOpenSettings">
        <source>Open settings</source>
        <translation>Ayarları aç</translation>
    </message>
    <message id="callNotNow">
        <source>Not now</source>
        <translation>Şimdi değil</translation>
    </message>
    <message id="noiseTitle">
        <source>Noise suppression</source>
        <translation>Gürültü bastırma</translation>
    </message>
    <message id="noiseOff">
        <source>Off</source>
        <translation>Kapalı</translation>
    </message>
    <message id="noiseMedium">
        <source>Medium</source>
        <translation>Orta</translation>
    </message>
    <message id="noiseHigh">
        <source>High</source>
        <translation>Yüksek</translation>
    </message>
    <message id="noiseLineOff">
        <source>Your microphone's usual cleaning only.</source>
        <translation>Yalnızca mikrofonunun olağan temizliği.</translation>
    </message>
    <message id="noiseLineMedium">
        <source>Filters steady noise like fans and typing.</source>
        <translation>Vantilatör ve klavye gibi sürekli gürültüleri süzer.</translation>
    </message>
    <message id="noiseLineHigh">
        <source>Also filters voices and street noise behind you. Uses more battery.</source>
        <translation>Arkandaki konuşmaları ve sokak gürültüsünü de süzer. Daha çok pil kullanır.</translation>
    </message>
    <message id="noiseUnavailable">
        <source>Noise suppression isn't available on this device.</source>
        <translation>Gürültü bastırma bu cihazda kullanılamıyor.</translation>
    </message>
    <message id="noiseFellBack">
        <source>Using Medium in this call: High couldn't keep up.</source>
        <translation>Bu aramada Orta kullanılıyor: Yüksek yetişemedi.</translation>
    </message>
    <message id="noiseHighUnavailable">
        <source>High isn't available on this device.</source>
        <translation>Yüksek bu cihazda kullanılamıyor.</translation>
    </message>
    <message id="noiseChecking">
        <source>Checking this device…</source>
        <translation>Bu cihaz kontrol ediliyor…</translation>
    </message>
    <message id="noiseFallbackToast">
        <source>High noise suppression couldn't keep up, so this call is using Medium.</source>
        <translation>Yüksek gürültü bastırma yetişemedi, bu yüzden bu arama Orta seviyede sürüyor.</translation>
    </message>
    <message id="voiceTileLabelSelf">
        <source>%1 (you)</source>
        <translation>%1 (sen)</translation>
    </message>
    <message id="voiceTileYouMark">
        <source>(you)</source>
        <translation>(sen)</translation>
    </message>
    <message id="voiceChannelDefaultName">
        <source>Voice channel</source>
        <translation>Ses kanalı</translation>
    </message>
    <message id="voiceRoomSubtitleCompact">
        <source>%1 in channel</source>
        <translation>Kanalda %1 kişi</translation>
    </message>
    <message id="voiceRoomSubtitleWide">
        <source>Voice channel · encrypted · %1 of %2</source>
        <translation>Ses kanalı · şifreli · %1/%2</translation>
    </message>
    <message id="voiceRoomPreviousPage">
        <source>Previous page</source>
        <translation>Önceki sayfa</translation>
    </message>
    <message id="voiceRoomNextPage">
        <source>Next page</source>
        <translation>Sonraki sayfa</translation>
    </message>
    <message id="voiceRoomMute">
        <source>Mute</source>
        <translation>Sessize al</translation>
    </message>
    <message id="voiceRoomUnmute">
        <source>Unmute</source>
        <translation>Sesi aç</translation>
    </message>
    <message id="voiceRoomMutedByModerator">
        <source>Muted by a moderator</source>
        <translation>Moderatör susturdu</translation>
    </message>
    <message id="voiceRoomDeafen">
        <source>Deafen</source>
        <translation>Sağırlaştır</translation>
    </message>
    <message id="voiceRoomUndeafen">
        <source>Undeafen</source>
        <translation>Sağırlaştırmayı kaldır</translation>
    </message>
    <message id="voiceRoomCamera">
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message id="voiceRoomCameraOff">
        <source>Turn off camera</source>
        <translation>Kamerayı kapat</translation>
    </message>
    <message id="voiceRoomCameraOn">
        <source>Turn on camera</source>
        <translation>Kamerayı aç</translation>
    </message>
    <message id="voiceRoomLeave">
        <source>Leave</source>
        <translation>Ayrıl</translation>
    </message>
    <message id="voiceRoomLeaveChannel">
        <source>Leave voice channel</source>
        <translation>Ses kanalından ayrıl</translation>
    </message>
    <message id="voiceRoomStopSharing">
        <source>Stop sharing</source>
        <translation>Paylaşımı durdur</translation>
    </message>
    <message id="voiceRoomMore">
        <source>More</source>
        <translation>Diğer</translation>
    </message>
    <message id="voiceRoomShareScreen">
        <source>Share screen</source>
        <translation>Ekranı paylaş</translation>
    </message>
    <message id="voiceRoomSharingSource">
        <source>Sharing %1…</source>
        <translation>%1 paylaşılıyor…</translation>
    </message>
    <message id="voiceRoomConnecting">
        <source>Connecting… securing audio</source>
        <translation>Bağlanıyor… ses şifreleniyor</translation>
    </message>
    <message id="voiceRoomDeleted">
        <source>This channel was deleted</source>
        <translation>Bu kanal silindi</translation>
    </message>
    <message id="voiceRoomReconnecting">
        <source>Reconnecting…</source>
        <translation>Yeniden bağlanılıyor…</translation>
    </message>
    <message id="voiceRoomLostClick">
        <source>Connection lost — click to rejoin</source>
        <translation>Bağlantı koptu — yeniden katılmak için tıkla</translation>
    </message>
    <message id="voiceRoomLostTap">
        <source>Connection lost — tap to rejoin</source>
        <translation>Bağlantı koptu — yeniden katılmak için dokun</translation>
    </message>
    <message id="voiceRoomJoin">
        <source>Join</source>
        <translation>Katıl</translation>
    </message>
    <message id="voiceRoomRejoin">
        <source>Rejoin</source>
        <translation>Yeniden katıl</translation>
    </message>
    <message id="voiceRoomFlipCamera">
        <source>Flip camera</source>
        <translation>Kamerayı çevir</translation>
    </message>
    <message id="voiceRoomOpenSettings">
        <source>Open settings</source>
        <translation>Ayarları aç</translation>
    </message>
    <message id="voiceTileRelease">
        <source>Release</source>
        <translation>Bırak</translation>
    </message>
    <message id="voiceTileWatch">
        <source>Watch</source>
        <translation>İzle</translation>
    </message>
    <message id="voiceTileFocus">
        <source>Focus</source>
        <translation>Odakla</translation>
    </message>
    <message id="voiceTileSharingPlacard">
        <source>You're sharing your screen</source>
        <translation>Ekranını paylaşıyorsun</translation>
    </message>
    <message id="voiceSpokenYou">
        <source>you</source>
        <translation>sen</translation>
    </message>
    <message id="voiceSpokenSharingOwn">
        <source>sharing your screen</source>
        <translation>ekranını paylaşıyorsun</translation>
    </message>
    <message id="voiceSpokenSharing">
        <source>sharing their screen</source>
        <translation>ekranını paylaşıyor</translation>
    </message>
    <message id="voiceSpokenCameraOn">
        <source>camera on</source>
        <translation>kamera açık</translation>
    </message>
    <message id="voiceSpokenCameraOff">
        <source>camera off</source>
        <translation>kamera kapalı</translation>
    </message>
    <message id="voiceMarkDeafened">
        <source>deafened</source>
        <translation>sağırlaştırılmış</translation>
    </message>
    <message id="voiceMarkMuted">
        <source>muted</source>
        <translation>sessizde</translation>
    </message>
    <message id="voiceMarkServerMuted">
        <source>muted by a moderator</source>
        <translation>bir moderatör tarafından susturuldu</translation>
    </message>
    <message id="voiceMarkMutedForMe">
        <source>muted for you</source>
        <translation>senin için sessize alındı</translation>
    </message>
    <message id="voiceSpokenSpeaking">
        <source>speaking</source>
        <translation>konuşuyor</translation>
    </message>
    <message id="voiceSpokenFocused">
        <source>focused</source>
        <translation>odakta</translation>
    </message>
    <message id="voicePushToTalk">
        <source>Push to talk</source>
        <translation>Bas-konuş</translation>
    </message>
    <message id="voiceRoomBack">
        <source>Back</source>
        <translation>Geri</translation>
    </message>
    <message id="blockBlock">
        <source>Block</source>
        <translation>Engelle</translation>
    </message>
    <message id="blockUnblock">
        <source>Unblock</source>
        <translation>Engeli kaldır</translation>
    </message>
    <message id="blockConfirmTitle">
        <source>Block %1?</source>
        <translation>%1 engellensin mi?</translation>
    </message>
    <message id="blockConfirmBody">
        <source>They won't be able to message you, call you or send you a friend request, and they won't be told. If you're friends, that ends too. You'll both stay in the groups and servers you share.</source>
        <translation>Sana mesaj gönderemez, seni arayamaz, arkadaşlık isteği gönderemez ve bundan haberi olmaz. Arkadaşsanız arkadaşlığınız da biter. Ortak gruplarınızda ve sunucularınızda ikiniz de kalırsınız.</translation>
    </message>
    <message id="blockedUsersTitle">
        <source>Blocked users</source>
        <translation>Engellenen kullanıcılar</translation>
    </message>
    <message id="blockedUsersExplain">
        <source>People you block can't message you, call you or send you a friend request. They aren't told.</source>
        <translation>Engellediğin kişiler sana mesaj gönderemez, seni arayamaz ve arkadaşlık isteği gönderemez. Bundan haberleri olmaz.</translation>
    </message>
    <message id="blockedUsersEmpty">
        <source>You haven't blocked anyone.</source>
        <translation>Kimseyi engellemedin.</translation>
    </message>
    <message id="blockedBannerNamed">
        <source>You blocked @%1.</source>
        <translation>@%1 kullanıcısını engelledin.</translation>
    </message>
    <message id="reportTitle">
        <source>Report %1</source>
        <translation>Şikâyet et: %1</translation>
    </message>
    <message id="reportMessageTitle">
        <source>Report message</source>
        <translation>Mesajı şikâyet et</translation>
    </message>
    <message id="reportWhy">
        <source>Why are you reporting this?</source>
        <translation>Bunu neden şikâyet ediyorsun?</translation>
    </message>
    <message id="reportWordsLabel">
        <source>Anything else Ravok should know (optional)</source>
        <translation>Ravok'un bilmesi gereken başka bir şey (isteğe bağlı)</translation>
    </message>
    <message id="reportEvidenceSwitch">
        <source>Send %1 to Ravok</source>
        <translation>%1 Ravok'a gönder</translation>
    </message>
    <message id="reportEvidenceOne">
        <source>this message</source>
        <translation>Bu mesajı</translation>
    </message>
    <message id="reportEvidenceMany">
        <source>these %1 messages</source>
        <translation>Bu %1 mesajı</translation>
    </message>
    <message id="reportEvidenceNote">
        <source>Your device sends their words, who sent them and when, and attachments by file name only. They're seen only by the person who runs Ravok, and deleted 90 days after the report is closed.</source>
        <translation>Cihazın mesajların metnini, kimin gönderdiğini ve ne zaman gönderildiğini, ekleri ise yalnızca dosya adıyla gönderir. Bunları yalnızca Ravok'u işleten kişi görür ve şikâyet kapandıktan 90 gün sonra silinir.</translation>
    </message>
    <message id="reportAlsoBlock">
        <source>Also block %1</source>
        <translation>%1 kullanıcısını da engelle</translation>
    </message>
    <message id="reportSend">
        <source>Send report</source>
        <translation>Şikâyeti gönder</translation>
    </message>
    <message id="reportThanks">
        <source>Thanks, Ravok will look at this within 24 hours.</source>
        <translation>Teşekkürler, Ravok bunu 24 saat içinde inceleyecek.</translation>
    </message>
    <message id="reportEvidenceFile">
        <source>File: %1</source>
        <translation>Dosya: %1</translation>
    </message>
    <message id="reportReasonSpam">
        <source>Spam</source>
        <translation>Spam</translation>
    </message>
    <message id="reportReasonHarassment">
        <source>Harassment or bullying</source>
        <translation>Taciz veya zorbalık</translation>
    </message>
    <message id="reportReasonHate">
        <source>Hate</source>
        <translation>Nefret</translation>
    </message>
    <message id="reportReasonSexual">
        <source>Sexual content</source>
        <translation>Cinsel içerik</translation>
    </message>
    <message id="reportReasonViolence">
        <source>Violence or threats</source>
        <translation>Şiddet veya tehdit</translation>
    </message>
    <message id="reportReasonChildSafety">
        <source>Child safety</source>
        <translation>Çocuk güvenliği</translation>
    </message>
    <message id="reportReasonSelfHarm">
        <source>Self-harm</source>
        <translation>Kendine zarar verme</translation>
    </message>
    <message id="reportReasonImpersonation">
        <source>Impersonation</source>
        <translation>Başkasının kimliğine bürünme</translation>
    </message>
    <message id="reportReasonOther">
        <source>Something else</source>
        <translation>Başka bir şey</translation>
    </message>
    <message id="userProfileUnverified">
        <source>Display names are not verified</source>
        <translation>Görünen adlar doğrulanmaz</translation>
    </message>
    <message id="userProfileEdit">
        <source>Edit profile</source>
        <translation>Profili düzenle</translation>
    </message>
    <message id="userProfileMessage">
        <source>Message</source>
        <translation>Mesaj gönder</translation>
    </message>
    <message id="userProfileMore">
        <source>More</source>
        <translation>Diğer</translation>
    </message>
    <message id="userProfileReport">
        <source>Report</source>
        <translation>Şikâyet et</translation>
    </message>
    <message id="userProfileRateLimited">
        <source>Too many profile lookups, try again in a minute</source>
        <translation>Çok fazla profil görüntüledin, bir dakika sonra tekrar dene</translation>
    </message>
    <message id="userProfileLoadFailed">
        <source>Couldn't load this profile</source>
        <translation>Bu profil yüklenemedi</translation>
    </message>
    <message id="userProfileRetry">
        <source>Retry</source>
        <translation>Tekrar dene</translation>
    </message>
    <message id="userProfileDeleted">
        <source>This account was deleted.</source>
        <translation>Bu hesap silindi.</translation>
    </message>
    <message id="userProfileAboutMe">
        <source>About me</source>
        <translation>Hakkımda</translation>
    </message>
    <message id="userProfileMemberSince">
        <source>Member since %1</source>
        <translation>%1 tarihinden beri üye</translation>
    </message>
    <message id="userProfileMemberSinceCaption">
        <source>Member since</source>
        <translation>Üyelik tarihi</translation>
    </message>
    <message id="userProfileCommands">
        <source>Commands</source>
        <translation>Komutlar</translation>
    </message>
    <message id="mutualsServers">
        <source>Mutual servers %1</source>
        <translation>Ortak sunucular %1</translation>
    </message>
    <message id="mutualsFriends">
        <source>Mutual friends %1</source>
        <translation>Ortak arkadaşlar %1</translation>
    </message>
    <message id="mutualsNoServers">
        <source>No servers in common</source>
        <translation>Ortak sunucu yok</translation>
    </message>
    <message id="mutualsNoFriends">
        <source>No friends in common</source>
        <translation>Ortak arkadaş yok</translation>
    </message>
    <message id="mutualsMore">
        <source>and %1 more</source>
        <translation>ve %1 tane daha</translation>
    </message>
    <message id="voiceModDisconnected">
        <source>Disconnected by a moderator</source>
        <translation>Bağlantın bir moderatör tarafından kesildi</translation>
    </message>
    <message id="voiceModDisconnectedBy">
        <source>Disconnected by %1</source>
        <translation>Bağlantın %1 tarafından kesildi</translation>
    </message>
    <message id="voiceModMoved">
        <source>Moved to another channel by a moderator</source>
        <translation>Bir moderatör seni başka bir kanala taşıdı</translation>
    </message>
    <message id="voiceModMovedBy">
        <source>Moved to another channel by %1</source>
        <translation>%1 seni başka bir kanala taşıdı</translation>
    </message>
    <message id="voiceModMovedTo">
        <source>Moved to #%1 by a moderator</source>
        <translation>Bir moderatör seni #%1 kanalına taşıdı</translation>
    </message>
    <message id="voiceModMovedToBy">
        <source>Moved to #%1 by %2</source>
        <translation>%2 seni #%1 kanalına taşıdı</translation>
    </message>
    <message id="shareBoxTitle">
        <source>Share your screen</source>
        <translation>Ekranını paylaş</translation>
    </message>
    <message id="shareBoxTitleSharing">
        <source>Sharing your screen</source>
        <translation>Ekranını paylaşıyorsun</translation>
    </message>
    <message id="shareBoxScreens">
        <source>Screens</source>
        <translation>Ekranlar</translation>
    </message>
    <message id="shareBoxWindows">
        <source>Windows</source>
        <translation>Pencereler</translation>
    </message>
    <message id="shareBoxSelected">
        <source>Selected</source>
        <translation>Seçili</translation>
    </message>
    <message id="shareBoxQuality">
        <source>Quality</source>
        <translation>Kalite</translation>
    </message>
    <message id="shareBoxQualityCaption">
        <source>%1p · %2 fps</source>
        <translation>%1p · %2 fps</translation>
    </message>
    <message id="shareBoxClear">
        <source>Clear</source>
        <translation>Net</translation>
    </message>
    <message id="shareBoxSmooth">
        <source>Smooth</source>
        <translation>Akıcı</translation>
    </message>
    <message id="shareBoxClearAndSmooth">
        <source>Clear and smooth</source>
        <translation>Net ve akıcı</translation>
    </message>
    <message id="shareBoxSound">
        <source>Share sound</source>
        <translation>Sesi paylaş</translation>
    </message>
    <message id="shareBoxSwitchFailed">
        <source>Couldn't switch screen. Try again.</source>
        <translation>Ekran değiştirilemedi. Tekrar dene.</translation>
    </message>
    <message id="shareBoxQualityFailed">
        <source>Couldn't change quality. Try again.</source>
        <translation>Kalite değiştirilemedi. Tekrar dene.</translation>
    </message>
    <message id="shareBoxStartFailed">
        <source>Couldn't start sharing. Try again.</source>
        <translation>Paylaşım başlatılamadı. Tekrar dene.</translation>
    </message>
    <message id="shareBoxCancel">
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message id="shareBoxGoLive">
        <source>Go Live</source>
        <translation>Yayına geç</translation>
    </message>
    <message id="shareBoxStarting">
        <source>Starting…</source>
        <translation>Başlatılıyor…</translation>
    </message>
    <message id="shareBoxStop">
        <source>Stop</source>
        <translation>Durdur</translation>
    </message>
    <message id="shareBoxChange">
        <source>Change screen</source>
        <translation>Ekranı değiştir</translation>
    </message>
    <message id="shareBoxSwitching">
        <source>Switching…</source>
        <translation>Değiştiriliyor…</translation>
    </message>
    <message id="stageYouAreSharing">
        <source>You are sharing</source>
        <translation>Paylaşıyorsun</translation>
    </message>
    <message id="stageSharingTheirScreen">
        <source>%1 is sharing their screen</source>
        <translation>%1 ekranını paylaşıyor</translation>
    </message>
    <message id="stageStopWatching">
        <source>Stop watching</source>
        <translation>İzlemeyi bırak</translation>
    </message>
    <message id="stageRelease">
        <source>Release</source>
        <translation>Bırak</translation>
    </message>
    <message id="stageFullScreen">
        <source>Full screen</source>
        <translation>Tam ekran</translation>
    </message>
    <message id="stageStop">
        <source>Stop</source>
        <translation>Durdur</translation>
    </message>
    <message id="stageSpokenOwn">
        <source>You are sharing your screen. Stop sharing.</source>
        <translation>Ekranını paylaşıyorsun. Paylaşımı durdur.</translation>
    </message>
    <message id="stageSpokenShare">
        <source>%1. Shared screen, view full screen.</source>
        <translation>%1. Paylaşılan ekran, tam ekran görüntüle.</translation>
    </message>
    <message id="stageSpokenCamera">
        <source>%1 focused. Release.</source>
        <translation>%1 odakta. Bırak.</translation>
    </message>
    <message id="stageBackToGrid">
        <source>Back to grid</source>
        <translation>Izgaraya dön</translation>
    </message>
    <message id="fullScreenSpoken">
        <source>%1. Shared screen, exit full screen.</source>
        <translation>%1. Paylaşılan ekran, tam ekrandan çık.</translation>
    </message>
    <message id="fullScreenMute">
        <source>Mute</source>
        <translation>Sessize al</translation>
    </message>
    <message id="fullScreenUnmute">
        <source>Unmute</source>
        <translation>Sesi aç</translation>
    </message>
    <message id="fullScreenLeave">
        <source>Leave</source>
        <translation>Ayrıl</translation>
    </message>
    <message id="fullScreenExit">
        <source>Exit full screen</source>
        <translation>Tam ekrandan çık</translation>
    </message>
    <message id="shareSoundMute">
        <source>Mute share sound</source>
        <translation>Paylaşım sesini kapat</translation>
    </message>
    <message id="shareSoundUnmute">
        <source>Unmute share sound</source>
        <translation>Paylaşım sesini aç</translation>
    </message>
    <message id="shareSoundPercent">
        <source>%1%</source>
        <translation>%%1</translation>
    </message>
    <message id="voiceBarCameraOn">
        <source>Camera on</source>
        <translation>Kamera açık</translation>
    </message>
    <message id="voiceBarCameraOnAnd">
        <source>Camera on · %1</source>
        <translation>Kamera açık · %1</translation>
    </message>
    <message id="voiceBarConnected">
        <source>Voice connected</source>
        <translation>Ses bağlı</translation>
    </message>
    <message id="voiceBarRejoinHint">
        <source>Rejoins the voice channel</source>
        <translation>Ses kanalına yeniden katılır</translation>
    </message>
    <message id="voiceBarOpenHint">
        <source>Opens the voice channel</source>
        <translation>Ses kanalını açar</translation>
    </message>
    <message id="voiceBarCameraOff">
        <source>Turn off camera</source>
        <translation>Kamerayı kapat</translation>
    </message>
    <message id="voiceMarkSpokenDeleted">
        <source>Voice channel %1 — this channel was deleted</source>
        <translation>Ses kanalı %1 — bu kanal silindi</translation>
    </message>
    <message id="voiceMarkSpokenLostClick">
        <source>Voice channel %1 — connection lost, click to rejoin</source>
        <translation>Ses kanalı %1 — bağlantı koptu, yeniden katılmak için tıkla</translation>
    </message>
    <message id="voiceMarkSpokenLostTap">
        <source>Voice channel %1 — connection lost, tap to rejoin</source>
        <translation>Ses kanalı %1 — bağlantı koptu, yeniden katılmak için dokun</translation>
    </message>
    <message id="voiceMarkSpokenSharing">
        <source>In voice channel %1, sharing your screen — go to channel</source>
        <translation>Ses kanalındasın: %1, ekranını paylaşıyorsun — kanala git</translation>
    </message>
    <message id="voiceMarkSpokenLive">
        <source>In voice channel %1, someone is sharing — go to channel</source>
        <translation>Ses kanalındasın: %1, biri paylaşıyor — kanala git</translation>
    </message>
    <message id="voiceMarkSpoken">
        <source>In voice channel %1 — go to channel</source>
        <translation>Ses kanalındasın: %1 — kanala git</translation>
    </message>
    <message id="voiceMarkLive">
        <source>LIVE</source>
        <translation>CANLI</translation>
    </message>
    <message id="sharerDotSharing">
        <source>sharing</source>
        <translation>paylaşıyor</translation>
    </message>
    <message id="shareAnnouncementStarted">
        <source>%1 started sharing their screen</source>
        <translation>%1 ekranını paylaşmaya başladı</translation>
    </message>
    <message id="shareAnnouncementWatch">
        <source>Watch</source>
        <translation>İzle</translation>
    </message>
    <message id="shareAnnouncementDismiss">
        <source>Dismiss</source>
        <translation>Gizle</translation>
    </message>
    <message id="voiceRosterSharing">
        <source>sharing screen</source>
        <translation>ekran paylaşıyor</translation>
    </message>
    <message id="voiceRosterCamera">
        <source>camera on</source>
        <translation>kamera açık</translation>
    </message>
    <message id="voiceRosterDeafened">
        <source>deafened</source>
        <translation>sağırlaştırılmış</translation>
    </message>
    <message id="voiceRosterMuted">
        <source>muted</source>
        <translation>sessizde</translation>
    </message>
    <message id="voiceRosterModeratorMuted">
        <source>muted by a moderator</source>
        <translation>bir moderatör tarafından susturuldu</translation>
    </message>
    <message id="voiceRosterMutedForYou">
        <source>muted for you</source>
        <translation>senin için sessize alındı</translation>
    </message>
    <message id="voiceRosterMore">
        <source>+%1 more</source>
        <translation>+%1 kişi daha</translation>
    </message>
    <message id="joinSheetJoin">
        <source>Join</source>
        <translation>Katıl</translation>
    </message>
    <message id="overridesTitle">
        <source>Permissions</source>
        <translation>İzinler</translation>
    </message>
    <message id="overridesAdd">
        <source>Add an exception</source>
        <translation>İstisna ekle</translation>
    </message>
    <message id="overridesLoadFailed">
        <source>Couldn't load this.</source>
        <translation>Bu yüklenemedi.</translation>
    </message>
    <message id="overridesRetry">
        <source>Retry</source>
        <translation>Tekrar dene</translation>
    </message>
    <message id="overridesSection">
        <source>Exceptions</source>
        <translation>İstisnalar</translation>
    </message>
    <message id="overridesEmptyTitle">
        <source>No exceptions here</source>
        <translation>Burada istisna yok</translation>
    </message>
    <message id="overridesEmptyBody">
        <source>Everyone can do here whatever their roles let them do. Add an exception to change that for one role or one member.</source>
        <translation>Burada herkes rollerinin izin verdiği her şeyi yapabilir. Bunu bir rol ya da bir üye için değiştirmek istersen istisna ekle.</translation>
    </message>
    <message id="overridesEdit">
        <source>Edit exception</source>
        <translation>İstisnayı düzenle</translation>
    </message>
    <message id="overridesView">
        <source>View exception</source>
        <translation>İstisnayı görüntüle</translation>
    </message>
    <message id="overridesRemove">
        <source>Remove exception</source>
        <translation>İstisnayı kaldır</translation>
    </message>
    <message id="overridesAllowedDenied">
        <source>%1 allowed · %2 denied</source>
        <translation>%1 izin verildi · %2 engellendi</translation>
    </message>
    <message id="overridesAllowed">
        <source>%1 allowed</source>
        <translation>%1 izin verildi</translation>
    </message>
    <message id="overridesDenied">
        <source>%1 denied</source>
        <translation>%1 engellendi</translation>
    </message>
    <message id="overridesNothingSet">
        <source>Nothing set</source>
        <translation>Hiçbir şey ayarlanmadı</translation>
    </message>
    <message id="overridesFormSubtitle">
        <source>Channel exception</source>
        <translation>Kanal istisnası</translation>
    </message>
    <message id="overridesFormSave">
        <source>Save</source>
        <translation>Kaydet</translation>
    </message>
    <message id="overridesFormNotice">
        <source>Inherit leaves the role's own setting in place. Allow and deny apply here and nowhere else.</source>
        <translation>Devral, rolün kendi ayarını olduğu gibi bırakır. İzin ver ve Engelle yalnızca burada geçerlidir, başka hiçbir yerde değil.</translation>
    </message>
    <message id="inviteDialogTitle">
        <source>Invite to %1</source>
        <translation>%1 sunucusuna davet et</translation>
    </message>
    <message id="inviteClose">
        <source>Close</source>
        <translation>Kapat</translation>
    </message>
    <message id="invitePageTitle">
        <source>Invite to this server</source>
        <translation>Bu sunucuya davet et</translation>
    </message>
    <message id="inviteRegenerate">
        <source>Regenerate</source>
        <translation>Yeniden oluştur</translation>
    </message>
    <message id="inviteRegenerateMore">
        <source>Regenerate…</source>
        <translation>Yeniden oluştur…</translation>
    </message>
    <message id="inviteIntroDialog">
        <source>Anyone with this code can join.</source>
        <translation>Bu koda sahip olan herkes katılabilir.</translation>
    </message>
    <message id="inviteIntroPage">
        <source>Anyone with this code can join %1.</source>
        <translation>Bu koda sahip olan herkes %1 sunucusuna katılabilir.</translation>
    </message>
    <message id="inviteCopyLink">
        <source>Copy link</source>
        <translation>Bağlantıyı kopyala</translation>
    </message>
    <message id="inviteShare">
        <source>Share</source>
        <translation>Paylaş</translation>
    </message>
    <message id="inviteLinkCopied">
        <source>Invite link copied</source>
        <translation>Davet bağlantısı kopyalandı</translation>
    </message>
    <message id="inviteReplaceTitle">
        <source>Replace the invite code?</source>
        <translation>Davet kodu değiştirilsin mi?</translation>
    </message>
    <message id="inviteReplaceMessage">
        <source>The current code will stop working immediately. Anyone who still has it will not be able to join, and everyone you want in will need the new code.</source>
        <translation>Mevcut kod hemen çalışmaz hâle gelir. Kodu hâlâ elinde bulunduran kimse katılamaz; katılmasını istediğin herkesin yeni koda ihtiyacı olur.</translation>
    </message>
    <message id="inviteReplaceConfirm">
        <source>Replace code</source>
        <translation>Kodu değiştir</translation>
    </message>
    <message id="inviteSendToFriends">
        <source>Send to friends</source>
        <translation>Arkadaşlara gönder</translation>
    </message>
    <message id="inviteNoFriends">
        <source>Friends who aren't in this server yet show up here.</source>
        <translation>Bu sunucuda olmayan arkadaşların burada görünür.</translation>
    </message>
    <message id="inviteSearchFriends">
        <source>Search friends</source>
        <translation>Arkadaş ara</translation>
    </message>
    <message id="inviteNoMatch">
        <source>No friend matches.</source>
        <translation>Eşleşen arkadaş yok.</translation>
    </message>
    <message id="inviteSend">
        <source>Send</source>
        <translation>Gönder</translation>
    </message>
    <message id="inviteSent">
        <source>Sent</source>
        <translation>Gönderildi</translation>
    </message>
    <message id="serverPageMembers">
        <source>Members</source>
        <translation>Üyeler</translation>
    </message>
    <message id="serverPageGone">
        <source>This server is gone, or you're no longer in it.</source>
        <translation>Bu sunucu artık yok ya da artık sunucuda değilsin.</translation>
    </message>
    <message id="secretChannelNewTitle">
        <source>New secret channel</source>
        <translation>Yeni gizli kanal</translation>
    </message>
    <message id="secretChannelIntro">
        <source>A group chat inside the server: you pick who's in, up to 50. End-to-end encrypted — anyone added later sees only new messages.</source>
        <translation>Sunucu içinde bir grup sohbeti: kimlerin olacağını sen seçersin, en fazla 50 kişi. Uçtan uca şifreli — sonradan eklenen herkes yalnızca yeni mesajları görür.</translation>
    </message>
    <message id="secretChannelRuleOwnerSelf">
        <source>Pick who's in. You, the owner, are always a reader.</source>
        <translation>Kimlerin olacağını seç. Sahip olarak sen her zaman okuyucusun.</translation>
    </message>
    <message id="secretChannelRuleWithOwner">
        <source>Pick who's in. You and %1, the owner, are always readers.</source>
        <translation>Kimlerin olacağını seç. Sen ve sunucunun sahibi %1 her zaman okuyucusunuz.</translation>
    </message>
    <message id="secretChannelYou">
        <source>You</source>
        <translation>Sen</translation>
    </message>
    <message id="secretChannelSearchMembers">
        <source>Search members</source>
        <translation>Üyelerde ara</translation>
    </message>
    <message id="secretChannelChosenCount">
        <source>%1 of %2 chosen</source>
        <translation>%1/%2 seçildi</translation>
    </message>
    <message id="secretChannelName">
        <source>Channel name</source>
        <translation>Kanal adı</translation>
    </message>
    <message id="secretChannelNameRequired">
        <source>Channel name required</source>
        <translation>Kanal adı gerekli</translation>
    </message>
    <message id="secretChannelNext">
        <source>Next</source>
        <translation>İleri</translation>
    </message>
    <message id="secretChannelCreate">
        <source>Create</source>
        <translation>Oluştur</translation>
    </message>
    <message id="secretChannelBack">
        <source>Back</source>
        <translation>Geri</translation>
    </message>
    <message id="secretChannelCancel">
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message id="secretChannelStepReaders">
        <source>1 Readers</source>
        <translation>1 Okuyucular</translation>
    </message>
    <message id="secretChannelStepName">
        <source>2 Name</source>
        <translation>2 Ad</translation>
    </message>
    <message id="secretChannelSummaryYou">
        <source>Secret · you</source>
        <translation>Gizli · sen</translation>
    </message>
    <message id="secretChannelSummaryYouAnd">
        <source>Secret · you and %1</source>
        <translation>Gizli · sen ve %1</translation>
    </message>
    <message id="secretChannelSummaryYouOwnerAnd">
        <source>Secret · you, %1 and %2</source>
        <translation>Gizli · sen, %1 ve %2</translation>
    </message>
    <message id="secretChannelReaders" numerus="yes">
        <source>%n readers</source>
        <translation><numerusform>%n okuyucu</numerusform></translation>
    </message>
    <message id="botAddBanned">
        <source>%1 is banned from %2.</source>
        <translation>%1, %2 sunucusundan yasaklı.</translation>
    </message>
    <message id="botAddBotsFull">
        <source>This server already has %1 bots. Remove one to add another.</source>
        <translation>Bu sunucuda zaten %1 bot var. Başka birini eklemek için birini çıkar.</translation>
    </message>
    <message id="botAddRolesFull">
        <source>This server already has 50 roles. Delete one to add another.</source>
        <translation>Bu sunucuda zaten 50 rol var. Yenisini eklemek için birini sil.</translation>
    </message>
    <message id="botAddSomethingWrong">
        <source>Something went wrong. Try again.</source>
        <translation>Bir şeyler ters gitti. Tekrar dene.</translation>
    </message>
    <message id="botAddNotFound">
        <source>No bot goes by @%1.</source>
        <translation>@%1 adında bir bot yok.</translation>
    </message>
    <message id="botAddNotAddable">
        <source>%1 can't be added right now.</source>
        <translation>%1 şu anda eklenemiyor.</translation>
    </message>
    <message id="botAddOnlyMaker">
        <source>This bot can't be added by you.</source>
        <translation>Bu botu sen ekleyemezsin.</translation>
    </message>
    <message id="botAddAlreadyAdded">
        <source>Already added</source>
        <translation>Zaten eklendi</translation>
    </message>
    <message id="botAddNeedsManageServer">
        <source>To add a bot, you need Manage Server in a server.</source>
        <translation>Bot eklemek için bir sunucuda Sunucuyu yönet iznin olmalı.</translation>
    </message>
    <message id="botAddTitle">
        <source>%1 wants to join a server</source>
        <translation>%1 bir sunucuya katılmak istiyor</translation>
    </message>
    <message id="botAddServerLabel">
        <source>Server</source>
        <translation>Sunucu</translation>
    </message>
    <message id="botAddServersNote">
        <source>Only servers where you hold Manage Server are listed.</source>
        <translation>Yalnızca Sunucuyu yönet iznine sahip olduğun sunucular listelenir.</translation>
    </message>
    <message id="botAddAsksHeading">
        <source>It asks to:</source>
        <translation>İstedikleri:</translation>
    </message>
    <message id="botAddAskedCount" numerus="yes">
        <source>%n permissions</source>
        <translation><numerusform>%n izinden</numerusform></translation>
    </message>
    <message id="botAddSummary">
        <source>%1 will get %2 of the %3 it asks for.</source>
        <translation>%1, istediği %3 %2 tanesini alacak.</translation>
    </message>
    <message id="botAddReadAllNext">
        <source>Next: it also asks to read every message. You'll decide that on its own page.</source>
        <translation>Sırada: her mesajı okumak da istiyor. Buna kendi sayfasında karar vereceksin.</translation>
    </message>
    <message id="botAddUnban">
        <source>Unban</source>
        <translation>Yasağı kaldır</translation>
    </message>
    <message id="botAddAskUnban">
        <source>Ask someone who can unban members.</source>
        <translation>Yasakları kaldırabilen birine sor.</translation>
    </message>
    <message id="botAddLacks">
        <source>You don't hold %1</source>
        <translation>%1 iznin yok</translation>
    </message>
    <message id="botAddCancel">
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message id="botAddContinue">
        <source>Continue</source>
        <translation>Devam</translation>
    </message>
    <message id="botAddAddBot">
        <source>Add %1</source>
        <translation>%1 botunu ekle</translation>
    </message>
    <message id="botAddClose">
        <source>Close</source>
        <translation>Kapat</translation>
    </message>
    <message id="botAddChooseFirst">
        <source>Choose one first</source>
        <translation>Önce birini seç</translation>
    </message>
    <message id="botAddBack">
        <source>Back</source>
        <translation>Geri</translation>
    </message>
    <message id="botAddTryAgain">
        <source>Try again</source>
        <translation>Tekrar dene</translation>
    </message>
    <message id="botAddPageTitle">
        <source>Add a bot</source>
        <translation>Bot ekle</translation>
    </message>
    <message id="botAddFieldHint">
        <source>Type a bot's @name</source>
        <translation>Bir botun @adını yaz</translation>
    </message>
    <message id="botReadAllTitle">
        <source>Read every message?</source>
        <translation>Her mesajı okusun mu?</translation>
    </message>
    <message id="botReadAllBody">
        <source>%1 wants to read every message in the channels it can see. Its maker's computer will see them. Without this, it sees only messages meant for it: its commands and mentions of it.</source>
        <translation>%1, gördüğü kanallardaki her mesajı okumak istiyor. Yapımcısının bilgisayarı bunları görecek. Bu olmadan yalnızca kendisine yönelik mesajları görür: komutlarını ve kendisinden bahsedilen mesajları.</translation>
    </message>
    <message id="botReadAllMakerSays">
        <source>Its maker says</source>
        <translation>Yapımcısı diyor ki</translation>
    </message>
    <message id="botReadAllNote">
        <source>It reads only messages sent from now on. Members will see that it reads everything.</source>
        <translation>Yalnızca bundan sonra gönderilen mesajları okur. Üyeler onun her şeyi okuduğunu görecek.</translation>
    </message>
    <message id="botReadAllDeny">
        <source>Don't allow</source>
        <translation>İzin verme</translation>
    </message>
    <message id="botReadAllAllow">
        <source>Allow</source>
        <translation>İzin ver</translation>
    </message>
    <message id="yourBotsCount">
        <source>%1 of %2</source>
        <translation>%1/%2</translation>
    </message>
    <message id="yourBotsNew">
        <source>New bot</source>
        <translation>Yeni bot</translation>
    </message>
    <message id="yourBotsOnlyYou">
        <source>Only you see your bots here. Nobody is told you made them.</source>
        <translation>Botlarını burada yalnızca sen görürsün. Onları senin yaptığın kimseye söylenmez.</translation>
    </message>
    <message id="yourBotsWriting">
        <source>Writing your bot's program: </source>
        <translation>Botunun programını yazmak için: </translation>
    </message>
    <message id="yourBotsTryAgain">
        <source>Try again</source>
        <translation>Tekrar dene</translation>
    </message>
    <message id="yourBotsInServers" numerus="yes">
        <source>in %n servers</source>
        <translation><numerusform>%n sunucuda</numerusform></translation>
    </message>
    <message id="newBotDisplayName">
        <source>Display name</source>
        <translation>Görünen ad</translation>
    </message>
    <message id="newBotUsername">
        <source>@name</source>
        <translation>Kullanıcı adı</translation>
    </message>
    <message id="newBotUsernameNote">
        <source>Permanent: it can't be changed later. 3–20 of a–z, 0–9 and _. Names like ravok…, admin or support are taken.</source>
        <translation>Kalıcıdır, sonradan değiştirilemez. a–z, 0–9 ve _ ile 3–20 karakter. ravok…, admin veya support gibi adlar alınmış.</translation>
    </message>
    <message id="newBotCancel">
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message id="newBotCreate">
        <source>Create</source>
        <translation>Oluştur</translation>
    </message>
    <message id="botPageProfile">
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
    <message id="botPageAdding">
        <source>Adding it to a server</source>
        <translation>Sunucuya ekleme</translation>
    </message>
    <message id="botPageAsks">
        <source>What it asks for</source>
        <translation>İstedikleri</translation>
    </message>
    <message id="botPageCommands">
        <source>Commands</source>
        <translation>Komutlar</translation>
    </message>
    <message id="botPageSecretKey">
        <source>Secret key</source>
        <translation>Gizli anahtar</translation>
    </message>
    <message id="botPageDelete">
        <source>Delete %1</source>
        <translation>%1 botunu sil</translation>
    </message>
    <message id="botPageBack">
        <source>Back</source>
        <translation>Geri</translation>
    </message>
    <message id="botStatusSwitchedOffByRavok">
        <source>Switched off by Ravok</source>
        <translation>Ravok tarafından kapatıldı</translation>
    </message>
    <message id="botStatusSwitchedOff">
        <source>Switched off</source>
        <translation>Kapalı</translation>
    </message>
    <message id="botStatusConnected">
        <source>Connected</source>
        <translation>Bağlı</translation>
    </message>
    <message id="botStatusNotConnected">
        <source>Not connected</source>
        <translation>Bağlı değil</translation>
    </message>
    <message id="botPagePicture">
        <source>Picture</source>
        <translation>Resim</translation>
    </message>
    <message id="botPageChange">
        <source>Change</source>
        <translation>Değiştir</translation>
    </message>
    <message id="botPageDisplayNameNote">
        <source>1–32 characters. You can change it any time.</source>
        <translation>1–32 karakter. İstediğin zaman değiştirebilirsin.</translation>
    </message>
    <message id="botPageUsernameNote">
        <source>Permanent. Nobody can take it, even after the bot is deleted.</source>
        <translation>Kalıcıdır. Bot silindikten sonra bile kimse onu alamaz.</translation>
    </message>
    <message id="botPageAbout">
        <source>About</source>
        <translation>Hakkında</translation>
    </message>
    <message id="botPageAboutNote">
        <source>Shown on its card and its page.</source>
        <translation>Kartında ve sayfasında gösterilir.</translation>
    </message>
    <message id="botPageSave">
        <source>Save</source>
        <translation>Kaydet</translation>
    </message>
    <message id="botPageDeleteTitle">
        <source>Delete %1?</source>
        <translation>%1 silinsin mi?</translation>
    </message>
    <message id="botPageDeleteMessage">
        <source>%1 leaves every server and voice room, and its commands leave every / menu. Its messages stay, and its @name stays taken. This can't be undone.</source>
        <translation>%1 tüm sunuculardan ve ses odalarından çıkar, komutları da tüm / menülerinden kalkar. Mesajları kalır, kullanıcı adı da alınmış kalır. Bu geri alınamaz.</translation>
    </message>
    <message id="botPageDeleteConfirm">
        <source>Delete</source>
        <translation>Sil</translation>
    </message>
    <message id="botPageAddLink">
        <source>Add link</source>
        <translation>Ekleme bağlantısı</translation>
    </message>
    <message id="botPageCopy">
        <source>Copy</source>
        <translation>Kopyala</translation>
    </message>
    <message id="botPageShareHint">
        <source>Share it where people find your bot. On a Mac or Windows they type @%1 in Members → Bots.</source>
        <translation>Botunu insanların onu bulduğu yerde paylaş. Mac veya Windows'ta Üyeler → Botlar bölümüne @%1 yazarlar.</translation>
    </message>
    <message id="botPageWhoCanAdd">
        <source>Who can add it</source>
        <translation>Kimler ekleyebilir</translation>
    </message>
    <message id="botPageWhoAnyone">
        <source>Anyone</source>
        <translation>Herkes</translation>
    </message>
    <message id="botPageWhoAnyoneLine">
        <source>Anyone who holds Manage Server in a server</source>
        <translation>Bir sunucuda Sunucuyu yönet iznine sahip herkes</translation>
    </message>
    <message id="botPageWhoOnlyMe">
        <source>Only me</source>
        <translation>Yalnızca ben</translation>
    </message>
    <message id="botPageWhoOnlyMeLine">
        <source>Only you, in servers where you hold Manage Server</source>
        <translation>Yalnızca sen, Sunucuyu yönet iznine sahip olduğun sunucularda</translation>
    </message>
    <message id="botPageAsksIntro">
        <source>What the add screen asks for. Servers that already have %1 keep what they gave it.</source>
        <translation>Ekleme ekranında istenenler. %1 botunu zaten eklemiş sunucular ona verdiklerini korur.</translation>
    </message>
    <message id="botPageAskReadAll">
        <source>Ask to read all messages</source>
        <translation>Tüm mesajları okumayı iste</translation>
    </message>
    <message id="botPageAskReadAllLine">
        <source>Each server decides on a page of its own. Without it, %1 gets only its commands and mentions of it.</source>
        <translation>Her sunucu buna ayrı bir sayfada karar verir. Bu olmadan %1 yalnızca komutlarını ve kendisinden bahseden mesajları alır.</translation>
    </message>
    <message id="botPageReasonLabel">
        <source>Why it needs to, in one line</source>
        <translation>Neden gerektiği, tek satırda</translation>
    </message>
    <message id="botPageReasonHint">
        <source>Shown on the Read-all page</source>
        <translation>Tüm mesajları okuma sayfasında gösterilir</translation>
    </message>
    <message id="botPageCommandsCount">
        <source>Your program sends this list when it starts. %1 of %2.</source>
        <translation>Programın bu listeyi başlarken gönderir. %1/%2.</translation>
    </message>
    <message id="botPageKeyMade">
        <source>Made %1. It was shown once; Ravok keeps only this fingerprint.</source>
        <translation>%1 tarihinde yapıldı. Yalnızca bir kez gösterildi; Ravok yalnızca bu parmak izini saklar.</translation>
    </message>
    <message id="botPageNewKey">
        <source>Make a new secret key</source>
        <translation>Yeni gizli anahtar yap</translation>
    </message>
    <message id="botPageNewKeyNote">
        <source>The old key stops at once, and a program running with it is disconnected. People in voice with the bot notice nothing.</source>
        <translation>Eski anahtar hemen durur ve onunla çalışan programın bağlantısı kesilir. Sesli kanalda botla birlikte olanlar hiçbir şey fark etmez.</translation>
    </message>
    <message id="secretKeyTitle">
        <source>Copy %1's secret key now</source>
        <translation>%1 botunun gizli anahtarını şimdi kopyala</translation>
    </message>
    <message id="secretKeyBody">
        <source>This is the only time it's shown. Put it where %1's program can read it. If you lose it, make a new one.</source>
        <translation>Yalnızca bu kez gösterilir. %1 programının okuyabileceği bir yere koy. Kaybedersen yenisini yap.</translation>
    </message>
    <message id="secretKeySaved">
        <source>I've saved it</source>
        <translation>Kaydettim</translation>
    </message>
    <message id="botsCount">
        <source>%1 of %2 bots</source>
        <translation>%1/%2 bot</translation>
    </message>
    <message id="botsCommandCount" numerus="yes">
        <source>%n commands</source>
        <translation><numerusform>%n komut</numerusform></translation>
    </message>
    <message id="botsAddedBy">
        <source>added by %1</source>
        <translation>%1 ekledi</translation>
    </message>
    <message id="botsReadAll">
        <source>Read all</source>
        <translation>Tümünü oku</translation>
    </message>
    <message id="botsDoesNotAsk">
        <source>Doesn't ask to read all</source>
        <translation>Tümünü okumak istemiyor</translation>
    </message>
    <message id="botsInServer">
        <source>In %1</source>
        <translation>%1 sunucusunda</translation>
    </message>
    <message id="botsReadAllTitle">
        <source>Read all messages</source>
        <translation>Tüm mesajları oku</translation>
    </message>
    <message id="botsReadsAllSince">
        <source>%1 reads every message in the channels it can see, since %2. Nothing from before reaches it, and every member can see that it reads.</source>
        <translation>%1, gördüğü kanallardaki her mesajı %2 tarihinden beri okuyor. Öncesindeki hiçbir mesaj ona ulaşmaz ve her üye onun okuduğunu görebilir.</translation>
    </message>
    <message id="botsReadsAllSinceBy">
        <source>%1 reads every message in the channels it can see, since %2, when %3 turned this on. Nothing from before reaches it, and every member can see that it reads.</source>
        <translation>%1, gördüğü kanallardaki her mesajı %2 tarihinden beri okuyor; bunu %3 açtı. Öncesindeki hiçbir mesaj ona ulaşmaz ve her üye onun okuduğunu görebilir.</translation>
    </message>
    <message id="botsAsksReadAll">
        <source>%1 asks to read every message. Turning this on shows the Read-all page first.</source>
        <translation>%1 her mesajı okumak istiyor. Bunu açmak önce Tümünü okuma sayfasını gösterir.</translation>
    </message>
    <message id="botsDoesNotAskReadAll">
        <source>%1 doesn't ask to read every message, so this stays off.</source>
        <translation>%1 her mesajı okumak istemiyor, bu yüzden bu kapalı kalır.</translation>
    </message>
    <message id="botsTurnOffNote">
        <source>Turning it off takes effect from the next message and posts nothing.</source>
        <translation>Kapatmak bir sonraki mesajdan itibaren geçerli olur ve hiçbir şey göndermez.</translation>
    </message>
    <message id="botsOwnRole">
        <source>Its own role</source>
        <translation>Kendi rolü</translation>
    </message>
    <message id="botsRoleAtBottom">
        <source>at the bottom, just above Everyone</source>
        <translation>en altta, everyone rolünün hemen üstünde</translation>
    </message>
    <message id="botsRolePermissions" numerus="yes">
        <source>%n permissions</source>
        <translation><numerusform>%n izin</numerusform></translation>
    </message>
    <message id="botsEditInRoles">
        <source>Edit in Roles</source>
        <translation>Rollerde düzenle</translation>
    </message>
    <message id="botsCommandsFailed">
        <source>Couldn't load this.</source>
        <translation>Bu yüklenemedi.</translation>
    </message>
    <message id="botsRemove">
        <source>Remove from server</source>
        <translation>Sunucudan çıkar</translation>
    </message>
    <message id="botsClose">
        <source>Close</source>
        <translation>Kapat</translation>
    </message>
    <message id="botsNeeds">
        <source>Needs %1</source>
        <translation>%1 gerekir</translation>
    </message>
    <message id="shortcutMouseBack">
        <source>Mouse back button</source>
        <translation>Farenin geri tuşu</translation>
    </message>
    <message id="shortcutMouseForward">
        <source>Mouse forward button</source>
        <translation>Farenin ileri tuşu</translation>
    </message>
    <message id="shortcutLeftModifier">
        <source>Left %1</source>
        <translation>Sol %1</translation>
    </message>
    <message id="shortcutRightModifier">
        <source>Right %1</source>
        <translation>Sağ %1</translation>
    </message>
    <message id="shortcutSpace">
        <source>Space</source>
        <translation>Boşluk</translation>
    </message>
    <message id="shortcutKeyUsage">
        <source>Key %1</source>
        <translation>Tuş %1</translation>
    </message>
    <message id="shortcutTypesCharacter">
        <source>Press it with Ctrl</source>
        <translation>Ctrl ile birlikte bas</translation>
    </message>
    <message id="shortcutTypesCharacterMac">
        <source>Press it with ⌘ or Control</source>
        <translation>⌘ ya da Control ile birlikte bas</translation>
    </message>
    <message id="shortcutModifierAlone">
        <source>Press it with another key</source>
        <translation>Başka bir tuşla birlikte bas</translation>
    </message>
    <message id="shortcutTakenPushToTalk">
        <source>Already used for Push to talk</source>
        <translation>Bu kısayol Bas-konuş için kullanılıyor</translation>
    </message>
    <message id="shortcutTakenMute">
        <source>Already used for Mute</source>
        <translation>Bu kısayol sessize alma için kullanılıyor</translation>
    </message>
    <message id="shortcutTakenDeafen">
        <source>Already used for Deafen</source>
        <translation>Bu kısayol sağırlaştırma için kullanılıyor</translation>
    </message>
    <message id="shortcutTakenCommandMenu">
        <source>Already used for the command menu</source>
        <translation>Bu kısayol komut menüsü için kullanılıyor</translation>
    </message>
    <message id="shortcutTakenDestinations">
        <source>Already used to go to Chats, Friends, Servers and Settings</source>
        <translation>Bu kısayol Sohbetler, Arkadaşlar, Sunucular ve Ayarlar'a gitmek için kullanılıyor</translation>
    </message>
    <message id="shortcutChange">
        <source>Change</source>
        <translation>Değiştir</translation>
    </message>
    <message id="shortcutCancel">
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message id="inputModeTitle">
        <source>Input mode</source>
        <translation>Giriş modu</translation>
    </message>
    <message id="inputModeOpenMic">
        <source>Open mic</source>
        <translation>Açık mikrofon</translation>
    </message>
    <message id="inputModePushToTalk">
        <source>Push to talk</source>
        <translation>Bas-konuş</translation>
    </message>
    <message id="inputModePushToTalkLine">
        <source>Your microphone sends only while you hold the shortcut.</source>
        <translation>Mikrofonun yalnızca kısayolu basılı tuttuğun sürece ses gönderir.</translation>
    </message>
    <message id="inputModeOpenMicLine">
        <source>Your microphone sends whenever it isn't muted.</source>
        <translation>Mikrofonun, sessize alınmadığı sürece ses gönderir.</translation>
    </message>
    <message id="shortcutFieldLabel">
        <source>Shortcut</source>
        <translation>Kısayol</translation>
    </message>
    <message id="pushToTalkPrompt">
        <source>Press a key, a key combination or a mouse side button. Esc cancels.</source>
        <translation>Bir tuşa, tuş birleşimine ya da farenin yan tuşuna bas. Esc iptal eder.</translation>
    </message>
    <message id="muteShortcutLabel">
        <source>Mute shortcut</source>
        <translation>Sessize alma kısayolu</translation>
    </message>
    <message id="deafenShortcutLabel">
        <source>Deafen shortcut</source>
        <translation>Sağırlaştırma kısayolu</translation>
    </message>
    <message id="toggleShortcutPrompt">
        <source>Press a key combination, an F-key or a mouse side button. Esc cancels.</source>
        <translation>Bir tuş birleşimine, bir F tuşuna ya da farenin yan tuşuna bas. Esc iptal eder.</translation>
    </message>
    <message id="shortcutResetDefault">
        <source>Reset to default</source>
        <translation>Varsayılana dön</translation>
    </message>
    <message id="shortcutScopeGlobal">
        <source>Also works in other apps</source>
        <translation>Başka uygulamalarda da çalışır</translation>
    </message>
    <message id="shortcutScopeWindow">
        <source>Only while Ravok is focused</source>
        <translation>Yalnızca Ravok odaktayken</translation>
    </message>
    <message id="voiceVideoVoice">
        <source>Voice</source>
        <translation>Ses</translation>
    </message>
    <message id="voiceVideoVideo">
        <source>Video</source>
        <translation>Görüntü</translation>
    </message>
    <message id="voiceVideoMicrophone">
        <source>Microphone</source>
        <translation>Mikrofon</translation>
    </message>
    <message id="voiceVideoOutput">
        <source>Output</source>
        <translation>Ses çıkışı</translation>
    </message>
    <message id="voiceVideoSpeaker">
        <source>Speaker</source>
        <translation>Hoparlör</translation>
    </message>
    <message id="voiceVideoCamera">
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message id="voiceVideoSystemDefault">
        <source>System default</source>
        <translation>Sistem varsayılanı</translation>
    </message>
    <message id="voiceVideoNoMicrophones">
        <source>No microphones found.</source>
        <translation>Mikrofon bulunamadı.</translation>
    </message>
    <message id="voiceVideoNoSpeakers">
        <source>No speakers or headphones found.</source>
        <translation>Hoparlör ya da kulaklık bulunamadı.</translation>
    </message>
    <message id="voiceVideoNoCameras">
        <source>No cameras found.</source>
        <translation>Kamera bulunamadı.</translation>
    </message>
    <message id="voiceVideoMicrophoneWouldNotTake">
        <source>That microphone didn't start, so this call stayed on the one it had.</source>
        <translation>Bu mikrofon başlatılamadı, bu yüzden arama önceki mikrofonla devam etti.</translation>
    </message>
    <message id="voiceVideoTestMicrophone">
        <source>Test microphone</source>
        <translation>Mikrofonu dene</translation>
    </message>
    <message id="voiceVideoStopTest">
        <source>Stop test</source>
        <translation>Denemeyi durdur</translation>
    </message>
    <message id="voiceVideoHearYourself">
        <source>You will hear yourself. Use headphones, or speakers will echo.</source>
        <translation>Kendi sesini duyacaksın. Kulaklık tak, yoksa hoparlörler yankı yapar.</translation>
    </message>
    <message id="voiceVideoInCall">
        <source>You're in a call or voice channel. The level above follows its microphone.</source>
        <translation>Bir aramadasın ya da sesli kanaldasın. Yukarıdaki seviye onun mikrofonunu izler.</translation>
    </message>
    <message id="voiceVideoTestFailed">
        <source>The test couldn't start with this microphone.</source>
        <translation>Deneme bu mikrofonla başlayamadı.</translation>
    </message>
    <message id="voiceVideoAutoGain">
        <source>Automatic gain control</source>
        <translation>Otomatik kazanç kontrolü</translation>
    </message>
    <message id="voiceVideoAutoGainHelp">
        <source>Evens out your voice so others hear you at a steady level, even with a quiet microphone. Turn it off if your voice dips after you shout.</source>
        <translation>Mikrofonun kısık olsa bile sesini dengeler, böylece karşı taraf seni sabit bir seviyede duyar. Bağırdıktan sonra sesin kısılıyorsa kapat.</translation>
    </message>
    <message id="voiceVideoAutoGainWouldNotTake">
        <source>Your microphone didn't restart with that, so this call stayed as it was. The next one uses it.</source>
        <translation>Mikrofon bu ayarla yeniden başlatılamadı, bu yüzden arama olduğu gibi devam etti. Sonraki aramada kullanılacak.</translation>
    </message>
    <message id="voiceVideoOutputVolume">
        <source>Output volume</source>
        <translation>Çıkış ses düzeyi</translation>
    </message>
    <message id="voiceVideoPercent">
        <source>%1%</source>
        <translation>%%1</translation>
    </message>
    <message id="voiceVideoResetVolume">
        <source>Reset to %1</source>
        <translation>%1'e sıfırla</translation>
    </message>
    <message id="voiceVideoVolumeHelp">
        <source>How loud every voice in calls and voice channels plays on this computer. To turn one person up or down, open their card.</source>
        <translation>Aramalarda ve ses kanallarında her sesin bu bilgisayarda ne kadar yüksek çaldığı. Tek bir kişinin sesini açıp kısmak için onun kartını aç.</translation>
    </message>
    <message id="voiceVideoTestVideo">
        <source>Test video</source>
        <translation>Görüntüyü test et</translation>
    </message>
    <message id="voiceVideoStop">
        <source>Stop</source>
        <translation>Durdur</translation>
    </message>
    <message id="voiceVideoOpenSettings">
        <source>Open settings</source>
        <translation>Ayarları aç</translation>
    </message>
    <message id="voiceVideoCameraOn">
        <source>Your camera is on</source>
        <translation>Kameran açık</translation>
    </message>
    <message id="voiceVideoFootnote">
        <source>Your choices are saved on this computer and used in calls and voice channels alike. Plugged in or unplugged a device? Open this page again to see the change.</source>
        <translation>Seçimlerin bu bilgisayarda saklanır; hem aramalarda hem ses kanallarında kullanılır. Bir cihaz taktın ya da çıkardın mı? Değişikliği görmek için bu sayfayı yeniden aç.</translation>
    </message>
    <message id="secretEncryptedSuffix">
        <source> · End-to-end encrypted</source>
        <translation> · Uçtan uca şifreli</translation>
    </message>
    <message id="secretOwnerAlwaysReader">
        <source>%1 owns this server and is always a reader here.</source>
        <translation>%1 bu sunucunun sahibi ve burada her zaman okuyucu.</translation>
    </message>
    <message id="secretAddReaders">
        <source>Add readers</source>
        <translation>Okuyucu ekle</translation>
    </message>
    <message id="secretAddReadersCount">
        <source>%1 of %2 after adding</source>
        <translation>Ekledikten sonra %1/%2</translation>
    </message>
    <message id="secretAddReadersConfirm">
        <source>Add %1</source>
        <translation>Ekle (%1)</translation>
    </message>
    <message id="secretInfoSecrecyIn">
        <source>Secret from everyone in %1 except its owner, %2.</source>
        <translation>%1 sunucusundaki herkesten gizli; sunucunun sahibi %2 hariç.</translation>
    </message>
    <message id="secretInfoSecrecy">
        <source>Secret from everyone in this server except its owner, %1.</source>
        <translation>Bu sunucudaki herkesten gizli; sunucunun sahibi %1 hariç.</translation>
    </message>
    <message id="secretInfoOutside">
        <source>You're an administrator, so you can see who's inside and add yourself. Nothing here is readable until you're a reader.</source>
        <translation>Yönetici olduğun için içeride kimlerin olduğunu görebilir ve kendini ekleyebilirsin. Okuyucu olana kadar buradaki hiçbir şeyi okuyamazsın.</translation>
    </message>
    <message id="secretInfoAddMyself">
        <source>Add yourself as a reader</source>
        <translation>Kendini okuyucu olarak ekle</translation>
    </message>
    <message id="secretInfoAddMyselfNote">
        <source>You'll see new messages only. The readers will see you join.</source>
        <translation>Yalnızca yeni mesajları görürsün. Okuyucular katıldığını görür.</translation>
    </message>
    <message id="secretInfoOwnerTag">
        <source>Owner · always here</source>
        <translation>Sahip · her zaman burada</translation>
    </message>
    <message id="secretInfoYouTag">
        <source>You</source>
        <translation>Sen</translation>
    </message>
    <message id="secretRemove">
        <source>Remove</source>
        <translation>Çıkar</translation>
    </message>
    <message id="secretRemoveReaderTitle">
        <source>Remove reader</source>
        <translation>Okuyucuyu çıkar</translation>
    </message>
    <message id="secretRemoveReaderMessage">
        <source>Remove %1 from %2? New messages stop reaching them, and the channel is removed from their devices. Messages already delivered stay theirs.</source>
        <translation>%1, %2 kanalından çıkarılsın mı? Yeni mesajlar artık ona ulaşmaz ve kanal cihazlarından kaldırılır. Zaten teslim edilmiş mesajlar onda kalır.</translation>
    </message>
    <message id="secretLeaveChannel">
        <source>Leave channel</source>
        <translation>Kanaldan ayrıl</translation>
    </message>
    <message id="secretLeave">
        <source>Leave</source>
        <translation>Ayrıl</translation>
    </message>
    <message id="secretLeaveMessage">
        <source>Leave %1? The channel and its messages are removed from your devices. You'll only see it again if a reader adds you back — and then only new messages.</source>
        <translation>%1 kanalından ayrılmak istiyor musun? Kanal ve mesajları cihazlarından kaldırılır. Kanalı yalnızca bir okuyucu seni yeniden eklerse görürsün — o zaman da yalnızca yeni mesajları.</translation>
    </message>
    <message id="secretDeleteChannel">
        <source>Delete channel</source>
        <translation>Kanalı sil</translation>
    </message>
    <message id="secretDelete">
        <source>Delete</source>
        <translation>Sil</translation>
    </message>
    <message id="secretDeleteMessage">
        <source>Delete %1? The channel and its messages are removed from every reader's devices. This cannot be undone. Type %1 to confirm.</source>
        <translation>%1 silinsin mi? Kanal ve mesajları tüm okuyucuların cihazlarından kaldırılır. Bu işlem geri alınamaz. Onaylamak için %1 yaz.</translation>
    </message>
    <message id="secretInfoLoadFailed">
        <source>Couldn't load this channel.</source>
        <translation>Bu kanal yüklenemedi.</translation>
    </message>
    <message id="secretInfoLoadHint">
        <source>Check your connection and try again.</source>
        <translation>Bağlantını kontrol et ve tekrar dene.</translation>
    </message>
    <message id="secretTryAgain">
        <source>Try again</source>
        <translation>Tekrar dene</translation>
    </message>
    <message id="secretPaneTitle">
        <source>Readers</source>
        <translation>Okuyucular</translation>
    </message>
    <message id="secretPaneCount">
        <source>%1 of %2</source>
        <translation>%1/%2</translation>
    </message>
    <message id="secretPaneOwner">
        <source>Owner</source>
        <translation>Sahip</translation>
    </message>
    <message id="secretPaneAlwaysHere">
        <source>Always here</source>
        <translation>Her zaman burada</translation>
    </message>
    <message id="secretPaneReadersLabel">
        <source>Readers — %1 of %2</source>
        <translation>Okuyucular — %1/%2</translation>
    </message>
</context>
</TS>
