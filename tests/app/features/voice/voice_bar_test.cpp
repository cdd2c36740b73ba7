// What the voice bar, the rail's return mark and the moderation toasts say and offer, by state.

#include <gtest/gtest.h>

#include "features/voice/moderation_toasts.h"
#include "features/voice/voice_bar_rules.h"

namespace ravok::voice::test {
namespace {

using Status = VoiceChannelStatus;

l10n::AppLocalizations en() { return l10n::AppLocalizations::lookup(QStringLiteral("en")); }
l10n::AppLocalizations tr() { return l10n::AppLocalizations::lookup(QStringLiteral("tr")); }

// Starts from the state outside a channel and fills in the same names for each status, so a
// difference between two rows comes from the status, the reconnecting flag or what the test
// changes afterwards.
VoiceChannelState in(Status status, bool reconnecting = false) {
  VoiceChannelState s = VoiceChannelState::out();
  s.status = status;
  s.channelId = QStringLiteral("v1");
  s.channelName = QStringLiteral("Lounge");
  s.serverId = QStringLiteral("s1");
  s.serverName = QStringLiteral("Home");
  s.isReconnecting = reconnecting;
  return s;
}

// Turns the controls into one readable line in their drawn order. The first 10 characters, the
// length of "voice-bar-", are cut off and a control that does not act is marked: "voice-bar-mute"
// becomes "mute", or "mute(off)" when disabled. No controls gives an empty string.
QString keysOf(const VoiceBarFace& f) {
  QStringList out;
  for (const VoiceBarControl& c : f.controls) out << c.key.mid(10) + (c.acts ? "" : "(off)");
  return out.join(' ');
}

TEST(VoiceBarTest, TheControlsAndTheDoorFollowTheStatus) {
  struct Case {
    const char* what;
    VoiceChannelState state;
    QString controls;
    QString glyph;
    VoiceBarDoor door;
    QString leaveGlyph;
  };
  VoiceChannelState camera = in(Status::inChannel);
  camera.camera.on = true;
  // Rejoining is the lost status with the reconnecting flag set, not a status of its own. The
  // share is default-constructed because its mere presence turns share into stop-share.
  VoiceChannelState sharingLost = in(Status::lost, true);
  sharingLost.share.running = roommedia::RunningShare{};
  // The two rows with the lost status differ by the reconnecting flag: while it is set, mute and
  // deafen keep working and the door opens the room; without it the controls are gone and the door
  // rejoins.
  const Case cases[] = {
      // The mute is drawn disabled while connecting: the holder ignores it then.
      {"connecting", in(Status::connecting), "share(off) mute(off) deafen(off)", "headphones", VoiceBarDoor::openRoom,
       "call_end"},
      {"in", in(Status::inChannel), "share mute deafen", "headphones", VoiceBarDoor::openRoom, "call_end"},
      {"camera", camera, "share mute deafen camera-off", "headphones", VoiceBarDoor::openRoom, "call_end"},
      {"rejoining", sharingLost, "stop-share(off) mute deafen", "headphones", VoiceBarDoor::openRoom, "call_end"},
      {"lost", in(Status::lost), "", "wifi_off", VoiceBarDoor::rejoin, "call_end"},
      {"closed", in(Status::closed), "", "do_not_disturb_on_outlined", VoiceBarDoor::none, "close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VoiceBarFace f = voiceBarFace(en(), c.state, {});
    EXPECT_EQ(keysOf(f), c.controls);
    EXPECT_EQ(f.glyph, c.glyph);
    EXPECT_EQ(f.door, c.door);
    EXPECT_EQ(f.leave.glyph, c.leaveGlyph);
    // The expected tone is derived from the door: the closed row is the one without a door, and
    // there the leave button merely dismisses the bar, so it is plain and not a danger.
    EXPECT_EQ(f.leave.tone, c.door == VoiceBarDoor::none ? FurnitureTone::plain : FurnitureTone::danger);
  }
  const VoiceBarFace inChannel = voiceBarFace(en(), in(Status::inChannel), {});
  // Index 1 is the mute, as the "share mute deafen" order above fixes. A control inserted before
  // it would move what these two lines check.
  EXPECT_TRUE(inChannel.controls[1].withDevicePicker);
  EXPECT_FALSE(voiceBarFace(en(), in(Status::connecting), {}).controls[1].withDevicePicker);
}

TEST(VoiceBarTest, TheDetailLineTakesTheFirstRuleThatApplies) {
  VoiceChannelState s = in(Status::inChannel);
  VoiceChannelState share = s;
  calls::CaptureSource source;
  source.id = QStringLiteral("s1");
  source.name = QStringLiteral("Main");
  source.width = 1920;
  source.height = 1080;
  // This share needs a real name and quality, since both appear in the line: "Main" with the clear
  // quality reads "Sharing Main · 1080p · 30 fps".
  share.share.running = roommedia::RunningShare{source, calls::ShareQuality::clear, false};
  VoiceChannelState refused = s;
  // The bar shows a refusal when it is addressed to the bar and concerns a start. The next state
  // keeps the bar as its home and changes just the reason to a failed switch, and the line falls
  // back to "Voice connected".
  refused.share.refusal = roommedia::ShareRefusal::startFailed;
  refused.share.refusalHome = roommedia::ShareRefusalHome::bar;
  VoiceChannelState switchRefused = refused;
  switchRefused.share.refusal = roommedia::ShareRefusal::switchFailed;
  VoiceChannelState camera = s;
  camera.camera.on = true;
  VoiceChannelState unnamed = s;
  unnamed.channelName.reset();
  const QString ada = QStringLiteral("Ada is sharing");
  struct Case {
    const char* what;
    VoiceChannelState state;
    std::optional<QString> others;
    l10n::AppLocalizations texts;
    QString detail;
  };
  // Most rows also pass somebody else's share, to prove precedence: closed, lost, reconnecting and
  // the own share each hide it. The camera is the exception, joining it into one line: "Camera on
  // · Ada is sharing".
  const Case cases[] = {
      {"closed", in(Status::closed), ada, en(), "This channel was deleted"},
      {"lost", in(Status::lost), ada, en(), "Connection lost — click to rejoin"},
      {"lost tr", in(Status::lost), ada, tr(), "Bağlantı koptu — yeniden katılmak için tıkla"},
      {"reconnecting", in(Status::lost, true), ada, en(), "Reconnecting…"},
      {"own share", share, ada, en(), "Sharing Main · 1080p · 30 fps"},
      {"bar refusal", refused, std::nullopt, en(), "Couldn't start sharing. Try again."},
      {"switch refusal is not the bar's", switchRefused, std::nullopt, en(), "Voice connected"},
      {"connecting", in(Status::connecting), std::nullopt, en(), "Connecting… securing audio"},
      {"camera", camera, std::nullopt, en(), "Camera on"},
      {"camera and others", camera, ada, en(), "Camera on · Ada is sharing"},
      {"others", s, ada, en(), ada},
      {"quiet", s, std::nullopt, tr(), "Ses bağlı"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(voiceBarFace(c.texts, c.state, {false, c.others}).detail, c.detail);
  }
  // The title needs its own fallback, as a joined channel may have no name.
  EXPECT_EQ(voiceBarFace(en(), unnamed, {}).title, QStringLiteral("Voice channel"));
}

TEST(VoiceBarTest, AnOwnShareTintsWarningWithLiveUntilTheChannelIsLost) {
  VoiceChannelState s = in(Status::inChannel);
  s.share.running = roommedia::RunningShare{};
  VoiceBarFace f = voiceBarFace(en(), s, {});
  EXPECT_TRUE(f.warns);
  EXPECT_TRUE(f.live);
  // The share stays set while the status changes, so the warning tint remains and the live mark
  // alone goes out.
  s.status = Status::lost;
  f = voiceBarFace(en(), s, {});
  EXPECT_TRUE(f.warns);
  EXPECT_FALSE(f.live);
  // Somebody else's share lights the live mark but does not tint the bar as a warning; that is
  // kept for one's own share.
  const VoiceBarFace others = voiceBarFace(en(), in(Status::inChannel), {true, std::nullopt, true});
  EXPECT_FALSE(others.warns);
  EXPECT_TRUE(others.live);
  // The rejoin request takes its channel and server from the lost state and asks for neither mute
  // nor deafen.
  const VoiceChannelJoinRequested rejoin = voiceRejoinOf(in(Status::lost));
  EXPECT_EQ(rejoin.channelId, QStringLiteral("v1"));
  EXPECT_EQ(rejoin.serverId, QStringLiteral("s1"));
  EXPECT_FALSE(rejoin.muted || rejoin.deafened);
}

TEST(VoiceMarkTest, TintTooltipAndSpokenLabelByState) {
  VoiceChannelState sharing = in(Status::inChannel);
  sharing.share.running = roommedia::RunningShare{};
  struct Case {
    const char* what;
    VoiceChannelState state;
    // The server's name is read from this argument and not from the state: the state says "Home"
    // in each row, yet the row passing nothing expects the tooltip "Lounge" alone.
    std::optional<QString> server;
    bool others;
    l10n::AppLocalizations texts;
    bool warns, live, button;
    QString tooltip, spoken;
  };
  // In the lost row others are sharing and the live mark is still off, because the status outranks
  // the share. Lost and closed also replace the server in the tooltip with the reason, and closed
  // is the one row that is not a button, having nowhere to lead.
  const Case cases[] = {
      {"in", in(Status::inChannel), QStringLiteral("Home"), false, en(), false, false, true, "Lounge · Home",
       "In voice channel Lounge, Home — go to channel"},
      {"no server list", in(Status::inChannel), std::nullopt, false, en(), false, false, true, "Lounge",
       "In voice channel Lounge — go to channel"},
      {"others share", in(Status::inChannel), QStringLiteral("Home"), true, en(), false, true, true, "Lounge · Home",
       "In voice channel Lounge, Home, someone is sharing — go to channel"},
      {"own share", sharing, QStringLiteral("Home"), false, tr(), true, true, true, "Lounge · Home",
       "Ses kanalındasın: Lounge, Home, ekranını paylaşıyorsun — kanala git"},
      {"lost", in(Status::lost), QStringLiteral("Home"), true, en(), true, false, true,
       "Lounge — Connection lost — click to rejoin", "Voice channel Lounge — connection lost, click to rejoin"},
      {"closed", in(Status::closed), QStringLiteral("Home"), false, tr(), true, false, false,
       "Lounge — Bu kanal silindi", "Ses kanalı Lounge — bu kanal silindi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VoiceMarkFace f = voiceMarkFace(c.texts, c.state, c.server, c.others);
    EXPECT_EQ(f.warns, c.warns);
    EXPECT_EQ(f.live, c.live);
    EXPECT_EQ(f.isButton, c.button);
    EXPECT_EQ(f.tooltip, c.tooltip);
    EXPECT_EQ(f.spokenLabel, c.spoken);
  }
}

TEST(VoiceModerationLineTest, SixLinesInBothLanguagesWithBlankNamesCountingAsNone) {
  // The second string is blanks and the third is empty, so neither counts as a name and the line
  // says "a moderator". For Ada the third string wins over the second and loses its outer spaces:
  // " Ada " reads "Ada".
  const roommedia::VoiceModerator nobody{QStringLiteral("m1"), QStringLiteral("  "), QString()};
  const roommedia::VoiceModerator ada{QStringLiteral("m1"), QStringLiteral("ada"), QStringLiteral(" Ada ")};
  const auto cut = [](roommedia::VoiceModerator m) {
    return VoiceModerationNotice{roommedia::VoiceDisconnectOrder{std::move(m), QStringLiteral("v1")}, std::nullopt};
  };
  // The order carries channel ids, while the name for the line travels beside it. Without a name
  // the line says "another channel" and does not fall back to the id v2.
  const auto move = [](roommedia::VoiceModerator m, std::optional<QString> to) {
    return VoiceModerationNotice{roommedia::VoiceMoveOrder{std::move(m), QStringLiteral("v1"), QStringLiteral("v2")},
                                 std::move(to)};
  };
  struct Case {
    VoiceModerationNotice notice;
    QString english, turkish;
  };
  // The last row names a channel "%1 <b>". Filling the text with one arg call after another would
  // put Ada into that marker and give "#Ada <b>", so the name must come through unchanged, markup
  // included.
  const Case cases[] = {
      {cut(nobody), "Disconnected by a moderator", "Bağlantın bir moderatör tarafından kesildi"},
      {cut(ada), "Disconnected by Ada", "Bağlantın Ada tarafından kesildi"},
      {move(nobody, std::nullopt), "Moved to another channel by a moderator",
       "Bir moderatör seni başka bir kanala taşıdı"},
      {move(ada, std::nullopt), "Moved to another channel by Ada", "Ada seni başka bir kanala taşıdı"},
      {move(nobody, QStringLiteral("stage")), "Moved to #stage by a moderator",
       "Bir moderatör seni #stage kanalına taşıdı"},
      {move(ada, QStringLiteral("%1 <b>")), "Moved to #%1 <b> by Ada", "Ada seni #%1 <b> kanalına taşıdı"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(voiceModerationLine(en(), c.notice), c.english);
    EXPECT_EQ(voiceModerationLine(tr(), c.notice), c.turkish);
  }
}

}  // namespace
}  // namespace ravok::voice::test
