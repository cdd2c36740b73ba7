#pragma once
// One bot's page for its maker: the header with its status, the one-time secret key box, the five
// sections (profile, adding, asks, commands, secret key) and deletion. The page shows the bot as
// the area's holder has it, so every saved change shows once the reply is in the state; while the
// maker's bots are switched off nothing can be edited and only deletion remains. Every refused
// change is a failure toast with the maker's refusal line, and the control shows the service's
// value again.
//
// The key text: shown in the box while the holder holds it for this bot; "I've saved it", leaving
// the page (the model going) and deleting the bot forget it.
//
// Main thread. The page takes the holder; it never makes or closes one.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/bots/bot_text_field.h"
#include "features/bots/bots_env.h"
#include "features/bots/your_bots_cubit.h"

namespace ravok::bots {

enum class BotStatus { switchedOffByRavok, switchedOff, connected, notConnected };
BotStatus botStatusOf(const network::MakerBot& bot);
QString botStatusLabel(const l10n::AppLocalizations& texts, BotStatus status);
// "danger", "success" or "muted": the label's colour and its mark.
QString botStatusKind(BotStatus status);

// "ravok://bot/" and the username as the record holds it.
QString botAddLinkFor(const QString& username);

// The picture flow for a bot: picks, crops, then calls the upload with the JPEG; true when the
// upload succeeded (its own failure toast otherwise). None: no picture can be changed.
// `context` is the asking view: nothing shows once it went.
using BotPictures =
    std::function<QCoro::Task<bool>(QPointer<QObject> context, std::function<QCoro::Task<void>(QByteArray)> upload)>;

// The fourteen permissions a maker's add screen may ask for, in their fixed order.
QList<network::Permission> askablePermissions();

class BotPageModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the Your bots body")
  Q_PROPERTY(bool shown READ shown NOTIFY changed)  // the bot is in the holder's list
  Q_PROPERTY(bool inPlace READ inPlace CONSTANT)    // a back button in the header
  Q_PROPERTY(QString botId READ botId CONSTANT)
  Q_PROPERTY(QString name READ name NOTIFY changed)
  Q_PROPERTY(QString handleLine READ handleLine NOTIFY changed)
  Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
  Q_PROPERTY(QString statusKind READ statusKind NOTIFY changed)
  Q_PROPERTY(QString switchOffReason READ switchOffReason NOTIFY changed)
  Q_PROPERTY(bool revoked READ revoked NOTIFY changed)
  // The key box while a key text is held for this bot.
  Q_PROPERTY(QString keyText READ keyText NOTIFY changed)
  Q_PROPERTY(bool keyCopied READ keyCopied NOTIFY changed)
  Q_PROPERTY(QString keyTitle READ keyTitle NOTIFY changed)
  Q_PROPERTY(QString keyBody READ keyBody NOTIFY changed)
  // Profile.
  Q_PROPERTY(bool uploading READ uploading NOTIFY changed)
  Q_PROPERTY(bool canChangePicture READ canChangePicture NOTIFY changed)
  Q_PROPERTY(ravok::bots::BotTextFieldModel* displayName READ displayName CONSTANT)
  Q_PROPERTY(ravok::bots::BotTextFieldModel* about READ about CONSTANT)
  Q_PROPERTY(QString usernameText READ usernameText NOTIFY changed)
  // Adding.
  Q_PROPERTY(QString addLink READ addLink NOTIFY changed)
  Q_PROPERTY(bool linkCopied READ linkCopied NOTIFY changed)
  Q_PROPERTY(QString shareHint READ shareHint NOTIFY changed)
  Q_PROPERTY(QString whoCanAdd READ whoCanAdd NOTIFY changed)
  Q_PROPERTY(bool whoEnabled READ whoEnabled NOTIFY changed)
  // Asks.
  Q_PROPERTY(QString asksIntro READ asksIntro NOTIFY changed)
  // Each: {wire, label, ticked}.
  Q_PROPERTY(QVariantList asks READ asks NOTIFY changed)
  Q_PROPERTY(bool asksEnabled READ asksEnabled NOTIFY changed)
  Q_PROPERTY(bool askReadAll READ askReadAll NOTIFY changed)
  Q_PROPERTY(QString askReadAllLine READ askReadAllLine NOTIFY changed)
  Q_PROPERTY(ravok::bots::BotTextFieldModel* reason READ reason CONSTANT)
  // Commands: each {name, blanks, description}.
  Q_PROPERTY(QString commandsCount READ commandsCount NOTIFY changed)
  Q_PROPERTY(QVariantList commands READ commands NOTIFY changed)
  Q_PROPERTY(QString howToUrl READ howToUrl CONSTANT)
  // Secret key.
  Q_PROPERTY(QString fingerprint READ fingerprint NOTIFY changed)  // "•••• " and it; empty without a key
  Q_PROPERTY(QString keyMadeLine READ keyMadeLine NOTIFY changed)
  Q_PROPERTY(bool keyBusy READ keyBusy NOTIFY changed)
  Q_PROPERTY(bool deleting READ deleting NOTIFY changed)
  Q_PROPERTY(QString deleteLabel READ deleteLabel NOTIFY changed)

