/*
 * Builds five composer models in fixed states for the gallery, all sharing one emoji preferences
 * service over a fake store. The constructor seeds the preferences, restores each state's text
 * into a controller and wraps that in a model. The position in the state table is also the
 * position in models_, which the header's accessors read by number.
 */
#include "gallery_composers.h"

#include "core/base/task.h"
#include "shared/design/emoji/show_emoji_picker.h"
#include "shared/design/overlays/qml_overlay_presenter.h"

namespace ravok::gallery {

namespace {

// Tells the language from one translated string: anything but this exact Turkish text, even a
// missing translation, counts as English. Rewording that translation means changing it here too.
QString galleryLanguage() { return qtTrId("emojiSearch") == QStringLiteral("Emoji ara") ? "tr" : "en"; }

}  // namespace

using composer::ComposerController;
using design::DesignComposerModel;
using mentions::MentionPick;

GalleryComposers* GalleryComposers::create(QQmlEngine*, QJSEngine*) {
  static auto* instance = new GalleryComposers;
  // Keeps the QML engine from deleting the static instance, which later calls hand out again.
  QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
  return instance;
}

GalleryComposers::GalleryComposers(QObject* parent)
    : QObject(parent), prefs_(std::make_unique<settings::EmojiPrefsService>(store_)) {
  for (const char* used : {"🎉", "❤️", "👍", "😂", "🙏"})
    runDetached("gallery", prefs_->recordUse(QString::fromUtf8(used)));
  runDetached("gallery", prefs_->setTone(settings::SkinTone::medium));

  struct State {
    QString text;
    QList<MentionPick> picks;
  };
  // The mention starts at index 27, the "@" after "Meeting moved to Thursday, ", and runs for the
  // 12 characters of "@Işıl Yılmaz". Changing the words before it means changing the 27.
  const State states[] = {
      {},
      {QStringLiteral("Sounds good 👍 see you there"), {}},
      {QStringLiteral("Meeting moved to Thursday, @Işıl Yılmaz can you book the room?"),
       {MentionPick(27, 12, QStringLiteral("<@u1>"))}},
      {QStringLiteral("Sending this again"), {}},
      {QStringLiteral("Nobody can read this one"), {}},
  };
  for (int i = 0; i < 5; ++i) {
    auto* controller = new ComposerController(false, this);
    controller->restore(states[i].text, states[i].picks);
    design::ComposerCallbacks callbacks;
    callbacks.onAttach = [] {};
    callbacks.onEscape = [] {};
    auto* model =
        new DesignComposerModel(controller, callbacks, design::QmlOverlayPresenter::current(), prefs_.get(), this);
    const bool turkish = galleryLanguage() == QLatin1String("tr");
    model->setHint(
        turkish ? QStringLiteral("Ada Lovelace kişisine mesaj gönder") : QStringLiteral("Message Ada Lovelace"),
        {turkish ? QStringLiteral("Mesaj") : QStringLiteral("Message")});
    model->setLanguage(galleryLanguage());
    model->setAttach(QStringLiteral("attach-button"), QStringLiteral("Attach"));
    models_[i] = model;
  }
  models_[3]->setHoldLine(qtTrId("composerHoldRateLimited"));
  models_[4]->setEnabled(false);
}

void GalleryComposers::openPicker(QQuickItem* trigger) {
  // Looked up at each call; without a presenter the click does nothing.
  if (auto* presenter = design::QmlOverlayPresenter::current()) {
    runDetached("gallery picker", design::showEmojiPicker(*presenter, trigger, prefs_.get(), galleryLanguage()));
  }
}

}  // namespace ravok::gallery
