/*
 * Checks which parts of a text are found as links and which address each one opens. A helper turns
 * the offsets from `findLinks` back into the written text, so the table can compare it beside the
 * resulting address.
 */
#include <gtest/gtest.h>

#include "shared/text/links.h"

using ravok::text::findLinks;

namespace {

struct Found {
  QString written;
  QString uri;
  bool operator==(const Found&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints readable pairs when a comparison
// fails.
void PrintTo(const Found& f, std::ostream* os) { *os << f.written.toStdString() << " -> " << f.uri.toStdString(); }

QList<Found> found(const QString& text) {
  QList<Found> out;
  // The end offset is exclusive, so end minus start is the length.
  for (const auto& link : findLinks(text)) {
    out.append({text.mid(link.start, link.end - link.start), link.uri.toString()});
  }
  return out;
}

TEST(FindLinks, Cases) {
  const QString invite = QStringLiteral("ravok://invite/0f8fad5b-d9cb-469f-a165-70867728950e");
  struct Case {
    QString text;
    QList<Found> links;
  };
  const Case cases[] = {
      {"see (https://example.com/a).", {{"https://example.com/a", "https://example.com/a"}}},
      {"https://en.wikipedia.org/wiki/Ada_(language) ok",
       {{"https://en.wikipedia.org/wiki/Ada_(language)", "https://en.wikipedia.org/wiki/Ada_(language)"}}},
      {"go to www.example.com, then", {{"www.example.com", "https://www.example.com"}}},
      {"mail me at ada@www.example.com", {}},
      {"HTTPS://EXAMPLE.COM/Path!?", {{"HTTPS://EXAMPLE.COM/Path", "https://example.com/Path"}}},
      {"nowww.example.com and a.www.example.com", {}},
      {"'https://a.example/x?q=1#f'", {{"https://a.example/x?q=1#f", "https://a.example/x?q=1#f"}}},
      {"<https://a.example>", {{"https://a.example", "https://a.example"}}},
      {"join " + invite + " now", {{invite, invite}}},
      {"ravok://invite/not-a-token", {}},
      {"add ravok://bot/@helper", {{"ravok://bot/@helper", "ravok://bot/@helper"}}},
      {"http://", {}},
      {"two http://a.example\u3000http://b.example",
       {{"http://a.example", "http://a.example"}, {"http://b.example", "http://b.example"}}},
      {"no links here", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(found(c.text), c.links) << c.text.toStdString();
}

// The emoji takes two UTF-16 units and the space one, so the link starts at 3.
TEST(FindLinks, OffsetsCountUtf16Units) {
  const QString text = QString::fromUtf8("😀 https://a.example");
  const auto links = findLinks(text);
  ASSERT_EQ(links.size(), 1);
  EXPECT_EQ(links[0].start, 3);
  EXPECT_EQ(links[0].end, text.size());
}

}  // namespace