 public:
  struct Parts {
    BotsEnv env;
    QPointer<YourBotsCubit> cubit;
    BotPictures pictures;
    QString howToUrl;
    // Back to the list (in place) or the page closes (pushed); also after the bot was deleted.
    std::function<void()> back;
    bool inPlace = true;
  };
  BotPageModel(Parts parts, QString botId, QObject* parent = nullptr);
  ~BotPageModel() override;

  bool shown() const { return bot() != nullptr; }
  bool inPlace() const { return parts_.inPlace; }
  QString botId() const { return botId_; }
  QString name() const;
  QString handleLine() const;
  QString statusLabel() const;
  QString statusKind() const;
  QString switchOffReason() const;
  bool revoked() const;
  QString keyText() const;
  bool keyCopied() const { return keyCopied_; }
  QString keyTitle() const;
  QString keyBody() const;
  bool uploading() const { return uploading_; }
  bool canChangePicture() const { return !revoked() && !uploading_ && parts_.pictures; }
  BotTextFieldModel* displayName() const { return displayName_; }
  BotTextFieldModel* about() const { return about_; }
  QString usernameText() const;
  QString addLink() const;
  bool linkCopied() const { return linkCopied_; }
  QString shareHint() const;
  QString whoCanAdd() const;
  bool whoEnabled() const { return !revoked() && !savingWho_; }
  QString asksIntro() const;
  QVariantList asks() const;
  bool asksEnabled() const { return !revoked() && !asksBusy_; }
  bool askReadAll() const;
  QString askReadAllLine() const;
  BotTextFieldModel* reason() const { return reason_; }
  QString commandsCount() const;
  QVariantList commands() const;
  QString howToUrl() const { return parts_.howToUrl; }
  QString fingerprint() const;
  QString keyMadeLine() const;
  bool keyBusy() const { return keyBusy_; }
  bool deleting() const { return deleting_; }
  QString deleteLabel() const;

  Q_INVOKABLE void back();
  Q_INVOKABLE void changePicture();
  Q_INVOKABLE void copyLink();
  Q_INVOKABLE void setWhoCanAdd(const QString& value);
  Q_INVOKABLE void tickAsk(const QString& wire);
  Q_INVOKABLE void setAskReadAll(bool on);
  Q_INVOKABLE void makeNewKey();
  Q_INVOKABLE void copyKey();
  Q_INVOKABLE void keySaved();
  Q_INVOKABLE void deleteBot();

 signals:
  void changed();
  // A new key text for this bot: the page scrolls to the box after the next frame.
  void scrollToKey();

 private:
  const network::MakerBot* bot() const;
  void follow();
  void failed(const std::exception_ptr& error);
  QCoro::Task<void> change(network::BotUpdate update, bool* busy);
  QCoro::Task<void> runPicture();
  QCoro::Task<void> runNewKey();
  QCoro::Task<void> runDelete();

  Parts parts_;
  QString botId_;
  BotTextFieldModel* displayName_;
  BotTextFieldModel* about_;
  BotTextFieldModel* reason_;
  std::optional<QString> lastKey_;
  bool keyCopied_ = false;
  bool linkCopied_ = false;
  bool uploading_ = false;
  bool savingWho_ = false;
  bool asksBusy_ = false;
  bool keyBusy_ = false;
  bool deleting_ = false;
};

}  // namespace ravok::bots
