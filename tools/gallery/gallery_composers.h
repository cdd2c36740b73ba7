#pragma once
// The gallery's composers: one composer model per state the composer page shows (empty, replying,
// editing with a mention chip, a hold line, disabled), and the emoji picker opened over fake emoji
// preferences with a recent list and a skin tone.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QQuickItem>
#include <memory>

#include "shared/composer/composer_controller.h"
#include "shared/design/composer/design_composer_model.h"
#include "support/fake_secure_store.h"

class QQmlEngine;
class QJSEngine;

namespace ravok::gallery {

class GalleryComposers : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(ravok::design::DesignComposerModel* empty READ empty CONSTANT)
  Q_PROPERTY(ravok::design::DesignComposerModel* reply READ reply CONSTANT)
  Q_PROPERTY(ravok::design::DesignComposerModel* editing READ editing CONSTANT)
  Q_PROPERTY(ravok::design::DesignComposerModel* hold READ hold CONSTANT)
  Q_PROPERTY(ravok::design::DesignComposerModel* disabled READ disabled CONSTANT)

 public:
  static GalleryComposers* create(QQmlEngine*, QJSEngine*);

  design::DesignComposerModel* empty() const { return models_[0]; }
  design::DesignComposerModel* reply() const { return models_[1]; }
  design::DesignComposerModel* editing() const { return models_[2]; }
  design::DesignComposerModel* hold() const { return models_[3]; }
  design::DesignComposerModel* disabled() const { return models_[4]; }

  Q_INVOKABLE void openPicker(QQuickItem* trigger);

 private:
  explicit GalleryComposers(QObject* parent = nullptr);

  test::FakeSecureStore store_;
  std::unique_ptr<settings::EmojiPrefsService> prefs_;
  design::DesignComposerModel* models_[5] = {};
};

}  // namespace ravok::gallery
