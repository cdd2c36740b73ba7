// Build step: reads the generated emoji asset with the app's own parser and writes it to its
// place in the resources only when the parser takes it, so that a faulty generator fails the
// build instead of leaving the picker empty. usage: ravok_check_emoji_asset IN OUT
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "shared/emoji/emoji_catalogue.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN OUT\n", argv[0]);
    return 2;
  }
  QFile in(QString::fromLocal8Bit(argv[1]));
  if (!in.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const QByteArray bytes = in.readAll();
  try {
    const auto catalogue = ravok::emoji::EmojiCatalogue::parse(bytes);
    if (catalogue->entries().empty()) throw ravok::emoji::EmojiAssetError("no emoji at all");
    std::printf("emoji asset: %zu groups, %zu entries\n", catalogue->groups().size(), catalogue->entries().size());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "the emoji asset is refused: %s\n", error.what());
    return 1;
  }
  QFile out(QString::fromLocal8Bit(argv[2]));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
