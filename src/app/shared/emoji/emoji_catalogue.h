#pragma once
// The app's list of emoji, read once from the asset "assets/emoji/emoji.json" and kept for the rest
// of the process: the groups in display order, each emoji's skin-tone variants, and its name and
// keywords per language. The picker takes its groups and its search from here, the quick reactions
// the names that screen readers and tooltips speak.
//
// Keys: an emoji is looked up by its text with every U+FE0F removed, so "❤️" and "❤" find one
// entry, and every tone variant finds its base entry.
//
// Search: the words of a text are its pieces between runs of white space, colons and commas; an
// entry matches when every folded query word begins one of its folded words (name words, then
// keyword words), and ranks 0 when its folded name begins with the whole folded query, 1 when a
// name word begins with the first query word, else 2; ties keep catalogue order. The index of a
// language is built at its first search and kept.
//
// Failures: `parse` refuses an asset of the wrong shape (no "unicode" or "groups", an entry without
// "e" or without a non-empty "en" list, a "t" that is not five strings, a language key that is not
// a list of strings). A failed `load` fails its callers and is forgotten, so the next one reads
// again. Main thread (the search index is filled lazily); a parsed catalogue is immutable apart
// from that cache.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/base/shared_flight.h"
#include "core/settings/sections_and_emoji.h"

namespace ravok::emoji {

using settings::SkinTone;

inline constexpr auto kEmojiAssetPath = ":/ravok/assets/emoji/emoji.json";

// The key of an emoji text: the text without U+FE0F.
QString emojiKey(const QString& emoji);

struct EmojiEntry {
  QString e;
  QStringList t;  // five variants, light to dark, or empty
  QHash<QString, QStringList> words;

  // `e` for `none` or an entry without variants; else the variant of that tone.
  QString inTone(SkinTone tone) const;
  // The language's list, else the English one.
  const QStringList& wordsIn(const QString& language) const;
  QString nameIn(const QString& language) const;
};

struct EmojiGroup {
  QString id;
  std::vector<int> entries;  // indices into EmojiCatalogue::entries()
};

class EmojiCatalogueLoader;

class EmojiAssetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EmojiCatalogue {
 public:
  // Throws EmojiAssetError for bytes that are no valid asset.
  static std::shared_ptr<const EmojiCatalogue> parse(const QByteArray& bytes);

  const std::vector<EmojiEntry>& entries() const { return entries_; }
  const std::vector<EmojiGroup>& groups() const { return groups_; }
  const EmojiEntry* entryFor(const QString& emoji) const;
  // Matches best first; empty for a query without words.
  QList<const EmojiEntry*> search(const QString& query, const QString& language) const;

  // The process-wide catalogue: `load` reads the asset once (callers in the meantime share the
  // read); `loaded` is the catalogue once a load finished, else null.
  static QCoro::Task<std::shared_ptr<const EmojiCatalogue>> load();
  static std::shared_ptr<const EmojiCatalogue> loaded();
  // The loader behind load and loaded.
  static EmojiCatalogueLoader& sharedLoader();

 private:
  struct Searchable {
    int entry = 0;
    QString name;
    QStringList nameWords;
    QStringList all;
  };
  const std::vector<Searchable>& indexFor(const QString& language) const;

  std::vector<EmojiEntry> entries_;
  std::vector<EmojiGroup> groups_;
  QHash<QString, int> byKey_;
  mutable QHash<QString, std::vector<Searchable>> indexes_;
};

// The loading of a catalogue from bytes that `read` gives: one shared read at a time, the result
// kept once it succeeded. EmojiCatalogue::load is one of these over the app's asset; tests make
// their own over other readers.
class EmojiCatalogueLoader {
 public:
  using Read = std::function<QCoro::Task<QByteArray>()>;
  explicit EmojiCatalogueLoader(Read read) : read_(std::move(read)) {}

  QCoro::Task<std::shared_ptr<const EmojiCatalogue>> load();
  std::shared_ptr<const EmojiCatalogue> loaded() const { return loaded_; }

 private:
  QCoro::Task<std::shared_ptr<const EmojiCatalogue>> readOnce();

  Read read_;
  std::shared_ptr<const EmojiCatalogue> loaded_;
  SharedFlight<std::shared_ptr<const EmojiCatalogue>> flight_;
};

// The asset's bytes from the app's resources; throws EmojiAssetError when it is missing.
QCoro::Task<QByteArray> readEmojiAsset();

}  // namespace ravok::emoji
