#pragma once
// The app's English and Turkish texts on Qt's translation system. Every text has an id (lower
// camel case, area first: "avatarDeletedAccount"); `ravok_en.ts` and `ravok_tr.ts` hold the two
// tables, compiled by lrelease into the app's resources. QML reads texts with qsTrId and C++ with
// qtTrId once a table is installed (Translations); code that must name its table explicitly (pure
// functions that build labels, code outside the views such as the tray or the service client's
// refusal lines) takes an AppLocalizations. Counts pick their form by the table language's plural
// rule (English: one for exactly 1, other for every other count; Turkish: one form) and are written
// in plain digits.
//
// Main thread only. A missing id gives the id itself back (the table test keeps both tables
// complete); asking for a language other than "en" or "tr" is a programming error and throws.

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QTranslator;

namespace ravok::l10n {

// "en", "tr": the supported locales, in this order.
const QStringList& supportedLocales();
// True when the canonical language code of `locale` is supported.
bool isSupported(const QString& locale);

class AppLocalizations {
 public:
  // The table of the canonical language of `locale` ("tr_TR" gives the Turkish one). Throws
  // std::invalid_argument, naming the locale, for any other language.
  static AppLocalizations lookup(const QString& locale);

  // "en" or "tr".
  const QString& localeName() const { return locale_; }

  QString text(const char* id) const;
  // A text with a count: the table's plural form for `n`, with "%n" replaced by n in plain digits.
  QString count(const char* id, int n) const;

  // The texts other code names by member.
  QString appName() const { return text("appName"); }
  QString trayOpen() const { return text("trayOpen"); }
  QString trayQuit() const { return text("trayQuit"); }
  QString trayStillRunningTitle() const { return text("trayStillRunningTitle"); }
  QString trayStillRunningBody() const { return text("trayStillRunningBody"); }
  QString notificationYou() const { return text("notificationYou"); }
  QString notificationSend() const { return text("notificationSend"); }
  QString notificationReply() const { return text("notificationReply"); }
  QString notificationPicture() const { return text("notificationPicture"); }
  QString notificationCouldNotSend() const { return text("notificationCouldNotSend"); }
  QString notificationRetry() const { return text("notificationRetry"); }
  QString callMissedBodyDesktop() const { return text("callMissedBodyDesktop"); }
  QString callRouteSpeaker() const { return text("callRouteSpeaker"); }
  QString callRouteEarpiece() const { return text("callRouteEarpiece"); }
  QString callRouteBluetooth() const { return text("callRouteBluetooth"); }
  QString channelDoorOverrideAllow() const { return text("channelDoorOverrideAllow"); }
  QString channelDoorOverrideInherit() const { return text("channelDoorOverrideInherit"); }
  QString channelDoorOverrideDeny() const { return text("channelDoorOverrideDeny"); }
  QString serverPermissionGrantRule() const { return text("serverPermissionGrantRule"); }
  QString serverMemberBulkBanTitle(int count) const { return this->count("serverMemberBulkBanTitle", count); }
  QString serverMemberBulkKickTitle(int count) const { return this->count("serverMemberBulkKickTitle", count); }
  // "1 person · 0 bots".
  QString serverMembersPageCounts(int people, int bots) const;
  // The support line around `address`: "To ask about it, write to <address>.".
  QString supportLine(const QString& address) const;

  // The shared, never-changing translator behind the table (installed by Translations).
  QTranslator* translator() const { return translator_.get(); }

 private:
  AppLocalizations(QString locale, std::shared_ptr<QTranslator> translator)
      : locale_(std::move(locale)), translator_(std::move(translator)) {}

  QString locale_;
  std::shared_ptr<QTranslator> translator_;
};

// The table that qtTrId and qsTrId read. Installing another language swaps the application's
// translator and tells listeners, which retranslate (the root view calls its engine's
// retranslate()). Qt's own texts (the file dialog, standard buttons) follow the same language
// through Qt's catalogue of it, where the system has one; in English Qt speaks its own.
class Translations final : public QObject {
  Q_OBJECT
 public:
  explicit Translations(QObject* parent = nullptr);
  ~Translations() override;

  // Installs the table of `locale` (see AppLocalizations::lookup); nothing when it is the current one.
  void install(const QString& locale);
  // The installed table's locale; empty before the first install.
  QString localeName() const;

 signals:
  void changed(const QString& locale);

 private:
  std::optional<AppLocalizations> current_;
  std::shared_ptr<QTranslator> qtTexts_;
};

}  // namespace ravok::l10n
