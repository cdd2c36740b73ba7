// Nothing typed is lost: a seeded random run of typing, sends, refusals, acceptances, hand-backs
// and leaving and reopening the thread; at the end every typed word is in the field, the draft
// slot or an accepted send, exactly once.
#include <gtest/gtest.h>
#include <QRegularExpression>
#include <random>

#include "composer_fakes.h"
#include "shared/composer/composer_session.h"

namespace ravok::composer {
namespace {

using test::FakeChat;
using test::FakeOutbox;

QStringList wordsOf(const QString& text) {
  static const QRegularExpression separators(QStringLiteral("\\s+"));
  return text.split(separators, Qt::SkipEmptyParts);
}

struct Interleaving {
  explicit Interleaving(unsigned seed) : random(seed) {}

  void reopen() {
    session = std::make_unique<ComposerSession>(chat, &drafts, nullptr, "c1", ComposerSessionOptions{outbox, false});
  }
  int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); }

  void step() {
    switch (pick(10)) {
      case 0:
      case 1:
      case 2: {  // type a word at the start or the end (with an existing pick shifted along)
        const QString word = QStringLiteral("w%1").arg(++typed);
        const QString text = session->controller()->text();
        const QString next = pick(2) ? text + QLatin1Char(' ') + word : word + QLatin1Char(' ') + text;
        session->controller()->edit(next, static_cast<int>(next.size()), static_cast<int>(next.size()));
        session->typed();
        break;
      }
      case 3:
      case 4:
        session->send();
        break;
      case 5:
      case 6:  // the thread answers one open request
        if (!chat.requests.isEmpty()) {
          Request request = chat.requests.takeAt(pick(static_cast<int>(chat.requests.size())));
          const bool accepted = pick(2);
          if (accepted) accepted_.append(request.text);
          request.done->complete(accepted);
        }
        break;
      case 7:  // the outbox withdraws an accepted send
        if (!accepted_.isEmpty() && !session->disposed()) {
          const QString text = accepted_.takeAt(pick(static_cast<int>(accepted_.size())));
          outbox->returns.publish(ReturnedSend{"c1", text, std::nullopt, SendHoldReason::rateLimited});
        }
        break;
      case 8:  // the thread is left, with requests still open, and opened again
        session.reset();
        if (pick(2)) reopen();
        if (!session) reopen();
        break;
      case 9:
        outbox->setCount(pick(4) == 0 ? 500 : 0);
        break;
    }
  }

  using Request = test::Request;
  std::mt19937 random;
  storage::DraftStore drafts;
  std::shared_ptr<FakeOutbox> outbox = std::make_shared<FakeOutbox>();
  FakeChat chat;
  std::unique_ptr<ComposerSession> session;
  QStringList accepted_;
  int typed = 0;
};

TEST(ComposerNothingLostTest, ThousandSeededInterleavings) {
  for (unsigned seed = 1; seed <= 1000; ++seed) {
    Interleaving run(seed);
    run.reopen();
    for (int i = 0; i < 40; ++i) run.step();
    // Every open request is answered at last, either way.
    while (!run.chat.requests.isEmpty()) {
      test::Request request = run.chat.requests.takeFirst();
      const bool accepted = run.pick(2);
      if (accepted) run.accepted_.append(request.text);
      request.done->complete(accepted);
    }

    QStringList found = wordsOf(run.session->controller()->text());
    const std::optional<storage::Draft> stored = run.drafts.open("c1").draft();
    // The field and the slot hold one draft: count it once.
    if (stored) {
      EXPECT_EQ(stored->text, run.session->controller()->text()) << "seed " << seed;
    }
    for (const QString& text : run.accepted_) found += wordsOf(text);
    found.sort();
    QStringList expected;
    for (int n = 1; n <= run.typed; ++n) expected.append(QStringLiteral("w%1").arg(n));
    expected.sort();
    ASSERT_EQ(found, expected) << "seed " << seed;
  }
}

}  // namespace
}  // namespace ravok::composer
