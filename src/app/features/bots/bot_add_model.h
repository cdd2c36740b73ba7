#pragma once
// The screens of adding a bot to a server, as view models: the add body by stage (reading, read
// failed, a dead end, choosing a server and its permissions, the read-all step) with its head,
// server rows, permission rows and foot, in dialog or page form; the read-every-message question
// on its own; and the field where a bot's @name is typed. Every line comes from the flow's state
// holder and the bot_add lines; names, about texts and reasons are plain text.
//
// Main thread. The body owns its state holder (made with the body, loaded at once, closed with
// it); the added callback runs at most once per successful add.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

#include "core/navigation/sheet_page_push.h"
#include "features/bots/bot_add.h"
#include "features/bots/bots_env.h"

namespace ravok::bots {

// "Read every message?": the texts for one bot and its maker's reason, and the answer chosen.
class ReadAllModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the add flow and the read-all page")
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString body READ body NOTIFY changed)
  Q_PROPERTY(QString reason READ reason NOTIFY changed)  // trimmed, between “ and ”; empty: no box
  Q_PROPERTY(QString note READ note NOTIFY changed)
  // -1 not answered, 0 don't allow, 1 allow.
  Q_PROPERTY(int answer READ answer NOTIFY changed)
  Q_PROPERTY(bool inDialog READ inDialog CONSTANT)
  Q_PROPERTY(QString botName READ botName NOTIFY changed)

 public:
  ReadAllModel(l10n::Translations& translations, QString botName, std::optional<QString> reason, bool inDialog,
               QObject* parent = nullptr);

  QString title() const;
  QString body() const;
  QString reason() const;
  QString note() const;
  int answer() const { return answer_ ? int(*answer_) : -1; }
  bool inDialog() const { return inDialog_; }
  QString botName() const { return botName_; }
  void setAnswer(std::optional<bool> answer);
  void setBot(QString botName, std::optional<QString> reason);

  Q_INVOKABLE void answerWith(bool allow) { emit answered(allow); }

 signals:
  void changed();
  void answered(bool allow);

 private:
  l10n::Translations& translations_;
  QString botName_;
  std::optional<QString> reason_;
  bool inDialog_;
  std::optional<bool> answer_;
};

class BotAddBodyModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the add flow")
  Q_PROPERTY(bool inDialog READ inDialog CONSTANT)
  // "reading", "failed", "deadEnd", "choosing", "readAll"
  Q_PROPERTY(QString stage READ stage NOTIFY changed)
  Q_PROPERTY(QString deadEndLine READ deadEndLine NOTIFY changed)
  Q_PROPERTY(bool retryShown READ retryShown NOTIFY changed)
  Q_PROPERTY(QString botId READ botId NOTIFY changed)
  Q_PROPERTY(QString botName READ botName NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString about READ about NOTIFY changed)
  // Each: {id, name, alreadyAdded, muted, tappable, radioEnabled, selected}.
  Q_PROPERTY(QVariantList servers READ servers NOTIFY changed)
  Q_PROPERTY(QString selectedServerId READ selectedServerId NOTIFY changed)
  // A server is selected and it blocks adding: its line as a dead end.
  Q_PROPERTY(QString stateLine READ stateLine NOTIFY changed)
  Q_PROPERTY(bool unbanShown READ unbanShown NOTIFY changed)
  Q_PROPERTY(bool askUnbanShown READ askUnbanShown NOTIFY changed)
  Q_PROPERTY(QString summary READ summary NOTIFY changed)  // empty: no permission is asked
  // Each: {wire, label, description, grantable, ticked, lockLine}.
  Q_PROPERTY(QVariantList permissions READ permissions NOTIFY changed)
  Q_PROPERTY(bool readAllNote READ readAllNote NOTIFY changed)
  Q_PROPERTY(QString refusalLine READ refusalLine NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  // "choose" (Cancel and the primary), "close" (dialog form only), "readAll", "" (none).
  Q_PROPERTY(QString foot READ foot NOTIFY changed)
  Q_PROPERTY(QString primaryText READ primaryText NOTIFY changed)
  Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY changed)
  Q_PROPERTY(bool chooseFirst READ chooseFirst NOTIFY changed)
  Q_PROPERTY(ravok::bots::ReadAllModel* readAll READ readAll CONSTANT)

 public:
  // `added` gets the id of the server the bot went to (at most once per add).
  BotAddBodyModel(BotsEnv env, std::unique_ptr<BotAddCubit> cubit, bool inDialog,
                  std::function<void(const QString& serverId)> added, QObject* parent = nullptr);
  ~BotAddBodyModel() override;

  BotAddCubit& cubit() const { return *cubit_; }
  void setAdded(std::function<void(const QString& serverId)> added) { added_ = std::move(added); }
  bool inDialog() const { return inDialog_; }
  QString stage() const;
  QString deadEndLine() const;
  bool retryShown() const;
  QString botId() const;
  QString botName() const;
  QString title() const;
  QString about() const;
  QVariantList servers() const;
  QString selectedServerId() const { return cubit_->state().serverId.value_or(QString()); }
  QString stateLine() const;
  bool unbanShown() const;
  bool askUnbanShown() const;
  QString summary() const;
  QVariantList permissions() const;
  bool readAllNote() const;
  QString refusalLine() const;
  bool busy() const { return cubit_->state().busy; }
  QString foot() const;
  QString primaryText() const;
  bool primaryEnabled() const;
  bool chooseFirst() const;
  ReadAllModel* readAll() const { return readAll_; }

  Q_INVOKABLE void retry() { cubit_->retry(); }
  Q_INVOKABLE void pickServer(const QString& serverId);
  Q_INVOKABLE void toggle(const QString& wire);
  // "Continue" or "Add <bot>", whichever the foot shows.
  Q_INVOKABLE void primary();
  Q_INVOKABLE void back() { cubit_->backFromReadAll(); }
  Q_INVOKABLE void unban();
  // Cancel, Close, or the page's back: the surface closes (a pop that the route may refuse).
  Q_INVOKABLE void close() { emit closeRequested(); }

 signals:
  void changed();
  void closeRequested();

 private:
  QCoro::Task<void> runAdd();
  QString shownName() const;
  std::optional<QString> stateLineOf() const;

  BotsEnv env_;
  std::unique_ptr<BotAddCubit> cubit_;
  bool inDialog_;
  std::function<void(const QString&)> added_;
  ReadAllModel* readAll_;
};

