// Who is in a voice channel: how many rows show beside the overflow row, the marks and spoken
// labels by what is known (the live room only while the user is in the channel, the own row from
// the user's own voice state), and the exception summaries in both languages.

#include <gtest/gtest.h>

#include "core/calls/room_presence.h"
#include "features/servers/pages/override_texts.h"
#include "features/servers/views/voice_roster.h"

namespace ravok::servers {
namespace {

using sync::VoiceOccupant;

const l10n::AppLocalizations& texts(const char* locale) {
  static const auto en = l10n::AppLocalizations::lookup(QStringLiteral("en"));
  static const auto tr = l10n::AppLocalizations::lookup(QStringLiteral("tr"));
  return QByteArray(locale) == "tr" ? tr : en;
}

VoiceOccupant occupant(const QString& id) {
  VoiceOccupant o;
  o.userId = id;
  o.username = id;
  return o;
}

calls::RoomParticipant participant(const QString& identity, bool muted, bool deafened) {
  calls::RoomParticipant p;
  p.identity = identity;
  p.muted = muted;
  p.deafened = deafened;
  return p;
}

QList<VoiceOccupant> crowd(int n) {
  QList<VoiceOccupant> out;
  for (int i = 0; i < n; ++i) out << occupant(QStringLiteral("u%1").arg(i));
  return out;
}

TEST(VoiceRosterTest, EightRowsThenTheOverflowRow) {
  for (const auto& [n, rows, hidden] : {std::tuple{8, 8, 0}, std::tuple{9, 8, 1}, std::tuple{12, 8, 4}}) {
    const VoiceRoster roster = voiceRoster(texts("en"), VoiceRosterInput{crowd(n), {}, {}, false, false, {}, 8});
    EXPECT_EQ(roster.rows.size(), rows) << n;
    EXPECT_EQ(roster.hidden, hidden) << n;
  }
  EXPECT_EQ(voiceRoster(texts("en"), VoiceRosterInput{crowd(12)}).rows.size(), 12) << "no limit shows all";
  EXPECT_EQ(moreLabel(texts("en"), 1), "+1 more");
  EXPECT_EQ(moreLabel(texts("tr"), 3), "+3 kişi daha");
}

TEST(VoiceRosterTest, MarksAndLabelsFollowWhatIsKnown) {
  VoiceOccupant deaf = occupant("deaf");
  VoiceOccupant quiet = occupant("quiet");
  VoiceOccupant me = occupant("me");
  VoiceOccupant busy = occupant("busy");
  busy.isSharing = busy.cameraOn = busy.serverMuted = busy.isBot = true;
  busy.displayName = QStringLiteral("  Beep ");
  VoiceOccupant nobody;
  nobody.userId = QStringLiteral("x");
  nobody.username = QStringLiteral("  ");
  const QList<VoiceOccupant> occupants{deaf, quiet, me, busy, nobody};

  calls::RoomPresence room;
  // In the room: deaf is deafened (and so muted too), quiet is muted; the room says nothing of me.
  room.participants = {participant("deaf:1", true, true), participant("quiet:1", true, false),
                       participant("busy:1", true, false), participant("me:1", false, false)};
  const VoiceRosterInput inRoom{occupants, room, QStringLiteral("me"), true, true, {"busy"}, 8};
  const VoiceRoster joined = voiceRoster(texts("en"), inRoom);
  ASSERT_EQ(joined.rows.size(), 5);
  const VoiceRosterRow& d = joined.rows[0];
  EXPECT_TRUE(d.deafened);
  EXPECT_FALSE(d.micOff) << "a deafened occupant shows only the deafened mark";
  EXPECT_EQ(d.label, "deaf, deafened");
  EXPECT_EQ(joined.rows[1].label, "quiet, muted");
  EXPECT_TRUE(joined.rows[2].self);
  EXPECT_TRUE(joined.rows[2].deafened) << "the own row follows the voice state, not the room";
  EXPECT_FALSE(joined.rows[2].micOff);
  EXPECT_FALSE(joined.rows[3].micOff) << "a moderator's mute has its own mark";
  EXPECT_EQ(joined.rows[3].label, "Beep, BOT, sharing screen, camera on, muted by a moderator, muted for you");
  EXPECT_EQ(joined.rows[4].label, "Someone");
  EXPECT_EQ(voiceRoster(texts("tr"), inRoom).rows[3].label,
            "Beep, BOT, ekran paylaşıyor, kamera açık, bir moderatör tarafından susturuldu, "
            "senin için sessize alındı");
  EXPECT_EQ(voiceRoster(texts("tr"), inRoom).rows[4].label, "Biri");

  // The ring: lit while heard, never for a moderator's or one's own local mute, the own row by the
  // own participant while the own microphone is open.
  calls::RoomPresence talking;
  talking.selfSpeaking = true;
  for (const char* who : {"deaf:1", "quiet:1", "busy:1", "x:1"}) {
    calls::RoomParticipant p = participant(QString::fromLatin1(who), false, false);
    p.speaking = true;
    talking.participants << p;
  }
  talking.participants[1].muted = true;
  VoiceRosterInput heard = inRoom;
  heard.mutedForMe = {"x"};
  const VoiceRoster lit = voiceRoster(texts("en"), heard);
  QList<bool> rings;
  for (const VoiceRosterRow& row : lit.rows) rings << ringLit(row, talking, false);
  // quiet is muted in the room, busy by a moderator, x for me.
  EXPECT_EQ(rings, (QList<bool>{true, false, true, false, false}));
  EXPECT_FALSE(ringLit(lit.rows[2], talking, true)) << "the own row while muted";

  // Outside the channel: no mute or deafen state, the rest still shows.
  VoiceRosterInput outside = inRoom;
  outside.presence.reset();
  outside.selfUserId.reset();
  const VoiceRoster apart = voiceRoster(texts("en"), outside);
  for (const VoiceRosterRow& row : apart.rows)
    EXPECT_FALSE(row.deafened || row.micOff || row.self) << row.label.toStdString();
  EXPECT_TRUE(apart.rows[3].mutedForMe);
  EXPECT_EQ(apart.rows[0].label, "deaf");
}

TEST(OverrideSummaryTest, CountsInBothLanguages) {
  using network::Permission;
  const network::ChannelOverride both{
      network::OverrideTarget::role, "r", {Permission::sendMessages, Permission::connect}, {Permission::viewChannel}};
  const network::ChannelOverride allowed{network::OverrideTarget::role, "r", {Permission::connect}, {}};
  const network::ChannelOverride denied{network::OverrideTarget::role, "r", {}, {Permission::connect}};
  const network::ChannelOverride nothing{network::OverrideTarget::member, "m", {}, {}};
  EXPECT_EQ(overrideSummaryLine(texts("en"), both), QString::fromUtf8("2 allowed · 1 denied"));
  EXPECT_EQ(overrideSummaryLine(texts("tr"), both), QString::fromUtf8("2 izin verildi · 1 engellendi"));
  EXPECT_EQ(overrideSummaryLine(texts("en"), allowed), "1 allowed");
  EXPECT_EQ(overrideSummaryLine(texts("tr"), denied), "1 engellendi");
  EXPECT_EQ(overrideSummaryLine(texts("en"), nothing), "Nothing set");
  EXPECT_EQ(overrideSummaryLine(texts("tr"), nothing), QString::fromUtf8("Hiçbir şey ayarlanmadı"));
}

}  // namespace
}  // namespace ravok::servers
