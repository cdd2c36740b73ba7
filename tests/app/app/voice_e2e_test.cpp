// A voice channel between two app processes, each with a data folder of its own, against the
// loopback service and its SFU in a third, with a PulseAudio daemon of the test's own: Ayşe's
// microphone is a 440 Hz sine spoken in syllables, Bora's a silent source. This process runs Ayşe's app; Bora's is this
// program again in peer mode ("VoicePeer.Run"). The server and its voice channel are made through
// the service's routes. Ayşe opens the channel (0 of 50, Join) and joins; Bora joins from its voice
// row; both see two tiles; while Ayşe's tone plays, Bora's tile of her lights and shows the
// speaking bars, and his speaker plays her; his socket is cut for 3 s and he still hears her once
// she rotated her seed for his drop; she mutes (the mic-off mark, no border within a second) and
// deafens; Bora's test pattern camera shows in her grid; Bora opens "/voice/room" and leaves from
// it (the page pops) and comes back; Ayşe's sockets are cut for 10 s (both rosters hold her again,
// Bora's border of her lights again and he hears her); she signs out, and Bora's grid drops her
// within 2 s. Pictures of both windows at each step, in both themes and languages, go to
// build/<preset>/view-shots ("e2e-voice-...").

#include "voice_e2e_pieces.h"

