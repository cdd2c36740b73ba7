#pragma once
// An asset player that only writes down which sounds it was asked to play, for tests that check
// which tone a control gave without a sound device.

#include <QStringList>

#include "core/roommedia/call_tones.h"

namespace ravok::test {

class PlayedAssets final : public roommedia::AssetPlayer {
 public:
  explicit PlayedAssets(QStringList& played) : played_(played) {}
  QCoro::Task<void> setLooping(bool) override { co_return; }
  QCoro::Task<void> setSource(QString) override { co_return; }
  QCoro::Task<void> setVolume(double) override { co_return; }
  QCoro::Task<void> resume() override { co_return; }
  QCoro::Task<void> play(QString asset) override {
    played_.append(asset);
    co_return;
  }
  QCoro::Task<void> stop() override { co_return; }
  QCoro::Task<void> release() override { co_return; }

 private:
  QStringList& played_;
};

}  // namespace ravok::test
