// Mention tokens in a peer's message text. The whole input is the text (UTF-8). What the reader is
// shown and what the app concludes from the same text agree: the runs keep every character outside
// the tokens in order, the plain text is the runs' labels, a notification says "mentioned" exactly
// when a run shows everyone, the user or one of the user's roles, and the users a text mentions are
// those of its user runs.

#include <QByteArray>
#include <QRegularExpression>
#include <cstdint>

#include "fuzz_support.h"
#include "l10n/app_localizations.h"
#include "shared/mentions/mention_tokens.h"

using namespace ravok;
using namespace ravok::mentions;

namespace {

const MentionIdentity kMe{QStringLiteral("me"), {QStringLiteral("r1")}};

network::Role role(const QString& id, const QString& name) {
  network::Role r;
  r.id = id;
  r.name = name;
  return r;
}

// Everybody known and deleted, so every user token becomes a user run with its id; the own roles
// and one other are known by names no other run shows.
MentionDirectory directory() {
  MentionDirectory d;
  d.names = {{QStringLiteral("me"), QStringLiteral("Me")}};
  d.roles = {role(QStringLiteral("r1"), QStringLiteral("\x01own-role")),
             role(QStringLiteral("r2"), QStringLiteral("\x01other-role"))};
  d.isDeleted = [](const QString&) { return true; };
  return d;
}

void writeSeeds() {
  fuzz::writeSeed("tokens", "hi <@me> and <@&r1> and <@&r2> <@u2> @everyone!");
  fuzz::writeSeed("not-tokens", "<@u 1> <@> <@&> @everyones mail@everyone <<@u>>");
  fuzz::writeSeed("nested", "<@<@me>>");
  fuzz::writeSeed("everyone-inside-a-token", "<@@everyone> <@&@everyone>");
  fuzz::writeSeed("unicode", "\xC3\xA7<@\xF0\x9F\x98\x80>\xE2\x80\x8D@everyone\xCC\x81");
  fuzz::writeDictionary({"<@", "<@&", ">", "@everyone", "me", "r1", " ", "\xE2\x80\x83"});
}

void testOne(fuzz::Input& in) {
  static const l10n::AppLocalizations texts = l10n::AppLocalizations::lookup(QStringLiteral("en"));
  static const MentionDirectory known = directory();
  const QString text = QString::fromUtf8(in.rest());
  const QList<MentionRun> runs = mentionRuns(texts, text, known);

  QString plain;
  QString outside;  // the text with the tokens taken out, from the runs
  bool showsMe = false;
  QSet<QString> users;
  for (const MentionRun& run : runs) {
    plain += run.text;
    FUZZ_CHECK(!run.text.isEmpty(), "an empty run");
    switch (run.kind) {
      case MentionRunKind::text:
        outside += run.text;
        break;
      case MentionRunKind::everyone:
        showsMe = true;
        break;
      case MentionRunKind::role:
        showsMe |= run.text == QStringLiteral("@\x01own-role");
        break;
      case MentionRunKind::user:
        FUZZ_CHECK(run.userId.has_value(), "a user run without its user");
        users.insert(*run.userId);
        showsMe |= run.userId == kMe.userId;
        break;
      case MentionRunKind::unknown:
        break;
    }
  }
  fuzz::reached(runs.size() > 1 ? "tokens" : "plain");
  FUZZ_CHECK(plain == mentionPlainText(texts, text, known));
  // The runs take out whole tokens only: what stays outside them is the text less its tokens.
  QString less = text;
  less.remove(QRegularExpression(mentionTokenRe().pattern() + QStringLiteral("|@everyone(?![A-Za-z0-9_])")));
  FUZZ_CHECK(outside == less, "the runs lose or add text");
  FUZZ_CHECK(tokensMentionMe(text, kMe) == showsMe, "mentioned unlike what the reader is shown: " + text);
  FUZZ_CHECK(mentionTokenUserIds(text) == users, "mentioned users unlike the runs: " + text);
}

void setUp() {}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