namespace ravok::app::voice_e2e {
namespace {

// Bora's process: reads commands on standard input and answers "peer: ok|fail <command> [value]".
TEST(VoicePeer, Run) {
  const QString base = qEnvironmentVariable("RAVOK_PEER_BASE");
  if (base.isEmpty()) GTEST_SKIP() << "run by the two-process test";
  Driver bora(base, QStringLiteral("voice-bora"));
  ASSERT_TRUE(bora.ok);
  test::servePeer(bora, [&bora](test::PeerCommand& command) {
    const QString& name = command.name;
    const QString first = command.words.value(1);
    // "redeem <code> <serverId>": the server joined through the service's route, then opened.
    if (name == QLatin1String("redeem")) {
      auto& invites = bora.app->registry().ref<network::ServerInviteApi>(QStringLiteral("ServerInviteApi"));
      ravok::test::await(invites.redeem(first));
      return openServer(bora, command.words.value(2));
    }
    // "voicerow <channelId>": a click on the voice row joins.
    if (name == QLatin1String("voicerow")) {
      return bora.click(first) &&
             waitUntil([&] { return statusOf(bora) == voice::VoiceChannelStatus::inChannel; }, 30000);
    }
    if (name == QLatin1String("seats")) {
      const bool seen = waitUntil([&] { return seats(bora) == first.toInt(); }, 30000);
      command.value = QString::number(seats(bora));
      return seen;
    }
    // "lit <userId> <ms>": the seat's border lights within the time.
    if (name == QLatin1String("lit")) {
      return waitUntil([&] { return seatFlag(bora, first, "speaking"); }, command.words.value(2).toInt());
    }
    // "held <userId> <ms>": the seat's border every 100 ms for that time ("1" lit, "0" not).
    if (name == QLatin1String("held")) {
      QElapsedTimer timer;
      timer.start();
      QString trace;
      while (timer.elapsed() < command.words.value(2).toInt()) {
        trace += seatFlag(bora, first, "speaking") ? QLatin1Char('1') : QLatin1Char('0');
        QTest::qWait(100);
      }
      command.value = trace;
      return true;
    }
    // "dark <userId> <ms>": the seat's border is off within the time.
    if (name == QLatin1String("dark")) {
      return waitUntil([&] { return !seatFlag(bora, first, "speaking"); }, command.words.value(2).toInt());
    }
    // "mark <userId> <flag>": the seat shows that mark.
    if (name == QLatin1String("mark")) {
      return waitUntil([&] { return seatFlag(bora, first, command.words.value(2).toLatin1().constData()); }, 20000);
    }
    if (name == QLatin1String("camera")) {
      return bora.click(QStringLiteral("room-camera")) && waitUntil([&] {
               return bora.app->registry()
                   .ref<voice::VoiceChannelBloc>(QStringLiteral("VoiceChannelBloc"))
                   .state()
                   .camera.on;
             });
    }
    // "room": "/voice/room" opened as a notification or a deep route opens it.
    if (name == QLatin1String("room")) {
      bora.app->registry().ref<navigation::Router>(QStringLiteral("Router")).push(QStringLiteral("/voice/room"));
      return bora.onPage(QStringLiteral("/voice/room")) && bora.await(QStringLiteral("voice-room-page")) != nullptr;
    }
    // "mark-rail <item>": from the chats, the rail's return mark shows the channel in the workspace.
    if (name == QLatin1String("mark-rail")) {
      if (!bora.click(QStringLiteral("rail-chats")) || !waitUntil([&] { return !shown(bora.item(first)); })) {
        return false;
      }
      return bora.click(QStringLiteral("voice-return-mark")) && waitUntil([&] { return shown(bora.item(first)); });
    }
    // "leave-room": "Leave" on the room's page; the page pops.
    if (name == QLatin1String("leave-room")) {
      QQuickItem* page = bora.await(QStringLiteral("voice-room-page"));
      QQuickItem* leave = page ? test::findItem(page, QStringLiteral("room-leave")) : nullptr;
      if (!bora.clickItem(leave)) return false;
      const bool popped = waitUntil([&] { return !shown(bora.item(QStringLiteral("voice-room-page"))); }, 10000);
      const bool out = waitUntil([&] { return statusOf(bora) == voice::VoiceChannelStatus::out; }, 10000);
      if (!popped || !out) {
        std::printf(
            "leave-room: page %s, status %d, on top %s\n", popped ? "popped" : "still shown", int(statusOf(bora)),
            qPrintable(
                navigation::topLocationOf(bora.app->registry().ref<navigation::Router>(QStringLiteral("Router")))));
      }
      return popped && out;
    }
    // "gone <userId> <ms>": the seat leaves the grid within the time.
    if (name == QLatin1String("gone")) {
      return waitUntil([&] { return !shown(seatOf(bora, first)); }, command.words.value(2).toInt());
    }
    if (name == QLatin1String("back")) {
      return waitUntil([&] { return shown(seatOf(bora, first)); }, 40000);
    }
    if (name == QLatin1String("looks")) {
      looks(bora, first);
      return true;
    }
    // "announced <userId>": the room announces their share; the value is its line.
    if (name == QLatin1String("announced")) {
      const bool seen =
          waitUntil([&] { return shown(bora.item(QStringLiteral("share-announcement:") + first)); }, 30000);
      QQuickItem* text = bora.item(QStringLiteral("share-announcement-text"));
      command.value = text ? text->property("text").toString() : QString();
      return seen;
    }
    // "watch": the announcement's Watch; the value is the stage box's width over its height once
    // the first frames told the share's shape.
    if (name == QLatin1String("watch") || name == QLatin1String("watch-seat")) {
      QQuickItem* seat = name == QLatin1String("watch") ? nullptr : seatOf(bora, first);
      const bool clicked = name == QLatin1String("watch") ? bora.click(QStringLiteral("share-announcement-watch"))
                                                          : shown(seat) && QMetaObject::invokeMethod(seat, "tapped");
      if (!clicked || !waitUntil([&] { return shown(bora.item(QStringLiteral("room-stage"))); }, 10000)) return false;
      QQuickItem* box = bora.item(QStringLiteral("stage-box"));
      const auto ratio = [&] { return box && box->height() > 0 ? box->width() / box->height() : 0.0; };
      waitUntil([&] { return std::abs(ratio() - 1.6) < 0.02; }, 20000);
      command.value = QString::number(ratio(), 'f', 3);
      return true;
    }
    // "watch-tile <userId>": a click on the "Watch" of the sharer's seat opens the stage.
    if (name == QLatin1String("watch-tile")) {
      QQuickItem* seat = seatOf(bora, first);
      QQuickItem* pill = shown(seat) ? test::findItem(seat, QStringLiteral("tile-watch")) : nullptr;
      return shown(pill) && bora.clickItem(pill) &&
             waitUntil([&] { return shown(bora.item(QStringLiteral("room-stage"))); }, 10000);
    }
    // "leave": "Leave" in the room's foot; out of the channel.
    if (name == QLatin1String("leave")) {
      return bora.click(QStringLiteral("room-leave")) &&
             waitUntil([&] { return statusOf(bora) == voice::VoiceChannelStatus::out; }, 20000);
    }
    // "roster <subtitle>": the room's header reads it, with no LIVE and no seat left (within 20 s);
    // the value is what the room showed.
    if (name == QLatin1String("roster")) {
      const bool stale = !waitUntil([&] { return emptyRoom(bora, command.rest); }, 20000);
      command.value = roomLooks(bora);
      return !stale;
    }
    if (name == QLatin1String("full-screen")) {
      return bora.click(QStringLiteral("stage-full-screen")) &&
             waitUntil([&] { return shown(bora.item(QStringLiteral("share-full-screen"))); }, 10000);
    }
    // "escape stage|grid": Escape, and where it leads.
    if (name == QLatin1String("escape")) {
      QTest::keyClick(bora.app->window(), Qt::Key_Escape);
      const bool toStage = first == QLatin1String("stage");
      return waitUntil([&] {
        return !shown(bora.item(QStringLiteral("share-full-screen"))) &&
               shown(bora.item(QStringLiteral("room-stage"))) == toStage &&
               shown(bora.item(QStringLiteral("room-grid"))) == !toStage;
      });
    }
    if (name == QLatin1String("stage-gone")) {
      return waitUntil([&] { return !shown(bora.item(QStringLiteral("room-stage"))); }, 15000);
    }
    if (name == QLatin1String("bar-live")) {
      return waitUntil([&] { return shown(columnBarItem(bora, QStringLiteral("voice-bar-live"))); }, 15000);
    }
    // "bar <text>": the column bar's detail line reads it (within 60 s); the value is what it read.
    if (name == QLatin1String("bar")) {
      const auto detail = [&] {
        QQuickItem* line = columnBarItem(bora, QStringLiteral("voice-bar-detail"));
        return line ? line->property("text").toString() : QString();
      };
      const bool read = waitUntil([&] { return detail() == command.rest; }, 60000);
      command.value = detail();
      return read;
    }
    // "rejoin-off": the room's foot offers Rejoin, disabled while the holder rejoins by itself.
    if (name == QLatin1String("rejoin-off")) {
      return waitUntil([&] {
        QQuickItem* rejoin = bora.item(QStringLiteral("room-join"));
        return shown(rejoin) && !rejoin->property("acts").toBool() &&
               rejoin->property("label").toString() == QLatin1String("Rejoin");
      });
    }
    // "bar-open": the column bar's door selects its channel in the workspace.
    if (name == QLatin1String("bar-open")) {
      // On the title, away from the card's controls.
      QQuickItem* title = columnBarItem(bora, QStringLiteral("voice-bar-title"));
      if (!shown(title)) return false;
      QTest::mouseClick(bora.app->window(), Qt::LeftButton, {},
                        title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint());
      return waitUntil([&] {
        QQuickItem* header = bora.item(QStringLiteral("room-header"));
        return shown(bora.item(QStringLiteral("room-control-row"))) && header &&
               header->property("title").toString() == command.words.value(1);
      });
    }
    if (name == QLatin1String("in-channel")) {
      return waitUntil([&] { return statusOf(bora) == voice::VoiceChannelStatus::inChannel; }, 60000);
    }
    if (name == QLatin1String("out")) {
      return waitUntil([&] { return statusOf(bora) == voice::VoiceChannelStatus::out; }, 20000);
    }
    if (name == QLatin1String("mute")) {
      return bora.click(QStringLiteral("room-mute")) && waitUntil([&] {
               return bora.app->registry()
                   .ref<voice::VoiceChannelBloc>(QStringLiteral("VoiceChannelBloc"))
                   .state()
                   .isMuted;
             });
    }
    // "text <words>": a line (a toast, a row) that starts with the words; the value is the line.
    if (name == QLatin1String("text")) {
      QQuickItem* found = nullptr;
      const bool seen =
          waitUntil([&] { return (found = textItem(bora.app->window()->contentItem(), command.rest)); }, 20000);
      command.value = found ? found->property("text").toString() : QString();
      return seen;
    }
    // "cpu <ms>": the share of one core this process used over that wall time.
    if (name == QLatin1String("cpu")) {
      const auto cpuNs = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
      };
      // The window's frames in the same time: a picture drawn at its own rate and no faster.
      int frames = 0;
      const QMetaObject::Connection counting =
          QObject::connect(bora.app->window(), &QQuickWindow::frameSwapped, [&] { ++frames; });
      QElapsedTimer wall;
      const qint64 before = cpuNs();
      wall.start();
      QTest::qWait(first.toInt());
      command.value = QString::number(double(cpuNs() - before) / double(wall.nsecsElapsed()), 'f', 4);
      QObject::disconnect(counting);
      std::fprintf(stderr, "bora drew %.1f frames a second\n", frames * 1e9 / double(wall.nsecsElapsed()));
      return true;
    }
    // "page chats|servers": another branch of the shell (the share still arrives), or back.
    if (name == QLatin1String("page")) {
      return bora.click(QStringLiteral("rail-") + first) && waitUntil([&] {
               return shown(bora.item(QStringLiteral("room-header"))) == (first == QLatin1String("servers"));
             });
    }
    // "in <channelId>": in that channel; the value tells whether the microphone is muted.
    if (name == QLatin1String("in")) {
      const auto& holder = bora.app->registry().ref<voice::VoiceChannelBloc>(QStringLiteral("VoiceChannelBloc"));
      const bool there = waitUntil(
          [&] {
            return holder.state().channelId == first && holder.state().status == voice::VoiceChannelStatus::inChannel;
          },
          30000);
      command.value = holder.state().isMuted ? QStringLiteral("muted") : QStringLiteral("open");
      return there;
    }
    return false;
  });
}

class VoiceE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    if (!qEnvironmentVariable("RAVOK_PEER_BASE").isEmpty()) GTEST_SKIP() << "the peer runs only its own part";
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()) GTEST_SKIP() << "no pulseaudio";
    ASSERT_TRUE(pulse.start());
    ASSERT_TRUE(tone.start());
    ASSERT_TRUE(service.start({QStringLiteral("--control")}));
    base = service.base();
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      qputenv(name, QDir(ayseData.path()).filePath(QString::fromLatin1(name)).toUtf8());
  }
  void TearDown() override {
    peer.stop();
    ayse.reset();
    service.stop();
  }
  bool tell(const QString& command, QString* value = nullptr, int timeoutMs = 60000) {
    return peer.tell(command, value, timeoutMs);
  }
  void bothLook(const QString& step) {
    looks(*ayse, QStringLiteral("voice-") + step);
    EXPECT_TRUE(tell(QStringLiteral("looks voice-") + step));
  }
  voice::VoiceChannelBloc& ayseVoice() {
    return ayse->app->registry().ref<voice::VoiceChannelBloc>(QStringLiteral("VoiceChannelBloc"));
  }
  // Both in "Lounge" of Ayşe's server "Atlas" (which also has "Stage"), each with it open in the
  // workspace; Bora's microphone the silent source.
  void meetInLounge() {
    qputenv("PULSE_SOURCE", "quiet");
    ASSERT_TRUE(peer.start(QStringLiteral("VoicePeer.Run"), base, boraData.path()));
    ASSERT_TRUE(peer.signUp(service, QStringLiteral("bora@example.com"), QStringLiteral("bora"),
                            QStringLiteral("bora-password-1"), &met.boraId));
    ayse = std::make_unique<Driver>(base, QStringLiteral("voice-ayse"));
    ASSERT_TRUE(ayse->ok);
    ASSERT_TRUE(ayse->signUp(QStringLiteral("ayse@example.com"), QStringLiteral("ayse"),
                             QStringLiteral("ayse-password-1"),
                             [&](const QString& email) { return service.mailedCode(email); }));
    met.ayseId = ayse->userId();
    auto& serversApi = ayse->app->registry().ref<network::ServerApi>(QStringLiteral("ServerApi"));
    const network::ServerSummary atlas = ravok::test::await(serversApi.createServer(QStringLiteral("Atlas")));
    met.lounge =
        ravok::test::await(serversApi.createChannel(atlas.id, ChannelKind::voice, QStringLiteral("Lounge"), {}));
    met.stage = ravok::test::await(serversApi.createChannel(atlas.id, ChannelKind::voice, QStringLiteral("Stage"), {}));
    ASSERT_TRUE(met.lounge && met.stage);
    auto& invites = ayse->app->registry().ref<network::ServerInviteApi>(QStringLiteral("ServerInviteApi"));
    const QString code = ravok::test::await(invites.sharedCode(atlas.id)).code;
    ASSERT_TRUE(ayse->click(QStringLiteral("rail-servers")));
    ASSERT_TRUE(openServer(*ayse, atlas.id));
    ASSERT_TRUE(tell(QStringLiteral("redeem %1 %2").arg(code, atlas.id)));
    met.workspace = ayse->await(QStringLiteral("server-workspace"));
    met.model =
        met.workspace
            ? qobject_cast<servers::ServerWorkspaceViewModel*>(met.workspace->property("viewModel").value<QObject*>())
            : nullptr;
    ASSERT_NE(met.model, nullptr);
    const auto openLounge = [&] {
      for (const servers::ServerChannelRow& row : met.model->channels()->input().rows) {
        if (row.id == met.lounge->id) {
          met.model->openRow(row);
          return true;
        }
      }
      return false;
    };
    ASSERT_TRUE(waitUntil(openLounge));
    ASSERT_TRUE(ayse->click(QStringLiteral("room-join")));
    ASSERT_TRUE(waitUntil([&] { return ayseVoice().state().status == voice::VoiceChannelStatus::inChannel; }, 30000));
    ASSERT_TRUE(tell(QStringLiteral("voicerow ") + met.lounge->id));
    ASSERT_TRUE(waitUntil([&] { return seats(*ayse) == 2; }, 30000));
  }
  // "More" → the share box → her Xvfb screen → Go Live.
  void shareScreen(bool picture = true) {
    ASSERT_TRUE(ayse->click(QStringLiteral("room-more")));
    ASSERT_TRUE(ayse->click(QStringLiteral("room-share")));
    QQuickItem* screen = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
          return (screen = test::findPrefixed(ayse->app->window()->contentItem(), QStringLiteral("share-source:")));
        },
        20000))
        << "the box lists her screen";
    if (picture) ayse->picture(QStringLiteral("voice-share-box"));
    // A click while the box still settles can miss the tile: it is picked once its mark shows.
    ASSERT_TRUE(waitUntil(
        [&] {
          if (shown(ayse->item(QStringLiteral("share-source-picked")))) return true;
          ayse->clickItem(test::findPrefixed(ayse->app->window()->contentItem(), QStringLiteral("share-source:")));
          return shown(ayse->item(QStringLiteral("share-source-picked")));
        },
        20000))
        << "her screen is picked";
    ASSERT_TRUE(ayse->click(QStringLiteral("share-box-go")));
    ASSERT_TRUE(waitUntil([&] { return ayseVoice().state().share.running.has_value(); }, 20000));
  }

  PulseSources pulse;
  SpokenTone tone;
  ravok::test::TempDir ayseData;
  ravok::test::TempDir boraData;
  test::DevServiceProcess service;
  test::PeerProcess peer;
  QString base;
  std::unique_ptr<Driver> ayse;
  struct Met {
    QString ayseId;
    QString boraId;
    std::optional<network::ChannelSummary> lounge;
    std::optional<network::ChannelSummary> stage;
    QQuickItem* workspace = nullptr;
    servers::ServerWorkspaceViewModel* model = nullptr;
  } met;
};

