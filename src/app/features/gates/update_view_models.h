#pragma once
// What the two update views show, from the self-updater's state: the prompt card over the app
// (a downloaded update, an install asked for from it, its failure) and the update-required page
// that replaces the app when the service refuses this version. The views choose the texts by
// the stage and case these give; versions and addresses are the service's or the updater's
// texts and are always drawn as plain text.
//
// Main thread. The actions are the composition's (the updater's calls, the external browser);
// their outcomes are not reported back here: a new state arrives through show().

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "core/network/session_events.h"
#include "core/update/self_update.h"

namespace ravok::gates {

struct UpdateActions {
  std::function<void()> install;            // the updater's install (page) or installFromPrompt (prompt)
  std::function<void()> later;              // prompt only
  std::function<void()> closeFailedPrompt;  // prompt only
  std::function<void(const QString&)> openAddress;
};

class UpdatePromptViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The root view makes the update prompt's view model")
  Q_PROPERTY(Stage stage READ stage NOTIFY changed)
  Q_PROPERTY(QString version READ version NOTIFY changed)
  Q_PROPERTY(QString address READ address NOTIFY changed)

 public:
  enum class Stage { None, Ready, Updating, Failed };
  Q_ENUM(Stage)

  UpdatePromptViewModel(UpdateActions actions, QString downloadAddress, QObject* parent = nullptr);

  Stage stage() const { return stage_; }
  QString version() const { return version_; }
  // The manual download address while failed, else empty.
  QString address() const { return stage_ == Stage::Failed ? downloadAddress_ : QString(); }

  static Stage stageOf(const update::SelfUpdateState& state);

  Q_INVOKABLE void install();
  Q_INVOKABLE void later();
  Q_INVOKABLE void close();
  Q_INVOKABLE void openAddress();

 public slots:
  void show(const update::SelfUpdateState& state);

 signals:
  void changed();

 private:
  UpdateActions actions_;
  QString downloadAddress_;
  Stage stage_ = Stage::None;
  QString version_;
};

class UpdatePageViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The root view makes the update page's view model")
  Q_PROPERTY(QString minimumVersion READ minimumVersion CONSTANT)
  Q_PROPERTY(QString address READ address CONSTANT)
  Q_PROPERTY(Action action READ action NOTIFY changed)
  Q_PROPERTY(bool updating READ updating NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)

 public:
  // The page's action: the self-update's button, the address's button, or neither (a line).
  enum class Action { SelfUpdate, OpenAddress, None };
  Q_ENUM(Action)

  UpdatePageViewModel(network::AppUpdate update, UpdateActions actions, QObject* parent = nullptr);

  QString minimumVersion() const { return update_.minimumVersion; }
  QString address() const { return update_.updateUrl.value_or(QString()); }
  Action action() const;
  bool updating() const { return state_.updating; }
  bool failed() const { return state_.failed; }

  Q_INVOKABLE void press();
  Q_INVOKABLE void openAddress();

 public slots:
  void show(const update::SelfUpdateState& state);

 signals:
  void changed();

 private:
  network::AppUpdate update_;
  UpdateActions actions_;
  update::SelfUpdateState state_;
};

}  // namespace ravok::gates