// The add flow's holder for a typed name and a preferred server.
using BotAddCubitMaker =
    std::function<std::unique_ptr<BotAddCubit>(QString botName, std::optional<QString> preferredServerId)>;
// The add flow: a dialog on desktop windows, the add page pushed on compact ones ("/servers/add-bot/
// <name>", carrying its body); either yields the server the bot went to, and none when left
// otherwise.
QCoro::Task<std::optional<QString>> showBotAddScreen(BotsEnv env, BotAddCubitMaker make, QString botName,
                                                     std::optional<QString> preferredServerId);

// "/servers/add-bot/:name" as a page: "Add a bot" with its way back over the add body in page form.
// Pushed by the add flow with the flow's body, an add pops the page with the server's id; opened
// by a bot link, it holds a body of its own whose add runs `added` (the server opens).
class BotAddPageModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the page directory")
  Q_PROPERTY(ravok::bots::BotAddBodyModel* body READ body CONSTANT)

 public:
  BotAddPageModel(QPointer<navigation::Router> router, const navigation::SheetPagePush& push,
                  QObject* parent = nullptr);
  BotAddPageModel(QPointer<navigation::Router> router, std::unique_ptr<BotAddBodyModel> own,
                  std::function<void(const QString& serverId)> added, QObject* parent = nullptr);
  ~BotAddPageModel() override;

  BotAddBodyModel* body() const { return body_; }

 private:
  QPointer<navigation::Router> router_;
  navigation::SheetPageLink link_;
  std::unique_ptr<BotAddBodyModel> own_;
  BotAddBodyModel* body_;
};

// The read-every-message question as a page on compact windows (pushed by `showReadAllPage` on
// "/read-all" with its question): the bot's name in the header with Back, over the scrolling
// question; an answer pops the page with it.
class ReadAllPageModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the page directory")
  Q_PROPERTY(ravok::bots::ReadAllModel* question READ question CONSTANT)
  Q_PROPERTY(bool canGoBack READ canGoBack CONSTANT)

 public:
  ReadAllPageModel(QPointer<navigation::Router> router, const navigation::SheetPagePush& push,
                   QObject* parent = nullptr);

  ReadAllModel* question() const { return question_; }
  bool canGoBack() const { return link_.canGoBack(); }
  Q_INVOKABLE void back() { link_.back(); }

 private:
  navigation::SheetPageLink link_;
  ReadAllModel* question_;
};

// The field where a bot's @name is typed: "Add a bot" while a name is typed; a submit that the
// callback answers with true clears the field (when it is still shown).
class AddBotFieldModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the bots tab and the add prompt")
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
  Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
  Q_PROPERTY(bool focusAtOnce READ focusAtOnce CONSTANT)

 public:
  using Submit = std::function<QCoro::Task<bool>(QString botName)>;
  AddBotFieldModel(Submit submit, bool focusAtOnce, QObject* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  bool canSubmit() const;
  bool focusAtOnce() const { return focusAtOnce_; }

  Q_INVOKABLE void submit();

 signals:
  void changed();
  // A typed name was submitted (the prompt closes with it).
  void submitted(const QString& name);

 private:
  QCoro::Task<void> run(QString name);

  Submit submit_;
  bool focusAtOnce_;
  QString text_;
};

}  // namespace ravok::bots