TEST_F(VoiceE2eTest, JoinSpeakMuteDeafenCameraLeaveACutSocketAndASignOut) {
  // Bora's microphone is the silent source, Ayşe's the tone.
  qputenv("PULSE_SOURCE", "quiet");
  ASSERT_TRUE(peer.start(QStringLiteral("VoicePeer.Run"), base, boraData.path()));
  qputenv("PULSE_SOURCE", "voice.monitor");
  QString boraId;
  ASSERT_TRUE(peer.signUp(service, QStringLiteral("bora@example.com"), QStringLiteral("bora"),
                          QStringLiteral("bora-password-1"), &boraId));
  ayse = std::make_unique<Driver>(base, QStringLiteral("voice-ayse"));
  ASSERT_TRUE(ayse->ok);
  ASSERT_TRUE(ayse->signUp(QStringLiteral("ayse@example.com"), QStringLiteral("ayse"),
                           QStringLiteral("ayse-password-1"),
                           [&](const QString& email) { return service.mailedCode(email); }));
  const QString ayseId = ayse->userId();

  // The server and its voice channel through the service's routes; Bora joins with the code.
  auto& serversApi = ayse->app->registry().ref<network::ServerApi>(QStringLiteral("ServerApi"));
  const network::ServerSummary atlas = ravok::test::await(serversApi.createServer(QStringLiteral("Atlas")));
  const std::optional<network::ChannelSummary> lounge =
      ravok::test::await(serversApi.createChannel(atlas.id, ChannelKind::voice, QStringLiteral("Lounge"), {}));
  ASSERT_TRUE(lounge);
  auto& invites = ayse->app->registry().ref<network::ServerInviteApi>(QStringLiteral("ServerInviteApi"));
  const QString code = ravok::test::await(invites.sharedCode(atlas.id)).code;
  ASSERT_TRUE(ayse->click(QStringLiteral("rail-servers")));
  ASSERT_TRUE(openServer(*ayse, atlas.id));
  ASSERT_TRUE(tell(QStringLiteral("redeem %1 %2").arg(code, atlas.id)));

  // Ayşe opens the channel: nobody in it yet, and the Join button.
  QQuickItem* workspace = ayse->await(QStringLiteral("server-workspace"));
  auto* model =
      workspace ? qobject_cast<servers::ServerWorkspaceViewModel*>(workspace->property("viewModel").value<QObject*>())
                : nullptr;
  ASSERT_NE(model, nullptr);
  ASSERT_TRUE(waitUntil([&] {
    for (const servers::ServerChannelRow& row : model->channels()->input().rows)
      if (row.id == lounge->id) return true;
    return false;
  }));
  for (const servers::ServerChannelRow& row : model->channels()->input().rows)
    if (row.id == lounge->id) model->openRow(row);
  QQuickItem* join = ayse->await(QStringLiteral("room-join"));
  ASSERT_NE(join, nullptr);
  QQuickItem* header = ayse->await(QStringLiteral("room-header"));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->property("subtitle").toString(), QStringLiteral("Voice channel · encrypted · 0 of 50"));
  bothLook(QStringLiteral("1-outside"));
  ASSERT_TRUE(ayse->clickItem(join));
  ASSERT_TRUE(waitUntil([&] { return ayseVoice().state().status == voice::VoiceChannelStatus::inChannel; }, 30000));

  // Bora joins from his voice row: both see two tiles.
  ASSERT_TRUE(tell(QStringLiteral("voicerow ") + lounge->id));
  EXPECT_TRUE(waitUntil([&] { return seats(*ayse) == 2; }, 30000));
  QString count;
  EXPECT_TRUE(tell(QStringLiteral("seats 2"), &count)) << count.toStdString();

  // Ayşe's tone lights her tile at Bora's.
  EXPECT_TRUE(tell(QStringLiteral("lit %1 20000").arg(ayseId))) << "the tone was heard as speaking";
  QString trace;
  EXPECT_TRUE(tell(QStringLiteral("held %1 3000").arg(ayseId), &trace));
  EXPECT_FALSE(trace.contains(QLatin1Char('0'))) << "the tone keeps her lit: " << trace.toStdString();
  EXPECT_TRUE(boraPlaysHer(20000)) << "Bora hears her, the second to join";
  bothLook(QStringLiteral("2-speaking"));

  // His socket is cut for 3 s: the service drops him and takes him back, and she, who saw him
  // leave, rotates her seed 10 s later and sends under it 4 s after that. The new seed goes only to
  // the devices whose keys she holds, and his went with his drop: he hears her past the rotation
  // only when, back, he handed his key out again (his own roster may never have shown him gone).
  const int sentUnder = ownKeyIndex(*ayse);
  ASSERT_GE(sentUnder, 0);
  ASSERT_EQ(service.control(QStringLiteral("cut bora@example.com 3")), QStringLiteral("-"));
  EXPECT_TRUE(waitUntil([&] { return !inRoster(*ayse, lounge->id, boraId); }, 10000)) << "the service dropped him";
  EXPECT_TRUE(waitUntil([&] { return inRoster(*ayse, lounge->id, boraId); }, 30000)) << "and took him back";
  // His arrival ratchets her seed one step, the rotation takes the next.
  EXPECT_TRUE(waitUntil([&] { return ownKeyIndex(*ayse) == (sentUnder + 2) % 16; }, 30000))
      << "her own key went from index " << sentUnder << " to " << ownKeyIndex(*ayse);
  EXPECT_TRUE(boraPlaysHer(10000)) << "Bora still hears her under her rotated seed";

  // She mutes: the mic-off mark, and the border goes within a second.
  ASSERT_TRUE(ayse->click(QStringLiteral("room-mute")));
  EXPECT_TRUE(tell(QStringLiteral("mark %1 micOffMark").arg(ayseId)));
  EXPECT_TRUE(tell(QStringLiteral("dark %1 1000").arg(ayseId)));
  ASSERT_TRUE(ayse->click(QStringLiteral("room-deafen")));
  EXPECT_TRUE(tell(QStringLiteral("mark %1 deafenedMark").arg(ayseId)));
  bothLook(QStringLiteral("3-muted-deafened"));

  // Bora's test pattern camera shows in Ayşe's grid.
  ASSERT_TRUE(tell(QStringLiteral("camera")));
  EXPECT_TRUE(waitUntil([&] { return cameraShown(*ayse, boraId); }, 30000));
  bothLook(QStringLiteral("4-camera"));

  // Bora opens the room's page and leaves from it: the page pops. Then he comes back.
  ASSERT_TRUE(tell(QStringLiteral("room")));
  EXPECT_TRUE(tell(QStringLiteral("shot voice-5-room-page")));
  ASSERT_TRUE(tell(QStringLiteral("leave-room")));
  EXPECT_TRUE(waitUntil([&] { return !shown(seatOf(*ayse, boraId)); }, 10000));
  bothLook(QStringLiteral("5-left"));
  ASSERT_TRUE(tell(QStringLiteral("voicerow ") + lounge->id));
  ASSERT_TRUE(tell(QStringLiteral("seats 2")));
  // Elsewhere in the app, the rail's voice mark brings the room back in the workspace.
  ASSERT_TRUE(tell(QStringLiteral("mark-rail room-header")));
  // Her microphone open again for what follows.
  ASSERT_TRUE(ayse->click(QStringLiteral("room-mute")));
  ASSERT_TRUE(waitUntil([&] { return !ayseVoice().state().isMuted && !ayseVoice().state().isDeafened; }));
  EXPECT_TRUE(tell(QStringLiteral("lit %1 20000").arg(ayseId)));

  // Ayşe's sockets are cut for 10 s: the service drops her, and both rosters hold her again once
  // her socket is back; Bora hears her again.
  ASSERT_EQ(service.control(QStringLiteral("cut ayse@example.com 10")), QStringLiteral("-"));
  EXPECT_TRUE(tell(QStringLiteral("gone %1 10000").arg(ayseId))) << "the service dropped her";
  EXPECT_TRUE(tell(QStringLiteral("back ") + ayseId)) << "Bora's roster holds her again";
  EXPECT_TRUE(waitUntil([&] { return shown(seatOf(*ayse, ayseId)) && seats(*ayse) == 2; }, 40000));
  EXPECT_EQ(ayseVoice().state().status, voice::VoiceChannelStatus::inChannel) << "the session went on";
  EXPECT_TRUE(tell(QStringLiteral("lit %1 30000").arg(ayseId)));
  EXPECT_TRUE(boraPlaysHer(20000)) << "her keys healed";
  bothLook(QStringLiteral("6-after-cut"));

  // She signs out: Bora's grid drops her within 2 s.
  ayse->app->registry().ref<auth::AuthBloc>(QStringLiteral("AuthBloc")).add(auth::SignOutRequested{});
  EXPECT_TRUE(tell(QStringLiteral("gone %1 2000").arg(ayseId))) << "her microphone left with her session";
  EXPECT_TRUE(waitUntil([&] { return ayse->onPage(QStringLiteral("/auth")); }, 20000));
  EXPECT_EQ(ayseVoice().ownUserId(), std::nullopt);
  EXPECT_TRUE(tell(QStringLiteral("shot voice-7-signed-out")));
  peer.write(QStringLiteral("quit"));
}

