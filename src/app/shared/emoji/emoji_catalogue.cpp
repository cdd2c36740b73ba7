/*
 * Turns the emoji JSON into an immutable catalogue and answers lookups and searches from it.
 * `parse` checks the whole shape first-hand and throws at the first fault, so the lookups can rely
 * on English words being there and on tone lists being empty or five long. Entries live in one
 * vector; groups, the key table and the search indexes refer to them by position. The loader reads
 * and parses on the first `load` and keeps the result only on success.
 */
#include "shared/emoji/emoji_catalogue.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>

#include "shared/text/text_helpers.h"

namespace ravok::emoji {

namespace {

const QString kEnglish = QStringLiteral("en");

QStringList searchWords(const QString& text) {
  // Runs of separators count as one and empty pieces are dropped, so a text of separators alone
  // gives no words.
  static const QRegularExpression separators(QStringLiteral("[%1:,]+").arg(text::whiteSpaceClass()));
  return text.split(separators, Qt::SkipEmptyParts);
}

[[noreturn]] void refuse(const QString& why) { throw EmojiAssetError(why.toStdString()); }

QStringList stringList(const QJsonValue& value, const QString& where) {
  if (!value.isArray()) refuse(where + QStringLiteral(" is not a list"));
  QStringList list;
  for (const QJsonValue& item : value.toArray()) {
    if (!item.isString()) refuse(where + QStringLiteral(" holds a non-text"));
    list.append(item.toString());
  }
  return list;
}

EmojiEntry parseEntry(const QJsonValue& value) {
  if (!value.isObject()) refuse(QStringLiteral("an entry is not an object"));
  const QJsonObject object = value.toObject();
  EmojiEntry entry;
  const QJsonValue e = object.value(QStringLiteral("e"));
  if (!e.isString() || e.toString().isEmpty()) refuse(QStringLiteral("an entry has no \"e\""));
  entry.e = e.toString();
  // Every key other than "e" and "t" is taken as a language code, so an unknown field must still
  // be a list of strings.
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() == QLatin1String("e")) continue;
    const QString where = entry.e + QStringLiteral(" \"") + it.key() + QLatin1Char('"');
    QStringList list = stringList(it.value(), where);
    if (it.key() == QLatin1String("t")) {
      if (list.size() != 5) refuse(where + QStringLiteral(" does not hold five variants"));
      entry.t = std::move(list);
    } else {
      // An empty list is accepted for languages other than English; `wordsIn` then falls back.
      entry.words.insert(it.key(), std::move(list));
    }
  }
  // `wordsIn` and `nameIn` depend on this: they take the English list, and the first word of a
  // list, without checking.
  if (entry.words.value(kEnglish).isEmpty()) refuse(entry.e + QStringLiteral(" has no English words"));
  return entry;
}

}  // namespace

QString emojiKey(const QString& emoji) {
  QString key = emoji;
  key.remove(QChar(0xFE0F));
  return key;
}

QString EmojiEntry::inTone(SkinTone tone) const {
  if (tone == SkinTone::none || t.size() != 5) return e;
  // Tones count from 1 and the list from 0: tone value 1 takes the first variant, value 5 the
  // last.
  return t.at(static_cast<int>(tone) - 1);
}

// The reference points into this entry and lives no longer than it does.
const QStringList& EmojiEntry::wordsIn(const QString& language) const {
  const auto it = words.constFind(language);
  return it != words.constEnd() && !it->isEmpty() ? *it : *words.constFind(kEnglish);
}

QString EmojiEntry::nameIn(const QString& language) const { return wordsIn(language).constFirst(); }

std::shared_ptr<const EmojiCatalogue> EmojiCatalogue::parse(const QByteArray& bytes) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError) refuse(QStringLiteral("not JSON: ") + error.errorString());
  if (!document.isObject()) refuse(QStringLiteral("not a JSON object"));
  const QJsonObject top = document.object();
  if (!top.value(QStringLiteral("unicode")).isString()) refuse(QStringLiteral("no \"unicode\""));
  const QJsonValue groups = top.value(QStringLiteral("groups"));
  if (!groups.isArray()) refuse(QStringLiteral("no \"groups\""));

  auto catalogue = std::make_shared<EmojiCatalogue>();
  for (const QJsonValue& groupValue : groups.toArray()) {
    const QJsonObject group = groupValue.toObject();
    const QJsonValue id = group.value(QStringLiteral("id"));
    const QJsonValue emoji = group.value(QStringLiteral("emoji"));
    // A value that is not an object became an empty one above, so this single check can come after
    // the reads.
    if (!groupValue.isObject() || !id.isString() || !emoji.isArray()) refuse(QStringLiteral("a malformed group"));
    EmojiGroup parsed{id.toString(), {}};
    for (const QJsonValue& entryValue : emoji.toArray()) {
      // A position stays valid while the vector grows; a pointer or reference to an entry would
      // not, which is why `entry` below is used within this round only.
      const int index = static_cast<int>(catalogue->entries_.size());
      catalogue->entries_.push_back(parseEntry(entryValue));
      const EmojiEntry& entry = catalogue->entries_.back();
      // A later entry under the same key wins.
      catalogue->byKey_.insert(emojiKey(entry.e), index);
      for (const QString& variant : entry.t) catalogue->byKey_.insert(emojiKey(variant), index);
      parsed.entries.push_back(index);
    }
    catalogue->groups_.push_back(std::move(parsed));
  }
  return catalogue;
}

