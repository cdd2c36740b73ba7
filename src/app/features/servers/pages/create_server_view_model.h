#pragma once
// The body of creating a server, in its dialog or on its page: the name, one request, and the
// created server handed to `onCreated` (which opens it). A blank name is refused here; everything
// else is the service's to refuse, its line shown above the field with the name kept. Typing clears
// both lines. A second submit while the first runs sends nothing; after success the body stays
// busy, since its opener closes it.
//
// Main thread. An answer that arrives after the body went changes nothing and opens nothing.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <functional>

#include <qcoro/qcorotask.h>

#include "core/network/server_records.h"
#include "features/servers/text_line.h"

namespace ravok::l10n {
class Translations;
}

namespace ravok::servers {

class CreateServerViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The create flow makes its body")
  Q_PROPERTY(bool inDialog READ inDialog CONSTANT)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString nameError READ nameError NOTIFY changed)
  Q_PROPERTY(QString failure READ failure NOTIFY changed)

 public:
  // What creates the server: the list's createServer, which also asks for a refresh.
  using Create = std::function<QCoro::Task<network::ServerSummary>(QString name)>;
  using OnCreated = std::function<void(const network::ServerSummary&)>;

  CreateServerViewModel(Create create, bool inDialog, l10n::Translations& translations, OnCreated onCreated,
                        QObject* parent = nullptr);

  bool inDialog() const { return inDialog_; }
  bool busy() const { return busy_; }
  QString nameError() const;
  QString failure() const;

  // The field's text changed.
  Q_INVOKABLE void edited();
  Q_INVOKABLE void submit(const QString& text);

  // The page's way back; none: the button does nothing.
  void setBack(std::function<void()> back) { back_ = std::move(back); }
  Q_INVOKABLE void back() {
    if (back_) back_();
  }

 signals:
  void changed();
  // After `onCreated` ran: the dialog closes.
  void createdNow();

 private:
  std::function<void()> back_;
  Create create_;
  bool inDialog_;
  l10n::Translations& translations_;
  OnCreated onCreated_;
  bool busy_ = false;
  TextLine nameError_;
  TextLine failure_;
};

}  // namespace ravok::servers
