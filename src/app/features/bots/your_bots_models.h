#pragma once
// The "Your bots" area as view models: the body (its one state holder, made with it and loaded at
// once, closed with it; the list, or one bot's page in place of it or stacked over it), the
// new-bot form with its dialog (`showNewBot`: a create still running when the dialog closes is
// waited for, and a bot made then is still opened), and one bot's page (bot_page_model.h).
//
// Main thread. Names and about texts are plain text; the key text lives only in the holder.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

#include "features/bots/bot_page_model.h"
#include "features/bots/bots_env.h"
#include "features/bots/your_bots_cubit.h"

namespace ravok::bots {

// "in 1 server", "in 3 servers" / "3 sunucuda".
QString serversCountLine(const l10n::AppLocalizations& texts, qint64 servers);
// "2 of 5" / "2/5".
QString botCountLine(const l10n::AppLocalizations& texts, qint64 count, qint64 limit);
// What an edit of the username field leaves: lower case, every white-space character gone.
QString normalisedUsername(const QString& typed);

struct YourBotsParts {
  BotsEnv env;
  // The area's holder (fromDi: the maker client, the approval store, the face directory).
  std::function<std::unique_ptr<YourBotsCubit>()> makeCubit;
  BotPictures pictures;
  // The outside how-to page for writing a bot's program.
  QString howToUrl;
};

class NewBotFormModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the new-bot dialog")
  Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
  Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY changed)
  Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY changed)
  Q_PROPERTY(QString usernameError READ usernameError NOTIFY changed)
  Q_PROPERTY(QString failure READ failure NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool canCreate READ canCreate NOTIFY changed)

 public:
  NewBotFormModel(BotsEnv env, YourBotsCubit& cubit, QObject* parent = nullptr);

  QString countLine() const;
  QString displayName() const { return displayName_; }
  void setDisplayName(const QString& text);
  QString username() const { return username_; }
  // Lower-cased and stripped of white space as it is typed.
  void setUsername(const QString& text);
  QString usernameError() const;
  QString failure() const;
  bool busy() const { return busy_; }
  bool ready() const;
  bool canCreate() const { return ready() && !busy_; }

  Q_INVOKABLE void submit();
  // A create is under way (the dialog may have closed meanwhile).
  bool running() const { return running_; }
  const std::optional<network::MakerBot>& made() const { return made_; }

 signals:
  void changed();
  // Closes the dialog: the bot is made.
  void created();
  // The create under way ended, made or refused.
  void finished();

 private:
  QCoro::Task<void> run(QString displayName, QString username);
  void edited();

  BotsEnv env_;
  QPointer<YourBotsCubit> cubit_;
  QString displayName_;
  QString username_;
  // The refusals shown, worded when read so that they follow the language.
  std::exception_ptr usernameError_;
  QString takenName_;
  std::exception_ptr failure_;
  bool busy_ = false;
  bool running_ = false;
  std::optional<network::MakerBot> made_;
};

// The dialog (a sheet on compact windows): the new bot, or none. A create still running when it
// closes is waited for; a bot made then is still returned.
QCoro::Task<std::optional<network::MakerBot>> showNewBot(BotsEnv env, QPointer<YourBotsCubit> cubit);

class YourBotsBodyModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings screens")
  Q_PROPERTY(bool pushesBotPage READ pushesBotPage CONSTANT)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  // "failed" (no list and a failed load), "loading" (no list yet), "list".
  Q_PROPERTY(QString shown READ shown NOTIFY changed)
  Q_PROPERTY(QString failureLine READ failureLine NOTIFY changed)
  Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
  Q_PROPERTY(bool canMake READ canMake NOTIFY changed)
  Q_PROPERTY(bool revoked READ revoked NOTIFY changed)
  Q_PROPERTY(QString limitLine READ limitLine NOTIFY changed)  // empty unless at the limit and not revoked
  // Each: {userId, username, name, line, status, statusKind}.
  Q_PROPERTY(QVariantList bots READ bots NOTIFY changed)
  Q_PROPERTY(QString howToUrl READ howToUrl CONSTANT)
  // The bot's page shown in place of the list (or over it); null while the list shows.
  Q_PROPERTY(ravok::bots::BotPageModel* page READ page NOTIFY pageChanged)

 public:
  YourBotsBodyModel(YourBotsParts parts, bool pushesBotPage, QObject* parent = nullptr);
  ~YourBotsBodyModel() override;

  YourBotsCubit& cubit() const { return *cubit_; }
  bool pushesBotPage() const { return pushesBotPage_; }
  QString title() const;
  QString shown() const;
  QString failureLine() const;
  QString countLine() const;
  bool canMake() const { return cubit_->state().canMake(); }
  bool revoked() const { return cubit_->state().revoked; }
  QString limitLine() const;
  QVariantList bots() const;
  QString howToUrl() const { return parts_.howToUrl; }
  BotPageModel* page() const { return page_; }

  Q_INVOKABLE void retry();
  Q_INVOKABLE void openBot(const QString& botId);
  Q_INVOKABLE void newBot();
  // Back to the list (the page's back, a popped page, a deleted bot).
  Q_INVOKABLE void closePage();
  // The route page's way back.
  Q_INVOKABLE void back() {
    if (back_) back_();
  }
  void setBack(std::function<void()> back) { back_ = std::move(back); }

 signals:
  void changed();
  void pageChanged();

 private:
  QCoro::Task<void> makeBot();

  YourBotsParts parts_;
  bool pushesBotPage_;
  std::unique_ptr<YourBotsCubit> cubit_;
  BotPageModel* page_ = nullptr;
  std::function<void()> back_;
};

}  // namespace ravok::bots