// Ayşe shares her screen and Bora watches it on the stage and full screen; Bora's socket is cut
// for 35 s and he comes back by himself; then Ayşe, the owner, moves, mutes and disconnects him.
TEST_F(VoiceE2eTest, AShareWatchedFullScreenALongCutAndAModeratorsOrders) {
  ASSERT_NO_FATAL_FAILURE(meetInLounge());
  const QString ayseId = met.ayseId;
  const QString boraId = met.boraId;
  auto* model = met.model;
  QQuickItem* workspace = met.workspace;
  const std::optional<network::ChannelSummary> stage = met.stage;

  ASSERT_NO_FATAL_FAILURE(shareScreen());

  // Bora is told, watches: the stage takes the screen's 1280:800.
  QString line;
  EXPECT_TRUE(tell(QStringLiteral("announced ") + ayseId, &line));
  EXPECT_TRUE(line.endsWith(QLatin1String(" started sharing their screen"))) << line.toStdString();
  bothLook(QStringLiteral("8-announced"));
  QString ratio;
  ASSERT_TRUE(tell(QStringLiteral("watch"), &ratio));
  EXPECT_NEAR(ratio.toDouble(), 1.6, 0.02) << ratio.toStdString();
  bothLook(QStringLiteral("9-stage"));
  ASSERT_TRUE(tell(QStringLiteral("full-screen")));
  EXPECT_TRUE(tell(QStringLiteral("looks voice-10-full-screen")));
  EXPECT_TRUE(tell(QStringLiteral("escape stage")));
  EXPECT_TRUE(tell(QStringLiteral("escape grid")));
  // Her column bar reads her share; his shows LIVE.
  QQuickItem* detail = nullptr;
  EXPECT_TRUE(waitUntil([&] {
    detail = columnBarItem(*ayse, QStringLiteral("voice-bar-detail"));
    return detail && detail->property("text").toString().startsWith(QLatin1String("Sharing "));
  })) << (detail ? detail->property("text").toString().toStdString() : "no column bar");
  EXPECT_TRUE(tell(QStringLiteral("bar-live")));
  bothLook(QStringLiteral("11-bars"));
  // She stops from her bar while he watches: his stage goes.
  ASSERT_TRUE(tell(QStringLiteral("watch-seat ") + ayseId));
  QQuickItem* stop = columnBarItem(*ayse, QStringLiteral("voice-bar-stop-share"));
  ASSERT_TRUE(ayse->clickItem(stop));
  EXPECT_TRUE(waitUntil([&] { return !ayseVoice().state().share.running.has_value(); }, 10000));
  EXPECT_TRUE(tell(QStringLiteral("stage-gone")));

  // His sockets are cut for 35 s: the bar says so and the room's Rejoin waits, then he is back.
  ASSERT_EQ(service.control(QStringLiteral("cut bora@example.com 35")), QStringLiteral("-"));
  EXPECT_TRUE(tell(QStringLiteral("bar Reconnecting…"), nullptr, 90000));
  EXPECT_TRUE(tell(QStringLiteral("shot voice-12-reconnecting")));
  EXPECT_TRUE(tell(QStringLiteral("rejoin-off")));
  EXPECT_TRUE(tell(QStringLiteral("in-channel"), nullptr, 90000)) << "back in by himself";
  EXPECT_TRUE(tell(QStringLiteral("seats 2"), nullptr, 60000));

  // He mutes himself; she moves him from his card: he is told, there and still muted.
  ASSERT_TRUE(tell(QStringLiteral("mute")));
  // His card from his seat (a secondary click); its moderators' verbs come once the server's
  // members are read, so a card opened before that is closed and opened again.
  const auto moveVerb = [&] {
    QQuickItem* boraSeat = seatOf(*ayse, boraId);
    if (!shown(boraSeat)) return false;
    QTest::mouseClick(ayse->app->window(), Qt::RightButton, {},
                      boraSeat->mapToScene(QPointF(boraSeat->width() / 2, boraSeat->height() / 2)).toPoint());
    if (ayse->await(QStringLiteral("user-card-move-to"), 5000)) return true;
    QTest::keyClick(ayse->app->window(), Qt::Key_Escape);
    return false;
  };
  // What his card is made from, should the verb not come.
  const auto cardInputs = [&] {
    servers::ServerUserCards* cards = model->cards();
    servers::ServerMembersBloc* members = cards ? cards->members() : nullptr;
    if (!members) return std::string("no members holder");
    QStringList ids;
    for (const network::ServerMember& member : members->state().members) ids << member.userId;
    return QStringLiteral("members status %1, roster [%2], Bora %3, permissions %4")
        .arg(int(members->state().status))
        .arg(ids.join(','), members->state().memberById(boraId) ? "listed" : "missing",
             members->permissions() ? "given" : "none")
        .toStdString();
  };
  ASSERT_TRUE(waitUntil(moveVerb, 40000)) << cardInputs();
  ASSERT_TRUE(ayse->click(QStringLiteral("user-card-move-to")));
  ASSERT_TRUE(ayse->click(QStringLiteral("move-to-") + stage->id));
  EXPECT_TRUE(tell(QStringLiteral("text Moved to #Stage by"), &line)) << line.toStdString();
  QString mic;
  EXPECT_TRUE(tell(QStringLiteral("in ") + stage->id, &mic));
  EXPECT_EQ(mic, QStringLiteral("muted")) << "a move keeps his own mute";
  EXPECT_TRUE(tell(QStringLiteral("bar-open Stage"))) << "his column bar opens the channel he is in now";
  bothLook(QStringLiteral("13-moved"));

  // She mutes him, then disconnects him, from his card in the other channel.
  auto& presence = ayse->app->registry().ref<sync::VoicePresenceStore>(QStringLiteral("VoicePresenceStore"));
  const auto cardOfBora = [&] {
    for (const sync::VoiceOccupant& occupant : presence.occupantsOf(stage->id)) {
      if (occupant.userId == boraId) {
        model->cards()->open(occupant, stage->id, workspace, QPointF(400, 300));
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(waitUntil(cardOfBora, 10000));
  ASSERT_TRUE(ayse->click(QStringLiteral("user-card-server-mute")));
  EXPECT_TRUE(tell(QStringLiteral("text Muted by a moderator")));
  bothLook(QStringLiteral("14-server-muted"));
  ASSERT_TRUE(waitUntil(cardOfBora, 10000));
  ASSERT_TRUE(ayse->click(QStringLiteral("user-card-voice-disconnect")));
  // A destructive verb may ask first.
  if (QQuickItem* confirm = ayse->await(QStringLiteral("confirm-dialog-confirm"), 3000)) ayse->clickItem(confirm);
  EXPECT_TRUE(tell(QStringLiteral("text Disconnected by"), &line)) << line.toStdString();
  EXPECT_TRUE(tell(QStringLiteral("out")));
  bothLook(QStringLiteral("15-disconnected"));
  peer.write(QStringLiteral("quit"));
}

// Both with their cameras on, Ayşe shares: Bora watches from the announcement and from her seat's
// "Watch". Her sockets are cut and both leave meanwhile: once she is back, both rooms are empty.
TEST_F(VoiceE2eTest, AShareAmongCamerasIsWatchedFromTheCardAndTheSeatAndBothLeaveDuringACut) {
  ASSERT_NO_FATAL_FAILURE(meetInLounge());
  const QString ayseId = met.ayseId;
  const QString boraId = met.boraId;
  ASSERT_TRUE(ayse->click(QStringLiteral("room-camera")));
  ASSERT_TRUE(waitUntil([&] { return ayseVoice().state().camera.on; }, 20000));
  ASSERT_TRUE(tell(QStringLiteral("camera")));
  EXPECT_TRUE(waitUntil([&] { return cameraShown(*ayse, boraId); }, 30000));
  ASSERT_NO_FATAL_FAILURE(shareScreen(false));

  QString line;
  EXPECT_TRUE(tell(QStringLiteral("announced ") + ayseId, &line)) << line.toStdString();
  QString ratio;
  ASSERT_TRUE(tell(QStringLiteral("watch"), &ratio));
  EXPECT_NEAR(ratio.toDouble(), 1.6, 0.02) << ratio.toStdString();
  bothLook(QStringLiteral("16-cameras-stage"));
  EXPECT_TRUE(tell(QStringLiteral("escape grid")));
  ASSERT_TRUE(tell(QStringLiteral("watch-tile ") + ayseId));
  ASSERT_TRUE(tell(QStringLiteral("full-screen")));

  // Camera and share on, her sockets are cut for 10 s: the service drops her (his full screen
  // goes with her tile), she leaves meanwhile, and so does he. The service told her nothing of
  // it; once her socket is back her room is empty all the same, as his is.
  ASSERT_EQ(service.control(QStringLiteral("cut ayse@example.com 10")), QStringLiteral("-"));
  EXPECT_TRUE(tell(QStringLiteral("gone %1 10000").arg(ayseId)));
  ASSERT_TRUE(ayse->click(QStringLiteral("room-leave")));
  ASSERT_TRUE(waitUntil([&] { return ayseVoice().state().status == voice::VoiceChannelStatus::out; }, 20000));
  ASSERT_TRUE(tell(QStringLiteral("leave")));
  auto& socket = ayse->app->registry().ref<network::WsManager>(QStringLiteral("WsManager"));
  ASSERT_TRUE(waitUntil([&] { return socket.state() == network::WsConnectionState::Connected; }, 60000));
  const QString empty = QStringLiteral("Voice channel · encrypted · 0 of 50");
  EXPECT_TRUE(waitUntil([&] { return emptyRoom(*ayse, empty); }, 20000)) << roomLooks(*ayse).toStdString();
  QString looked;
  EXPECT_TRUE(tell(QStringLiteral("roster ") + empty, &looked)) << looked.toStdString();
  bothLook(QStringLiteral("17-both-left"));
  peer.write(QStringLiteral("quit"));
}

// Run by hand, never by CTest: Bora's CPU while he watches Ayşe's share full screen against his
// CPU while it arrives and he is on another page, in pairs taken in turn (RAVOK_BENCH_PAIRS, 3 by
// default; RAVOK_BENCH_SECONDS, 10 by default, per run).
class VoiceShareBenchmark : public VoiceE2eTest {};

TEST_F(VoiceShareBenchmark, FullScreenCpuAgainstReceivingOnAnotherPage) {
  ASSERT_NO_FATAL_FAILURE(meetInLounge());
  ASSERT_NO_FATAL_FAILURE(shareScreen(false));
  // Something on her screen changes all the time, as on a screen that someone works on.
  QTimer repaint;
  QObject::connect(&repaint, &QTimer::timeout, [&] { ayse->app->window()->update(); });
  repaint.start(16);
  const int pairs =
      qEnvironmentVariableIntValue("RAVOK_BENCH_PAIRS") > 0 ? qEnvironmentVariableIntValue("RAVOK_BENCH_PAIRS") : 3;
  const int seconds = qEnvironmentVariableIntValue("RAVOK_BENCH_SECONDS") > 0
                          ? qEnvironmentVariableIntValue("RAVOK_BENCH_SECONDS")
                          : 10;
  const QString window = QString::number(seconds * 1000);
  QList<double> ratios;
  for (int i = 0; i < pairs; ++i) {
    QString away;
    QString full;
    ASSERT_TRUE(tell(QStringLiteral("page chats")));
    QTest::qWait(2000);
    ASSERT_TRUE(tell(QStringLiteral("cpu ") + window, &away, seconds * 1000 + 60000));
    ASSERT_TRUE(tell(QStringLiteral("page servers")));
    ASSERT_TRUE(tell(QStringLiteral("watch-seat ") + met.ayseId));
    ASSERT_TRUE(tell(QStringLiteral("full-screen")));
    QTest::qWait(2000);
    ASSERT_TRUE(tell(QStringLiteral("cpu ") + window, &full, seconds * 1000 + 60000));
    ASSERT_TRUE(tell(QStringLiteral("escape stage")));
    ASSERT_TRUE(tell(QStringLiteral("escape grid")));
    const double ratio = full.toDouble() / std::max(away.toDouble(), 1e-6);
    ratios << ratio;
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    const QString load =
        loadavg.open(QIODevice::ReadOnly) ? QString::fromLatin1(loadavg.readAll()).section(' ', 0, 0) : "?";
    std::printf("pair %d: another page %.3f cores, full screen %.3f cores, ratio %.2f (load %s)\n", i + 1,
                away.toDouble(), full.toDouble(), ratio, qPrintable(load));
    std::fflush(stdout);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("median ratio full screen / another page: %.2f (target at most 1.3)\n", ratios[ratios.size() / 2]);
  peer.write(QStringLiteral("quit"));
}

}  // namespace
}  // namespace ravok::app::voice_e2e
