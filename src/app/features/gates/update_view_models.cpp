/*
 * Turns each updater state given to `show()` into what the prompt card and the update page
 * display, and sends presses out through the given actions. `show()` signals only when its
 * comparison finds a difference. A press is checked against the current stage or case before it
 * calls out, and an action that was not supplied makes it do nothing.
 */
#include "features/gates/update_view_models.h"

namespace ravok::gates {

UpdatePromptViewModel::UpdatePromptViewModel(UpdateActions actions, QString downloadAddress, QObject* parent)
    : QObject(parent), actions_(std::move(actions)), downloadAddress_(std::move(downloadAddress)) {}

// The order of the tests decides. A ready update shows whether or not the prompt asked for it, but
// progress and failure show only for an install begun from the prompt. With `fromPrompt`,
// `updating` and `failed` all set and `ready` unset, the result is Updating.
UpdatePromptViewModel::Stage UpdatePromptViewModel::stageOf(const update::SelfUpdateState& state) {
  if (state.ready) return Stage::Ready;
  if (!state.fromPrompt) return Stage::None;
  if (state.updating) return Stage::Updating;
  if (state.failed) return Stage::Failed;
  return Stage::None;
}

void UpdatePromptViewModel::show(const update::SelfUpdateState& state) {
  const Stage stage = stageOf(state);
  const QString version = state.version.value_or(QString());
  // Compares what the card draws, not the whole state, so other changes in the state cause no
  // signal.
  if (stage == stage_ && version == version_) return;
  stage_ = stage;
  version_ = version;
  emit changed();
}

void UpdatePromptViewModel::install() {
  if (stage_ == Stage::Ready && actions_.install) actions_.install();
}

void UpdatePromptViewModel::later() {
  if (stage_ == Stage::Ready && actions_.later) actions_.later();
}

void UpdatePromptViewModel::close() {
  if (stage_ == Stage::Failed && actions_.closeFailedPrompt) actions_.closeFailedPrompt();
}

// The address is empty outside the Failed stage, so this check also limits opening to that stage.
void UpdatePromptViewModel::openAddress() {
  if (!address().isEmpty() && actions_.openAddress) actions_.openAddress(address());
}

UpdatePageViewModel::UpdatePageViewModel(network::AppUpdate update, UpdateActions actions, QObject* parent)
    : QObject(parent), update_(std::move(update)), actions_(std::move(actions)) {}

UpdatePageViewModel::Action UpdatePageViewModel::action() const {
  // Self-update wins even when the service also gave an address; the address becomes the action
  // only when self-update is not available.
  if (state_.available) return Action::SelfUpdate;
  return update_.updateUrl ? Action::OpenAddress : Action::None;
}

void UpdatePageViewModel::show(const update::SelfUpdateState& state) {
  if (state == state_) return;
  state_ = state;
  emit changed();
}

void UpdatePageViewModel::press() {
  switch (action()) {
    case Action::SelfUpdate:
      // Ignores a second press while an update runs. An earlier failure does not block it, so the
      // same button tries again.
      if (!state_.updating && actions_.install) actions_.install();
      break;
    case Action::OpenAddress:
      openAddress();
      break;
    case Action::None:
      break;
  }
}

void UpdatePageViewModel::openAddress() {
  if (update_.updateUrl && actions_.openAddress) actions_.openAddress(*update_.updateUrl);
}

}  // namespace ravok::gates
