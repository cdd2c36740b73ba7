/*
 * Turns changes of the call holder into sounds and a ringing title. A follower is told only of a
 * state, so it reads the whole session from the holder, binds its target to the first one together
 * with a stream, and publishes later, differing sessions on that stream. The target is owned by
 * the follower's own lambdas. Sounds go through players that create libmpv when a property or a
 * file is first set, so stopping or releasing an unused player creates nothing.
 */
#include "app/call_followers.h"

#include <algorithm>
#include <cmath>

#include "app/call_holders.h"
#include "core/media/mpv_player.h"
#include "core/roommedia/call_tones.h"
#include "l10n/app_localizations.h"

namespace ravok::app {

namespace {

// An asset player over a libmpv player of audio alone, made at its first use so that a start maps
// none of libmpv.
class MpvAssetPlayer final : public roommedia::AssetPlayer {
 public:
  QCoro::Task<void> setLooping(bool looping) override {
    co_await player().setProperty(QStringLiteral("loop-file"), looping ? QStringLiteral("inf") : QStringLiteral("no"));
  }
  QCoro::Task<void> setSource(QString asset) override {
    media::MpvPlayer& p = player();
    // Pausing before the load keeps the file silent until resume() clears the pause.
    co_await p.setProperty(QStringLiteral("pause"), QStringLiteral("yes"));
    QStringList load{QStringLiteral("loadfile"), roommedia::assetFilePath(asset), QStringLiteral("replace")};
    co_await p.command(std::move(load));
  }
  // A volume is the gain of the samples; mpv's is a percentage it cubes first.
  QCoro::Task<void> setVolume(double volume) override {
    // The cube root cancels mpv's cubing: a gain of 0.125 becomes 50.00 percent, which mpv cubes
    // back to 0.125. Input outside 0 to 1 is clamped first, so 1.5 plays at 100.
    const double percent = 100.0 * std::cbrt(std::clamp(volume, 0.0, 1.0));
    co_await player().setProperty(QStringLiteral("volume"), QString::number(percent, 'f', 2));
  }
  QCoro::Task<void> resume() override { co_await player().setProperty(QStringLiteral("pause"), QStringLiteral("no")); }
  QCoro::Task<void> play(QString asset) override {
    media::MpvPlayer& p = player();
    // The pause property outlasts a loaded file, so one left on by setSource() would keep this
    // sound silent.
    co_await p.setProperty(QStringLiteral("pause"), QStringLiteral("no"));
    QStringList load{QStringLiteral("loadfile"), roommedia::assetFilePath(asset), QStringLiteral("replace")};
    co_await p.command(std::move(load));
  }
  QCoro::Task<void> stop() override {
    if (!player_) co_return;
    QStringList stop{QStringLiteral("stop")};
    co_await player_->command(std::move(stop));
  }
  QCoro::Task<void> release() override {
    if (!player_) co_return;
    // Moving the player out before the await leaves player_ empty, so a call that arrives during
    // disposal makes a fresh player instead of using the one going away.
    std::unique_ptr<media::MpvPlayer> gone = std::move(player_);
    co_await gone->dispose();
  }

 private:
  media::MpvPlayer& player() {
    if (!player_) {
      media::MpvPlayerOptions options;
      options.videoOutput = QStringLiteral("null");
      player_ = std::make_unique<media::MpvPlayer>(options);
    }
    return *player_;
  }
  std::unique_ptr<media::MpvPlayer> player_;
};

// Hands the holder's whole session to something bound to a stream of sessions.
class SessionFollower final : public home::CallFollower {
 public:
  using Bind = std::function<void(const roommedia::CallSessionStream&, const calls::CallSession&)>;
  SessionFollower(CallStateHolder& holder, Bind bind, std::function<void()> stop)
      : holder_(holder), bind_(std::move(bind)), stop_(std::move(stop)) {}

  void follow(home::CallSource::State) override {
    // The state passed in is ignored, because the session in the holder carries more than the
    // state.
    const calls::CallSession now = holder_.session();
    if (!bound_) {
      // Set before bind_ runs, so a nested call to follow() publishes rather than binding a second
      // time.
      bound_ = true;
      last_ = now;
      // The stream captures this follower, so it may be listened to only while the follower lives.
      bind_([this](std::function<void(const calls::CallSession&)> l) { return sessions_.listen(std::move(l)); }, now);
      return;
    }
    // The holder also reports changes that leave the session equal, such as a new peer name; those
    // stop here.
    if (now == last_) return;
    last_ = now;
    sessions_.publish(now);
  }
  void stop() override {
    // The exchange empties stop_ before calling it, so a second or nested stop() does nothing.
    if (stop_) std::exchange(stop_, nullptr)();
  }

 private:
  CallStateHolder& holder_;
  Bind bind_;
  std::function<void()> stop_;
  Broadcast<calls::CallSession> sessions_;
  calls::CallSession last_;
  bool bound_ = false;
};

}  // namespace

std::unique_ptr<roommedia::AssetPlayer> makeMpvAssetPlayer() { return std::make_unique<MpvAssetPlayer>(); }

std::shared_ptr<home::CallFollower> sessionFollower(CallStateHolder& holder, SessionBind bind,
                                                    std::function<void()> stop) {
  return std::make_shared<SessionFollower>(holder, std::move(bind), std::move(stop));
}

QList<std::shared_ptr<home::CallFollower>> makeCallFollowers(CallStateHolder& holder) {
  struct Sounds {
    // The sounds work on the tones declared before them, so the member order matters: tones are
    // built first and destroyed last.
    Sounds() : tones(std::make_unique<MpvAssetPlayer>(), std::make_unique<MpvAssetPlayer>()), sounds(tones) {}
    roommedia::AssetCallTones tones;
    roommedia::CallSounds sounds;
  };
  struct Title {
    roommedia::NoPageTitle page;
    roommedia::RingingTitle title{
        page, [] {
          // The desktop's title goes nowhere; English stands in for the
          // language in force.
          return l10n::AppLocalizations::lookup(QStringLiteral("en")).text("callRingingPageTitle");
        }};
  };
  auto sounds = std::make_shared<Sounds>();
  auto title = std::make_shared<Title>();
  // Each pair of lambdas shares one target. It lives until the follower itself is destroyed, not
  // just until stop(), since the bind lambda keeps its share.
  return {
      std::make_shared<SessionFollower>(
          holder, [sounds](const auto& stream, const auto& now) { sounds->sounds.bind(stream, now); },
          [sounds] { sounds->sounds.dispose(); }),
      std::make_shared<SessionFollower>(
          holder, [title](const auto& stream, const auto& now) { title->title.bind(stream, now); },
          [title] { title->title.dispose(); }),
  };
}

}  // namespace ravok::app
