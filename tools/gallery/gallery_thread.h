#pragma once
// The gallery's sample thread: messages with links, markup typed as text, reactions (one set with
// names, one of counts only), an edited and a deleted message and one lit by a jump, with the
// verbs every message offers; the thread kit's services over a launcher and link door that only
// record.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QStandardItemModel>
#include <memory>

#include "shared/design/thread/thread_kit_qml.h"

class QQmlEngine;
class QJSEngine;

namespace ravok::gallery {

class GalleryThread : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QObject* messages READ messages CONSTANT)

 public:
  static GalleryThread* create(QQmlEngine*, QJSEngine*);
  ~GalleryThread() override;

  QObject* messages() { return &model_; }
  Q_INVOKABLE ravok::design::MessageActionSet* actionsFor(int row);
  Q_INVOKABLE ravok::design::ReactionChipsModel* chipsFor(int row) const;

 private:
  explicit GalleryThread(QObject* parent = nullptr);

  struct Recorder;
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<design::ThreadKit> kit_;
  QStandardItemModel model_;
  QList<design::ReactionChipsModel*> chips_;
};

}  // namespace ravok::gallery
