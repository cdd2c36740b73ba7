#pragma once
// What the thread kit's link tests stand in for: a URL launcher, a link door and a clipboard that
// record what reached them.

#include <QStringList>

#include "shared/design/thread/link_opener.h"

namespace ravok::design::thread_test {

struct FakeLauncher final : UrlLauncher {
  QList<QUrl> launched;
  bool launch(const QUrl& url) override {
    launched << url;
    return true;
  }
};

// Records "<link> by <account that confirmed, or ->"; fails with `failWith` when it is set.
struct FakeDoor final : LinkDoor {
  std::optional<QString> account = QString("u-me");
  QStringList opened;
  QString failWith;
  std::optional<QString> signedInAccount() const override { return account; }
  void open(const QUrl& uri, QPointer<QQuickItem>, std::optional<QString> confirmedBy,
            std::function<void(QString)> onFailed) override {
    opened << uri.toString() + " by " + confirmedBy.value_or("-");
    if (!failWith.isEmpty()) onFailed(failWith);
  }
};

struct FakeClipboard final : TextClipboard {
  QString text;
  void setText(const QString& value) override { text = value; }
};

}  // namespace ravok::design::thread_test
