// Forwarding: the six legs, the one shared download, the dialog rule, the outcome lines, the
// rules of stored messages and the channels offered, over fakes of the pipeline and downloaders.

#include <gtest/gtest.h>

#include <QMap>

#include "core/base/completer.h"
#include "features/chat/forwarding.h"
#include "support/task_helpers.h"

namespace ravok::chats {
namespace {

using ravok::test::await;
using ravok::test::waitUntil;

// Stands in for the send pipeline. The legs spell out their name and arguments as one string and
// hand it to answer(), so a test can compare which legs ran, and in which order, with one list.
class FakeForwardSends final : public ForwardSends {
 public:
  QStringList calls;
  QSet<QString> refuse;  // target ids answered with a refusal
  QSet<QString> blowUp;  // target ids whose leg throws

  // Logs the call before deciding its fate, so refused and throwing legs appear in `calls` too. A
  // target in both sets throws, because blowUp is looked at first. As this is a coroutine, the
  // exception is kept in the task and comes out when the caller awaits it, not at the call.
  QCoro::Task<sync::MessageSendResult> answer(QString call, QString target) {
    calls << call;
    if (blowUp.contains(target)) throw std::runtime_error("broken");
    if (refuse.contains(target)) co_return sync::MessageSendFailure::of(sync::MessageSendFailureReason::unknown);
    co_return sync::MessageSendSuccess{};
  }
  QCoro::Task<sync::MessageSendResult> sendForwardedText(QString id, QString text) override {
    return answer("text:" + id + ":" + text, id);
  }
  QCoro::Task<sync::MessageSendResult> forwardTextIntoChannel(QString id, QString text) override {
    return answer("channelText:" + id + ":" + text, id);
  }
  QCoro::Task<sync::MessageSendResult> forwardChannelAttachment(QString caption, QString dest, QString sourceChannel,
                                                                QString key) override {
    return answer("channelCopy:" + dest + ":" + caption + ":" + sourceChannel + ":" + key, dest);
  }
  // The bytes go into the log as text, so an entry ending in `photo` or `chan` shows which
  // download fed the leg. The attachment itself is left out of the log.
  QCoro::Task<sync::MessageSendResult> forwardAttachmentIntoChannel(QString caption, QString channel, QByteArray bytes,
                                                                    QString server, chat::v1::Attachment) override {
    return answer("intoChannel:" + channel + ":" + caption + ":" + server + ":" + QString::fromUtf8(bytes), channel);
  }
  QCoro::Task<sync::MessageSendResult> forwardAttachmentAcrossSurface(QString id, chat::v1::Attachment source,
                                                                      QString caption, QByteArray bytes) override {
    return answer("across:" + id + ":" + caption + ":" + QString::fromStdString(source.filename()) + ":" +
                      QString::fromUtf8(bytes),
                  id);
  }
  QCoro::Task<sync::MessageSendResult> forwardAttachment(QString id, chat::v1::Attachment source,
                                                         QString caption) override {
    return answer("copy:" + id + ":" + caption + ":" + QString::fromStdString(source.storagekey()), id);
  }
};

// Both counters go up before the failure check, so they count attempts, failed ones included. The
// two sources return different bytes, which lets the send log tell them apart.
class FakeDownloads final : public ForwardDownloads {
 public:
  int stored = 0;
  int channel = 0;
  bool fail = false;
  QCoro::Task<QByteArray> storedAttachment(chat::v1::Attachment, sync::MediaOwner) override {
    ++stored;
    if (fail) throw std::runtime_error("gone");
    co_return QByteArray("photo");
  }
  QCoro::Task<QByteArray> channelAttachment(QString, QString, QString, qint64, QString) override {
    ++channel;
    if (fail) throw std::runtime_error("gone");
    co_return QByteArray("chan");
  }
};

ForwardTarget conversation(const QString& id) { return ForwardTarget{id, "@" + id, false, std::nullopt}; }
ForwardTarget channel(const QString& id, const QString& server, bool cross = false) {
  return ForwardTarget{id, "#" + id, cross, server};
}

chat::v1::Attachment committed(const char* key = "dm/k1") {
  chat::v1::Attachment a;
  a.set_filename("p.jpg");
  a.set_storagekey(key);
  return a;
}

ForwardSource storedPhoto() {
  ForwardSource s;
  s.text = s.channelText = "look";
  s.attachment = committed();
  s.owner = sync::MediaOwner{"c0", "m0"};
  return s;
}

ForwardSource channelFile() {
  ForwardSource s;
  s.channelText = "hi <@u1>";
  s.text = "hi Ada";
  s.homeServerId = "s1";
  network::ChannelAttachmentDescriptor d;
  d.storageKey = "com/k2";
  d.filename = "doc.pdf";
  d.size = 4;
  s.channelAttachment = ChannelAttachmentSource{d, "ch0", "cm0"};
  return s;
}

// Three sources run one after another against the same send log, so the expected list covers all
// of them in order. It has seven entries for six legs because channelText appears twice, once per
// wording.
TEST(Forwarder, EachOfTheSixLegs) {
  FakeForwardSends sends;
  FakeDownloads downloads;
  ForwardSource text;
  text.channelText = "hi <@u1>";
  text.text = "hi Ada";
  text.homeServerId = "s1";
  {
    Forwarder f(sends, downloads);
    // Home is s1. k1 lies on s1 and gets `hi <@u1>` with its token; k2 lies on s2 and gets `hi
    // Ada`, as does the conversation c1.
    await(f.forward(text, {conversation("c1"), channel("k1", "s1"), channel("k2", "s2")}));
  }
  {
    Forwarder f(sends, downloads);
    await(f.forward(channelFile(), {channel("k3", "s2"), conversation("c2")}));
  }
  {
    Forwarder f(sends, downloads);
    // A stored photo works the other way round from the channel file above: the conversation is
    // copied by key and the channel gets the downloaded bytes.
    await(f.forward(storedPhoto(), {conversation("c3"), channel("k4", "s3", true)}));
  }
  EXPECT_EQ(sends.calls, (QStringList{
                             "text:c1:hi Ada",
                             "channelText:k1:hi <@u1>",  // same server: the mention tokens stay
                             "channelText:k2:hi Ada",
                             "channelCopy:k3:hi Ada:ch0:com/k2",
                             "across:c2:hi Ada:doc.pdf:chan",
                             "copy:c3:look:dm/k1",
                             "intoChannel:k4:look:s3:photo",
                         }));
}

// The bytes are fetched at most once in a run and then shared: two channels need them, yet the
// count stays at one. If the fetch fails, the failure is shared as well, so the second channel
// makes no new try.
TEST(Forwarder, OneDownloadServesEveryCrossSurfaceTargetAndAFailedOneFailsOnlyThose) {
  FakeForwardSends sends;
  FakeDownloads downloads;
  // The conversation sits between the two channels, so the failure at k1 has to be survived to
  // reach g1, and k2 has to meet the earlier failure again rather than a new download.
  const std::vector<ForwardTarget> targets{channel("k1", "s1", true), conversation("g1"), channel("k2", "s2", true)};
  {
    Forwarder f(sends, downloads);
    const auto outcomes = await(f.forward(storedPhoto(), targets));
    EXPECT_EQ(downloads.stored, 1);
    for (const ForwardOutcome& o : outcomes) EXPECT_TRUE(o.ok) << o.target.id.toStdString();
  }
  downloads.fail = true;
  sends.calls.clear();
  Forwarder f(sends, downloads);
  QList<int> progress;
  // Progress counts targets from 1 and includes those that fail, so three targets give 1, 2, 3
  // even when only one gets through.
  const auto outcomes = await(f.forward(storedPhoto(), targets, [&](int n) { progress << n; }));
  EXPECT_EQ(downloads.stored, 2);  // one more for the second run, tried once for both channels
  EXPECT_EQ(progress, (QList<int>{1, 2, 3}));
  EXPECT_EQ(outcomes, (std::vector<ForwardOutcome>{{targets[0], false}, {targets[1], true}, {targets[2], false}}));
  EXPECT_EQ(sends.calls, QStringList{"copy:g1:look:dm/k1"});  // nothing was sent to the channels
}

// Two kinds of failure are covered: c1 gets an ordinary failure result, c2 an exception. Both must
// end as ok = false, and c3 after them must still be sent to.
TEST(Forwarder, AFailingOrThrowingTargetDoesNotStopTheRun) {
  FakeForwardSends sends;
  FakeDownloads downloads;
  sends.refuse = {"c1"};
  sends.blowUp = {"c2"};
  ForwardSource text;
  text.text = text.channelText = "x";
  Forwarder f(sends, downloads);
  const auto outcomes = await(f.forward(text, {conversation("c1"), conversation("c2"), conversation("c3")}));
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_FALSE(outcomes[0].ok);
  EXPECT_FALSE(outcomes[1].ok);
  EXPECT_TRUE(outcomes[2].ok);
}

// The wording depends on how many got through: one of one names no number, three of three gives
// the count, one of three gives both numbers and the labels that failed, and none of two drops the
// count and lists the labels only.
TEST(ForwardOutcomeLine, BothLanguages) {
  const auto en = l10n::AppLocalizations::lookup("en");
  const auto tr = l10n::AppLocalizations::lookup("tr");
  const auto a = conversation("a"), b = conversation("b"), c = conversation("c");
  struct Case {
    std::vector<ForwardOutcome> outcomes;
    bool failure;
    QString en, tr;
  };
  const Case cases[] = {
      {{{a, true}}, false, "Forwarded", "İletildi"},
      {{{a, true}, {b, true}, {c, true}}, false, "Forwarded to 3", "3 yere iletildi"},
      {{{a, false}, {b, true}, {c, false}},
       true,
       "Forwarded to 1 of 3. Couldn't forward to @a, @c",
       "3 yerden 1 tanesine iletildi. İletilemedi: @a, @c"},
      {{{a, false}, {b, false}}, true, "Couldn't forward to @a, @b", "İletilemedi: @a, @b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(forwardOutcomeLine(en, c.outcomes).line, c.en);
    EXPECT_EQ(forwardOutcomeLine(tr, c.outcomes).line, c.tr);
    EXPECT_EQ(forwardOutcomeLine(en, c.outcomes).failure, c.failure);
  }
  EXPECT_EQ(forwardProgressLine(en, 1, 1), "Forwarding…");
  EXPECT_EQ(forwardProgressLine(en, 2, 3), "Forwarding 2 of 3…");
  EXPECT_EQ(forwardProgressLine(tr, 2, 3), "İletiliyor: 2/3…");
}

class FakeRunSurface final : public ForwardRunSurface {
 public:
  std::optional<std::vector<ForwardTarget>> answer;
  bool isMounted = true;
  QStringList events;
  // Runs inside each updateProgress, after the event is logged, which lets a test change the
  // surface while targets are still being sent to.
  std::function<void()> duringRun;
  QCoro::Task<std::optional<std::vector<ForwardTarget>>> pickTargets(bool fromChannel, bool hasAttachment,
                                                                     QString preview) override {
    events << QStringLiteral("pick:%1:%2:%3").arg(fromChannel).arg(hasAttachment).arg(preview);
    co_return std::optional<std::vector<ForwardTarget>>(answer);
  }
  bool mounted() const override { return isMounted; }
  void showProgress(const QString& line) override { events << "show:" + line; }
  void updateProgress(const QString& line) override {
    events << "update:" + line;
    if (duringRun) duringRun();
  }
  void closeProgress() override { events << "close"; }
  void toast(const QString& line, bool failure) override {
    events << QStringLiteral("toast:%1:%2").arg(line).arg(failure);
  }
};

// Plain text to conversations runs without the progress dialog; a channel target or an attachment
// brings it up. The send and download fakes are shared by all the blocks, so `sends.calls` grows
// from one to the next.
TEST(ForwardWithPicker, TheDialogRuleTheProgressAndTheToast) {
  const auto en = l10n::AppLocalizations::lookup("en");
  FakeForwardSends sends;
  FakeDownloads downloads;
  ForwardSource text;
  text.text = text.channelText = "hi";
  {  // text to two conversations: no dialog
    FakeRunSurface surface;
    surface.answer = std::vector<ForwardTarget>{conversation("a"), conversation("b")};
    Forwarder f(sends, downloads);
    await(forwardWithPicker(surface, f, en, text, "hi"));
    EXPECT_EQ(surface.events, (QStringList{"pick:0:0:hi", "toast:Forwarded to 2:0"}));
  }
  {  // text to one channel: the plain line
    FakeRunSurface surface;
    surface.answer = std::vector<ForwardTarget>{channel("k", "s")};
    Forwarder f(sends, downloads);
    await(forwardWithPicker(surface, f, en, text, "hi"));
    // `show` already carries the line of the first target, and the update for that target follows
    // with the same text, so the line appears twice. The dialog closes before the toast.
    EXPECT_EQ(surface.events,
              (QStringList{"pick:0:0:hi", "show:Forwarding…", "update:Forwarding…", "close", "toast:Forwarded:0"}));
  }
  {  // a photo to three: counted, and a view gone during the run shows no toast
    FakeRunSurface surface;
    surface.answer = std::vector<ForwardTarget>{conversation("a"), conversation("b"), conversation("c")};
    // The first update turns `mounted()` false. The later updates and the close still arrive, as
    // the dialog has to be taken down, but the toast is skipped.
    surface.duringRun = [&] { surface.isMounted = false; };
    Forwarder f(sends, downloads);
    await(forwardWithPicker(surface, f, en, storedPhoto(), "📷 look"));
    EXPECT_EQ(surface.events, (QStringList{"pick:0:1:📷 look", "show:Forwarding 1 of 3…", "update:Forwarding 1 of 3…",
                                           "update:Forwarding 2 of 3…", "update:Forwarding 3 of 3…", "close"}));
    EXPECT_EQ(sends.calls.size(), 6);  // 2 + 1 before, and every target although the view went
  }
  for (const auto& answer :
       {std::optional<std::vector<ForwardTarget>>(), std::optional(std::vector<ForwardTarget>{})}) {
    FakeRunSurface surface;  // dismissed, or nothing chosen: nothing happens
    surface.answer = answer;
    Forwarder f(sends, downloads);
    await(forwardWithPicker(surface, f, en, text, "hi"));
    EXPECT_EQ(surface.events.size(), 1);
  }
}

storage::Message stored(qint64 type, std::optional<QByteArray> attachment = std::nullopt) {
  storage::Message m;
  m.id = "m1";
  m.conversationId = "c1";
  m.content = "words";
  m.msgType = type;
  m.attachment = std::move(attachment);
  return m;
}

// A stored message holds its attachment as serialized protobuf bytes, so the tests must encode one
// the same way before offersForward can read it.
QByteArray bytesOf(const chat::v1::Attachment& a) { return QByteArray::fromStdString(a.SerializeAsString()); }

TEST(StoredMessages, WhatMayBeForwarded) {
  storage::Message deleted = stored(1);
  deleted.deletedBy = storage::MessageDeletedBy::author;
  storage::Message unreadable = stored(1, bytesOf(committed()));
  unreadable.unreadable = true;
  struct Case {
    const char* name;
    storage::Message message;
    bool offered;
  };
  // Types 100 and 101 are refused although they carry the same content as type 1, so the type is
  // checked and not just the text.
  const Case cases[] = {
      {"text", stored(1), true},
      {"committed photo", stored(1, bytesOf(committed())), true},
      {"still uploading", stored(1, bytesOf(committed(""))), false},
      {"garbage attachment", stored(1, QByteArray("\xff\xff\xff", 3)), false},
      {"deleted", deleted, false},
      {"unreadable", unreadable, false},
      {"device notice", stored(100), false},
      {"secret notice", stored(101), false},
  };
  for (const Case& c : cases) EXPECT_EQ(offersForward(c.message), c.offered) << c.name;
  const ForwardSource source = forwardSourceOf(stored(1, bytesOf(committed())));
  EXPECT_EQ(source.owner, (sync::MediaOwner{"c1", "m1"}));
  EXPECT_EQ(source.text, source.channelText);
  EXPECT_FALSE(source.fromChannel());
}

storage::ForwardChannelDest dest(const QString& id, const QString& server, std::optional<QString> permissions,
                                 bool secret = false) {
  return storage::ForwardChannelDest{id, server, id, server, std::move(permissions), secret};
}

// Permissions are a comma-separated list. Sending text needs send_messages; with the second
// argument true, for an attachment, attach_files is needed as well. Unknown permissions (nullopt)
// mean the channel is not offered.
TEST(ForwardChannels, OffersByPermission) {
  EXPECT_TRUE(channelOffered(dest("a", "s", "send_messages"), false));
  EXPECT_FALSE(channelOffered(dest("a", "s", "send_messages"), true));
  EXPECT_TRUE(channelOffered(dest("a", "s", "view_channel,send_messages,attach_files"), true));
  EXPECT_FALSE(channelOffered(dest("a", "s", std::nullopt), false));
  EXPECT_FALSE(channelOffered(dest("a", "s", ""), false));
  // A secret channel is offered even with no permissions held, attachment included.
  EXPECT_TRUE(channelOffered(dest("a", "s", std::nullopt, true), true));
}

class FakeChannelReads final : public ForwardChannelReads {
 public:
  std::vector<storage::ForwardChannelDest> cached;
  std::vector<storage::CachedServer> servers;
  QSet<QString> withChannels;
  QMap<QString, std::optional<Completer<QList<network::ChannelSummary>>>> answers;  // none: fails
  QStringList asked;
  QCoro::Task<std::vector<storage::ForwardChannelDest>> held() override {
    co_return std::vector<storage::ForwardChannelDest>(cached);
  }
  QCoro::Task<std::vector<storage::CachedServer>> cachedServers() override {
    co_return std::vector<storage::CachedServer>(servers);
  }
  QCoro::Task<QSet<QString>> serversWithCachedChannels() override { co_return QSet<QString>(withChannels); }
  QCoro::Task<QList<network::ChannelSummary>> listChannels(QString serverId) override {
    asked << serverId;
    // A server missing from the map yields an empty optional and so the throw. The completer is
    // copied out of the map, and completing the test's own copy wakes this one, so copies share
    // their state.
    std::optional<Completer<QList<network::ChannelSummary>>> answer = answers.value(serverId);
    if (!answer) throw std::runtime_error("refused");
    co_return co_await answer->wait();
  }
};

network::ChannelSummary summary(const QString& id, qint64 position, ChannelKind kind = ChannelKind::text) {
  network::ChannelSummary s;
  s.id = id;
  s.position = position;
  s.name = id;
  s.kind = kind;
  s.permissions = network::Permissions{network::Permission::sendMessages};
  return s;
}

// s2 has cached channels and is not asked; the other three are. With s4 failing, the merged list
// holds s1, s2 and s3 in the order of `servers`, and inside a fetched server the channels go by
// position.
TEST(ForwardChannelSource, FetchesUncachedServersTogetherAndMergesInServerOrder) {
  FakeChannelReads reads;
  reads.servers = {{"s1", "member", {}, "One", {}},
                   {"s2", "member", {}, "Two", {}},
                   {"s3", "member", {}, "Three", {}},
                   {"s4", "member", {}, "Four", {}}};
  reads.withChannels = {"s2"};
  reads.cached = {dest("held", "s2", "send_messages")};
  Completer<QList<network::ChannelSummary>> first, third;
  reads.answers["s1"] = first;
  reads.answers["s3"] = third;  // s4 fails: its channels are simply missing
  ForwardChannelSource source(reads);
  auto all = source.all();
  // Three requests with no answer given yet prove they run side by side; one after another, the
  // source would be stuck at s1 and the wait would not see three.
  EXPECT_TRUE(waitUntil([&] { return reads.asked.size() == 3; }));  // asked at once, before any answer
  // s3 answers before s1, and with t2 ahead of t1, so a result in order of arrival would fail the
  // check below.
  third.complete({summary("t2", 2), summary("t1", 1)});
  first.complete({summary("o1", 0), summary("voice", 1, ChannelKind::voice)});
  const auto result = await(std::move(all));
  QStringList ids;
  for (const auto& d : result) ids << d.channelId;
  EXPECT_EQ(ids, (QStringList{"o1", "held", "t1", "t2"}));
  EXPECT_EQ(result[0].permissions, "send_messages");
  EXPECT_EQ(result[0].serverName, "One");
}

}  // namespace
}  // namespace ravok::chats
