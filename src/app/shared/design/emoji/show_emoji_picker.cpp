#include "shared/design/emoji/show_emoji_picker.h"

#include <QQuickWindow>

#include "shared/design/emoji/emoji_picker_model.h"
#include "shared/design/theme/app_theme.h"

namespace ravok::design {

QCoro::Task<std::optional<QString>> showEmojiPicker(OverlayPresenter& presenter, QPointer<QQuickItem> trigger,
                                                    settings::EmojiPrefsService* prefs, QString language) {
  bool desktop = true;
  if (trigger && trigger->window() && AppTheme::current()) {
    desktop = AppTheme::current()->desktopSurfaces(trigger->window()->width(), trigger->window()->height());
  }
  // The view takes the model as its own child (it may still be drawn while the popover closes); a
  // model no view took is deleted here.
  QPointer<EmojiPickerModel> model =
      new EmojiPickerModel(emoji::EmojiCatalogue::sharedLoader(), prefs, language, desktop);
  PopoverSpec overlay;
  overlay.trigger = trigger;
  overlay.content.url = QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Design/EmojiPicker.qml"));
  overlay.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(model.data())}};
  overlay.label = qtTrId("emojiLabel");
  overlay.width = 352;
  overlay.alignment = PopoverAlignment::end;
  const std::optional<QVariant> answer = co_await presenter.showAnchoredPopover(std::move(overlay));
  if (model && !model->parent()) delete model.data();
  if (!answer || answer->toString().isEmpty()) co_return std::optional<QString>();
  co_return std::optional<QString>(answer->toString());
}

}  // namespace ravok::design
