#pragma once
// An overlay presenter for flow tests: every call answers at once, without QML, with the answer
// the test set beforehand (dismissed by default), and is recorded. Row actions choose the entry
// keyed `chooseKey` (looked up through submenus too) and run its onSelected.

#include <QStringList>

#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::test {

class FakeOverlayPresenter final : public design::OverlayPresenter {
 public:
  std::optional<QVariant> sheetAnswer;
  std::optional<QVariant> dialogAnswer;
  std::optional<QVariant> popoverAnswer;
  bool confirmAnswer = false;
  std::optional<bool> noticeAnswer;
  std::optional<QString> nameAnswer;
  QString chooseKey;

  // "sheet", "dialog", "popover <label>", "confirm <title>", "notice <title>", "name <title>",
  // "actions", "menu", "submenu <label>", "toast <message>" (with " failure" for failures),
  // "hide toast".
  QStringList calls;
  design::ConfirmSpec lastConfirm;
  design::NameFormSpec lastNameForm;
  design::RowActionsSpec lastRowActions;

  QCoro::Task<std::optional<QVariant>> showAdaptiveSheet(design::SheetSpec) override {
    calls << "sheet";
    co_return std::optional<QVariant>(sheetAnswer);
  }
  QCoro::Task<std::optional<QVariant>> showDesignDialog(design::DialogSpec) override {
    calls << "dialog";
    co_return std::optional<QVariant>(dialogAnswer);
  }
  QCoro::Task<std::optional<QVariant>> showAnchoredPopover(design::PopoverSpec overlay) override {
    calls << "popover " + overlay.label;
    co_return std::optional<QVariant>(popoverAnswer);
  }
  QCoro::Task<bool> showConfirm(design::ConfirmSpec overlay) override {
    calls << "confirm " + overlay.title;
    lastConfirm = overlay;
    co_return confirmAnswer;
  }
  QCoro::Task<std::optional<bool>> showNotice(design::NoticeSpec overlay) override {
    calls << "notice " + overlay.title;
    co_return std::optional<bool>(noticeAnswer);
  }
  QCoro::Task<std::optional<QString>> showNameForm(design::NameFormSpec overlay) override {
    calls << "name " + overlay.title;
    lastNameForm = overlay;
    co_return std::optional<QString>(nameAnswer);
  }
  QCoro::Task<void> showRowActions(design::RowActionsSpec overlay) override {
    calls << "actions";
    lastRowActions = overlay;
    choose(overlay.actions);
    co_return;
  }
  QCoro::Task<void> showActionsMenu(design::RowActionsSpec overlay) override {
    calls << "menu";
    choose(overlay.actions);
    co_return;
  }
  QCoro::Task<void> showSubmenuSheet(QPointer<QQuickItem>, design::RowAction action) override {
    calls << "submenu " + action.label;
    if (action.submenu && action.submenu()) choose(action.submenu()->actions());
    co_return;
  }
  void showToast(const QString& message, bool failure, const QString&) override {
    calls << "toast " + message + (failure ? " failure" : "");
  }
  void hideToast() override { calls << "hide toast"; }

 private:
  bool choose(const QList<design::RowAction>& actions) {
    for (const design::RowAction& action : actions) {
      if (action.key == chooseKey && action.onSelected) {
        action.onSelected();
        return true;
      }
      if (action.submenu && action.submenu() && choose(action.submenu()->actions())) return true;
    }
    return false;
  }
};

}  // namespace ravok::test
