#pragma once
// How a shared screen or window is captured and encoded: capture size and frame rate, codec, and
// the simulcast layers with their bit rates and scale factors, computed from the chosen quality and
// the source. The room controller uses the settings when a share starts, switches source, changes
// quality or is resized. Pure values; any thread.

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>

#include "core/calls/video_layers.h"

namespace ravok::calls {

enum class ShareQuality { clear, smooth, clearAndSmooth };
int heightOf(ShareQuality quality);
int frameRateOf(ShareQuality quality);

// A desktop source publishes by its height; a phone screen by its shorter side.
enum class ShareSizeKey { height, shortSide };

struct CaptureSource {
  std::optional<QString> id;  // none only for a phone screen
  std::optional<QString> name;
  int width = 0;
  int height = 0;
  bool primary = false;
  std::optional<QByteArray> thumbnail;  // JPEG
  ShareSizeKey sizeKey = ShareSizeKey::height;
  bool isWindow = false;

  int publishSize() const;
  // The thumbnail is not compared.
  bool operator==(const CaptureSource& other) const;
};

class SharePublishSettings final : public VideoLayerPlan {
 public:
  static SharePublishSettings forSource(bool desktopBuild, ShareQuality quality, const CaptureSource& source);

  ShareSizeKey sizeKey() const { return sizeKey_; }
  int height() const { return height_; }
  int width() const { return width_; }  // trimmed by a few columns for a large whole screen
  int frameRate() const { return frameRate_; }
  const VideoLayer& mainLayer() const { return main_; }
  const VideoLayer& smallLayer() const { return small_; }

  QString videoCodec() const;
  bool sendsSmallCopy() const { return sizeKey_ == ShareSizeKey::shortSide; }
  QList<VideoLayer> layers() const;
  // Width and height divided by the layer's scale, rounded (halves away from zero), raised to even.
  std::pair<int, int> dimensionsOf(const VideoLayer& layer) const;
  int declaredWidth() const { return dimensionsOf(main_).first; }
  int declaredHeight() const { return dimensionsOf(main_).second; }

  bool operator==(const SharePublishSettings& other) const;

 protected:
  VideoLayer topLayer() const override { return main_; }
  QList<VideoLayer> layersForRids() const override { return layers(); }
  QList<VideoLayer> layersToAdd() const override { return layers(); }

 private:
  ShareSizeKey sizeKey_ = ShareSizeKey::height;
  int height_ = 0;
  int width_ = 0;
  int frameRate_ = 0;
  VideoLayer main_;
  VideoLayer small_;
};

}  // namespace ravok::calls
