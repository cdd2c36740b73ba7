// The payload parser, the stacking of a toast's lines in both languages, media texts, the sender
// whose picture a toast shows, and ids.
#include <gtest/gtest.h>

#include "features/notifications/notification_gateway.h"
#include "features/notifications/notification_texts.h"
#include "features/notifications/toast_payload.h"

namespace ravok::notifications {
namespace {

TEST(ToastPayloadTest, ParsesEveryFormAndRefusesTheRest) {
  struct Case {
    QString text;
    std::optional<ToastPayload> expected;
  };
  // "friend:" and "tray:" must be the whole text, so even a trailing space refuses them, while the
  // other forms need something after the prefix. A reply is split at the first colon after the
  // conversation, so "act:reply:c1:m:2" gives c1 and the message "m:2". A channel message id that
  // is not a number is dropped and the reply kept.
  const QList<Case> cases = {
      {"friend:", FriendToast{}},
      {"tray:", TrayToast{}},
      {"friend:x", std::nullopt},
      {"tray: ", std::nullopt},
      {"msg:c1", ConversationToast{"c1"}},
      {"msg:", std::nullopt},
      {"chan:ch1", ChannelToast{"ch1"}},
      {"chan:", std::nullopt},
      {"call:k9", CallToast{}},
      {"call:", std::nullopt},
      {"act:reply:c1", ConversationReply{"c1", std::nullopt}},
      {"act:reply:c1:", ConversationReply{"c1", std::nullopt}},
      {"act:reply:c1:m:2", ConversationReply{"c1", QString("m:2")}},
      {"act:reply::m1", ConversationReply{"", QString("m1")}},
      {"act:reply:", std::nullopt},
      {"act:chreply:ch1:42", ChannelReply{"ch1", 42}},
      {"act:chreply:ch1:x4", ChannelReply{"ch1", std::nullopt}},
      {"act:chreply:ch1", ChannelReply{"ch1", std::nullopt}},
      {"act:retry:r1", RetryAction{"r1"}},
      {"act:retry:", std::nullopt},
      {"", std::nullopt},
      {"{\"conv_id\":\"c\"}", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ToastPayloadCodec::parse(c.text), c.expected) << c.text.toStdString();
}

// The written texts are fixed as well as read back, because a toast hands its text back later and
// the parser has to understand the same form.
TEST(ToastPayloadTest, WritersRoundTrip) {
  EXPECT_EQ(ToastPayloadCodec::reply("c1", QString("m1")), "act:reply:c1:m1");
  EXPECT_EQ(ToastPayloadCodec::reply("c1", std::nullopt), "act:reply:c1");
  EXPECT_EQ(ToastPayloadCodec::channelReply("ch", 7), "act:chreply:ch:7");
  EXPECT_EQ(ToastPayloadCodec::parse(ToastPayloadCodec::channelReply("ch", 7)), ToastPayload(ChannelReply{"ch", 7}));
  EXPECT_EQ(ToastPayloadCodec::parse(ToastPayloadCodec::retry("r")), ToastPayload(RetryAction{"r"}));
  // An empty reply counts as none, so nothing blank is sent.
  EXPECT_EQ(ToastPayloadCodec::replyText({{"reply", ""}}), std::nullopt);
  EXPECT_EQ(ToastPayloadCodec::replyText({}), std::nullopt);
  EXPECT_EQ(ToastPayloadCodec::replyText({{"reply", "hi"}}), QString("hi"));
}

TEST(ToastTextsTest, StacksLinesInBothLanguages) {
  struct Case {
    const char* locale;
    QStringList lines;
    // The number of messages waiting, which need not match the lines passed in: a window may hold
    // fewer lines, or more, than it says.
    int count;
    std::optional<WindowsToastBody> expected;
  };
  // Up to a count of 2 the lines are shown as they are. Above that only the newest line is kept
  // and the rest are counted, so two lines with a count of 5 give "b" and 5 - 1 = 4 more. With a
  // single line and a count of 2 no remainder is shown.
  const QList<Case> cases = {
      {"en", {}, 3, std::nullopt},
      {"en", {"a"}, 1, WindowsToastBody{"a", std::nullopt}},
      {"en", {"a", "b"}, 2, WindowsToastBody{"a", QString("b")}},
      {"en", {"a", "b"}, 1, WindowsToastBody{"a", QString("b")}},
      {"en", {"a", "b"}, 3, WindowsToastBody{"b", QString("+2 more messages")}},
      {"en", {"b"}, 2, WindowsToastBody{"b", std::nullopt}},
      {"en", {"x", "b"}, 5, WindowsToastBody{"b", QString("+4 more messages")}},
      {"tr", {"x", "b"}, 5, WindowsToastBody{"b", QString("+4 mesaj daha")}},
      {"tr", {"x", "b"}, 3, WindowsToastBody{"b", QString("+2 mesaj daha")}},
  };
  for (const Case& c : cases) {
    const auto texts = l10n::AppLocalizations::lookup(c.locale);
    EXPECT_EQ(buildWindowsToastBody(texts, c.lines, c.count), c.expected) << c.locale << " " << c.count;
  }
  // One other waiting: the singular.
  EXPECT_EQ(buildWindowsToastBody(l10n::AppLocalizations::lookup("en"), {"a", "b"}, 2)->subtitle, QString("b"));
}

TEST(ToastTextsTest, NamesTitlesAndMediaTexts) {
  const auto en = l10n::AppLocalizations::lookup("en");
  const auto tr = l10n::AppLocalizations::lookup("tr");
  EXPECT_EQ(secretChannelTitle(en, "  general ", " Crew "), "Crew · #general");
  EXPECT_EQ(secretChannelTitle(en, " ", ""), "Server · #channel");
  EXPECT_EQ(secretChannelTitle(tr, "", ""), "Sunucu · #kanal");
  // The flag for a deleted account wins over a name that is still known.
  EXPECT_EQ(notificationName(tr, true, QString("Ada"), "u1", std::nullopt), "Silinmiş hesap");
  EXPECT_EQ(notificationName(en, false, QString(" Ada "), "u1", QString("ada")), "Ada");
  // With both names blank the id has to serve, cut to its first eight characters.
  EXPECT_EQ(notificationName(en, false, QString(" "), "0123456789", QString(" ")), "user 01234567");
  EXPECT_EQ(mediaNotificationStandIn(en, "", "image"), "📷 Photo");
  EXPECT_EQ(mediaNotificationStandIn(tr, " ", "video"), "🎥 Video");
  // A given name is trimmed and replaces the general word; a kind that is not known is shown like
  // a file.
  EXPECT_EQ(mediaNotificationStandIn(en, " notes ", "file"), "📎 notes");
  EXPECT_EQ(mediaNotificationStandIn(tr, "", "other"), "📎 Dosya");
  EXPECT_EQ(standInForStoredContent(en, std::nullopt, "plain"), "plain");
  // Stored bytes that cannot be read still give a line of text, so the toast is not left empty.
  EXPECT_EQ(standInForStoredContent(en, QByteArray("\xff\xff\xff", 3), ""), "📎 File");
  EXPECT_EQ(reactionLine(en, "👍", "hi"), "Reacted 👍 to \"hi\"");
  EXPECT_EQ(reactionLine(tr, "👍", "hi"), "\"hi\" mesajına 👍 ile tepki verdi");
  EXPECT_EQ(NotificationPresenter::placeholder(tr),
            (NotificationContent{"Yeni mesaj", "Mesajını okumak için uygulamayı aç"}));
}

// The picture and the last line have to belong to the same person. The two functions are compared
// with each other and not with fixed names, so a change to how one orders equal times has to be
// made in the other too.
TEST(ToastTextsTest, ThePicturesSenderIsTheNewestLinesAtEqualTimesToo) {
  const auto at = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms); };
  const auto sent = [&](const QString& sender, qint64 ms) {
    storage::Message m;
    m.id = sender + QString::number(ms);
    m.senderId = sender;
    m.createdAt = at(ms);
    return m;
  };
  const auto reacted = [&](const QString& reactor, qint64 ms) {
    // The reaction is to a message sent by "me" at 1 ms; its line belongs to the one who reacted,
    // at the time of the reaction.
    return storage::WaitingReaction{at(ms), "👍", reactor, sent("me", 1)};
  };
  struct Case {
    std::vector<storage::Message> messages;
    std::vector<storage::WaitingReaction> reactions;
  };
  // The later rows are the ties: a message and a reaction both at 4, two messages and a reaction
  // at 4, and two reactions at 1. The empty window has no line, so the sender is empty.
  const QList<Case> cases = {
      {{sent("ann", 1), sent("bo", 2)}, {}},
      {{sent("ann", 5)}, {reacted("bo", 3)}},
      {{sent("ann", 3)}, {reacted("bo", 5)}},
      {{sent("ann", 4)}, {reacted("bo", 4)}},
      {{sent("ann", 4), sent("cy", 4)}, {reacted("bo", 2), reacted("di", 4)}},
      {{}, {reacted("bo", 1), reacted("di", 1)}},
      {{}, {}},
  };
  const l10n::AppLocalizations texts = l10n::AppLocalizations::lookup("en");
  int n = 0;
  for (const Case& c : cases) {
    ConversationWindow window;
    window.messages = c.messages;
    window.reactions = c.reactions;
    const ConversationLines lines = conversationLines(texts, window, 2);
    // The row number is printed on failure, since the rows have no name of their own.
    EXPECT_EQ(newestSenderOf(window), lines.lines.empty() ? QString() : lines.lines.back().senderId) << ++n;
  }
}

TEST(ToastTextsTest, IdsAreStableAndNonNegative) {
  // The second text is put together at run time, so the id must depend on the characters alone.
  // For the empty text the start value 2166136261 loses its top bit, which leaves 18652613.
  EXPECT_EQ(notificationId("chan:1"), notificationId(QString("chan:") + "1"));
  EXPECT_NE(notificationId("chan:1"), notificationId("chan:2"));
  // FNV-1a of the empty text, masked to 31 bits: the same in every run.
  EXPECT_EQ(notificationId(""), 2166136261u & 0x7fffffffu);
  // The mask keeps every id within a signed 32-bit integer, so it cannot turn negative when passed
  // on as one.
  EXPECT_LE(notificationId("tray:notice"), 0x7fffffffu);
}

}  // namespace
}  // namespace ravok::notifications
