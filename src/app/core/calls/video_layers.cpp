/*
 * Turns a sender's parameters into the ones a layer plan wants. withPlannedEncodings reads each
 * media encoding into a plain SenderEncoding, writeEncodings merges the plan's layers into that
 * list, and the result is written back over the media encodings, matched by rid. The plan's
 * virtual methods supply the layers, so the merging itself is the same for whichever plan is
 * passed in.
 */
#include "core/calls/video_layers.h"

#include <algorithm>

namespace ravok::calls {

SenderEncoding SenderEncoding::withLayer(const VideoLayer& layer) const {
  SenderEncoding next = *this;
  next.active = true;
  // A value the layer leaves unset keeps the sender's own: an encoding at scale 2.0 stays at 2.0
  // under a layer without a scale. Frame rate and max bit rate have no unset state, so a layer's 0
  // overwrites too.
  if (layer.scaleResolutionDownBy) next.scaleResolutionDownBy = *layer.scaleResolutionDownBy;
  if (layer.minBitrate) next.minBitrate = *layer.minBitrate;
  if (layer.scalabilityMode) next.scalabilityMode = layer.scalabilityMode;
  next.maxFramerate = layer.maxFramerate;
  next.maxBitrate = layer.maxBitrate;
  return next;
}

QList<SenderEncoding> VideoLayerPlan::writeEncodings(const QList<SenderEncoding>& current) const {
  // The rid plays no part here: a lone encoding named "q" takes the camera's 4000000 and keeps its
  // rid. An empty list falls through and yields just the layers to add.
  if (current.size() == 1) return {current.first().withLayer(topLayer())};
  // Held in a local because layerFor returns pointers into it.
  const QList<VideoLayer> byRid = layersForRids();
  const auto layerFor = [&](const std::optional<QString>& rid) -> const VideoLayer* {
    if (!rid) return nullptr;
    for (const VideoLayer& layer : byRid) {
      if (layer.rid == *rid) return &layer;
    }
    return nullptr;
  };
  QList<SenderEncoding> wanted;
  for (const SenderEncoding& encoding : current) {
    const VideoLayer* layer = layerFor(encoding.rid);
    // An encoding without a rid, or with one the plan doesn't know, passes through unchanged and
    // in its place.
    wanted.append(layer ? encoding.withLayer(*layer) : encoding);
  }
  for (const VideoLayer& layer : layersToAdd()) {
    const bool present = std::any_of(current.begin(), current.end(),
                                     [&](const SenderEncoding& e) { return e.rid && *e.rid == layer.rid; });
    if (present) continue;
    SenderEncoding added;
    added.rid = layer.rid;
    added.scaleResolutionDownBy = layer.scaleResolutionDownBy.value_or(1.0);
    added.maxFramerate = layer.maxFramerate;
    added.maxBitrate = layer.maxBitrate;
    added.minBitrate = layer.minBitrate.value_or(0);
    added.scalabilityMode = layer.scalabilityMode;
    wanted.append(added);
  }
  return wanted;
}

QList<VideoLayer> CameraPublishSettings::layers() {
  const auto layer = [](const char* rid, int maxBitrate) {
    VideoLayer out;
    out.rid = QLatin1String(rid);
    out.maxFramerate = 30;
    out.maxBitrate = maxBitrate;
    return out;
  };
  // Lowest to highest: topLayer takes the last entry, so a new order would change what a single
  // encoding gets.
  return {layer("q", 400000), layer("h", 1500000), layer("f", 4000000)};
}

media::SenderParameters withPlannedEncodings(media::SenderParameters parameters, const VideoLayerPlan& plan) {
  QList<SenderEncoding> current;
  for (const media::RtpEncoding& encoding : parameters.encodings) {
    SenderEncoding read;
    read.rid = encoding.rid;
    read.active = encoding.active;
    read.scaleResolutionDownBy = encoding.scaleResolutionDownBy.value_or(1.0);
    read.maxFramerate = encoding.maxFramerate.value_or(0);
    read.maxBitrate = encoding.maxBitrate.value_or(0);
    read.minBitrate = encoding.minBitrate.value_or(0);
    read.scalabilityMode = encoding.scalabilityMode;
    current.append(read);
  }
  QList<media::RtpEncoding> written;
  for (const SenderEncoding& wanted : plan.writeEncodings(current)) {
    // Two absent rids compare equal, so a lone encoding without a rid finds itself here instead of
    // being made anew.
    const auto same = std::find_if(parameters.encodings.cbegin(), parameters.encodings.cend(),
                                   [&](const media::RtpEncoding& e) { return e.rid == wanted.rid; });
    media::RtpEncoding encoding;
    if (same != parameters.encodings.cend()) {
      // Copying the whole encoding preserves what SenderEncoding doesn't carry, such as the
      // priority and the number of temporal layers.
      encoding = *same;
    } else {
      encoding.rid = wanted.rid;
      encoding.numTemporalLayers = 1;
      encoding.scaleResolutionDownBy = 1.0;
      encoding.priority = media::EncodingPriority::low;
    }
    encoding.active = wanted.active;
    encoding.scaleResolutionDownBy = wanted.scaleResolutionDownBy;
    encoding.maxFramerate = wanted.maxFramerate;
    encoding.maxBitrate = wanted.maxBitrate;
    // Reverses the value_or(0) of the reading loop, so an absent minimum stays absent.
    encoding.minBitrate = wanted.minBitrate >= 1 ? std::optional<int>(wanted.minBitrate) : std::nullopt;
    encoding.scalabilityMode = wanted.scalabilityMode;
    written.append(encoding);
  }
  parameters.encodings = written;
  return parameters;
}

VideoLayer CameraPublishSettings::topLayer() const { return layers().last(); }

}  // namespace ravok::calls
