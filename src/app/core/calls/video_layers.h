#pragma once
// Simulcast layers and the encodings of a video sender. A plan (the camera's fixed one, or a
// share's from SharePublishSettings) rewrites the sender's current encodings into the wanted ones:
// a sender with one encoding (every Linux sender: one video layer) gets the plan's top layer;
// otherwise each encoding whose rid the plan knows takes its layer, and a share plan appends the
// layers that no encoding has yet. Pure values; any thread.

#include <QList>
#include <QString>
#include <optional>

#include "core/calls/media/media_types.h"

namespace ravok::calls {

struct VideoLayer {
  QString rid;  // "q", "h" or "f"
  int maxFramerate = 0;
  int maxBitrate = 0;
  std::optional<int> minBitrate;
  std::optional<QString> scalabilityMode;
  std::optional<double> scaleResolutionDownBy;  // none means 1
  bool active = true;
  bool operator==(const VideoLayer&) const = default;
};

// One encoding of a video sender, as the plans read and write it.
struct SenderEncoding {
  std::optional<QString> rid;
  bool active = true;
  double scaleResolutionDownBy = 1.0;  // 1.0 when the sender had none
  int maxFramerate = 0;                // 0 when the sender had none
  int maxBitrate = 0;                  // 0 when the sender had none
  int minBitrate = 0;                  // 0 means none
  std::optional<QString> scalabilityMode;

  // Same rid, active; scale, min bit rate and scalability mode from the layer when it has them;
  // frame rate and max bit rate from the layer.
  SenderEncoding withLayer(const VideoLayer& layer) const;
  bool operator==(const SenderEncoding&) const = default;
};

class VideoLayerPlan {
 public:
  virtual ~VideoLayerPlan() = default;
  QList<SenderEncoding> writeEncodings(const QList<SenderEncoding>& current) const;

 protected:
  // The layer a sender with a single encoding gets.
  virtual VideoLayer topLayer() const = 0;
  // The layers by rid that rewrite existing encodings.
  virtual QList<VideoLayer> layersForRids() const = 0;
  // Layers appended when no current encoding has their rid.
  virtual QList<VideoLayer> layersToAdd() const { return {}; }
};

// The camera's three simulcast layers, all at 30 fps: "q" 400 kbit/s, "h" 1.5 Mbit/s, "f" 4 Mbit/s.
class CameraPublishSettings final : public VideoLayerPlan {
 public:
  static QList<VideoLayer> layers();

 protected:
  VideoLayer topLayer() const override;
  QList<VideoLayer> layersForRids() const override { return layers(); }
};

// The sender's parameters with the encodings the plan wants: each wanted encoding reuses the
// current one of its rid, or is made anew (active, one temporal layer, scale 1, low priority), and
// takes the wanted values; a min bit rate below 1 is written as none.
media::SenderParameters withPlannedEncodings(media::SenderParameters parameters, const VideoLayerPlan& plan);

}  // namespace ravok::calls