const EmojiEntry* EmojiCatalogue::entryFor(const QString& emoji) const {
  const auto it = byKey_.constFind(emojiKey(emoji));
  // The pointer belongs to the catalogue: callers keep their `shared_ptr` for as long as they use
  // it. The same holds for the results of `search`.
  return it == byKey_.constEnd() ? nullptr : &entries_[*it];
}

const std::vector<EmojiCatalogue::Searchable>& EmojiCatalogue::indexFor(const QString& language) const {
  auto it = indexes_.find(language);
  if (it != indexes_.end()) return *it;
  std::vector<Searchable> index;
  index.reserve(entries_.size());
  // Catalogue order is group order, then entry order.
  for (const EmojiGroup& group : groups_) {
    for (int i : group.entries) {
      // The fallback works entry by entry, so a partly translated language is searched by its own
      // words where it has them and by English ones elsewhere.
      const QStringList& words = entries_[i].wordsIn(language);
      Searchable item;
      item.entry = i;
      item.name = text::foldForSearch(words.constFirst());
      item.nameWords = searchWords(item.name);
      item.all = item.nameWords;
      // Starts at 1 because word 0 is the name, already split into `nameWords`. A keyword of
      // several words is split too: "red heart" adds "red" and "heart", each once.
      for (qsizetype k = 1; k < words.size(); ++k) {
        for (const QString& word : searchWords(text::foldForSearch(words.at(k)))) {
          if (!item.all.contains(word)) item.all.append(word);
        }
      }
      index.push_back(std::move(item));
    }
  }
  // The reference points into the cache, and inserting another language may move it; use it up
  // before asking for another index.
  return *indexes_.insert(language, std::move(index));
}

QList<const EmojiEntry*> EmojiCatalogue::search(const QString& query, const QString& language) const {
  // Trimmed because the rank 0 test compares the whole folded text, where a leading space would
  // spoil the match.
  const QString folded = text::foldForSearch(query.trimmed());
  const QStringList words = searchWords(folded);
  if (words.isEmpty()) return {};
  const std::vector<Searchable>& index = indexFor(language);
  QList<const EmojiEntry*> ranked[3];
  for (const Searchable& item : index) {
    // Each query word must begin some word of the entry, in any order: "he re" matches the name
    // "red heart".
    const bool matches = std::all_of(words.begin(), words.end(), [&](const QString& word) {
      return std::any_of(item.all.begin(), item.all.end(), [&](const QString& own) { return own.startsWith(word); });
    });
    if (!matches) continue;
    int rank = 2;
    // For an entry named "red heart", the query "red he" ranks 0; "heart red" ranks 1, since
    // "heart" begins a name word; a query that matches by keyword alone ranks 2.
    if (item.name.startsWith(folded)) {
      rank = 0;
    } else if (std::any_of(item.nameWords.begin(), item.nameWords.end(),
                           [&](const QString& own) { return own.startsWith(words.constFirst()); })) {
      rank = 1;
    }
    ranked[rank].append(&entries_[item.entry]);
  }
  return ranked[0] + ranked[1] + ranked[2];
}

EmojiCatalogueLoader& EmojiCatalogue::sharedLoader() {
  // Built at first use and kept for the process; building it reads nothing, the first `load` does.
  static EmojiCatalogueLoader loader(readEmojiAsset);
  return loader;
}

QCoro::Task<std::shared_ptr<const EmojiCatalogue>> EmojiCatalogue::load() { return sharedLoader().load(); }

std::shared_ptr<const EmojiCatalogue> EmojiCatalogue::loaded() { return sharedLoader().loaded(); }

QCoro::Task<std::shared_ptr<const EmojiCatalogue>> EmojiCatalogueLoader::load() {
  if (loaded_) co_return std::shared_ptr<const EmojiCatalogue>(loaded_);
  // The task captures `this`, so the loader must outlive a read under way.
  co_return co_await flight_.run([this] { return readOnce(); });
}

QCoro::Task<std::shared_ptr<const EmojiCatalogue>> EmojiCatalogueLoader::readOnce() {
  const QByteArray bytes = co_await read_();
  auto catalogue = EmojiCatalogue::parse(bytes);
  // Reached only when both the read and the parse succeeded; an exception from either leaves
  // `loaded_` null, and a later `load` tries again.
  loaded_ = catalogue;
  co_return catalogue;
}

QCoro::Task<QByteArray> readEmojiAsset() {
  QFile file(QString::fromLatin1(kEmojiAssetPath));
  // Thrown inside a coroutine, the error reaches the caller when it awaits the task.
  if (!file.open(QIODevice::ReadOnly)) refuse(QStringLiteral("the emoji asset is missing"));
  co_return file.readAll();
}

}  // namespace ravok::emoji
