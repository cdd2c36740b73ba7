/*
 * Holds the table of release notes and decides which of them to show. Both questions, what is due
 * since the last seen version and what the newest notes are, go through `notesWhere`, which
 * filters by version and platform and sorts newest first. The version, platform and table come in
 * as `ReleaseNotesFacts`, so the decisions depend only on their arguments. Names that cannot be
 * compared are weeded out before any comparison result is dereferenced.
 */
#include "features/settings/release_notes.h"

#include <algorithm>
#include <functional>

#include "core/network/api_headers.h"
#include "core/update/update_feed.h"

namespace ravok::settings_screens {
namespace {

const QStringList kEverywhere = {"windows", "macos", "android", "ios", "web"};
const QStringList kDesktopAndWeb = {"windows", "macos", "web"};
const QStringList kPhones = {"android", "ios"};

// Comparing a name with itself yields a value only if the name can be parsed, which makes it a
// validity test.
bool validName(const QString& name) { return update::compareVersionNames(name, name).has_value(); }

// Entries of the versions the test keeps, this platform's notes only, newest first.
QList<ReleaseNotesEntry> notesWhere(const ReleaseNotesFacts& facts, const std::function<bool(const QString&)>& keep) {
  QList<ReleaseNotesEntry> entries;
  for (const ReleaseNotesVersion& version : *facts.table) {
    // The validity check must come before `keep`, because a filter may dereference the comparison
    // result unchecked, as the one in `whatsNewDue` does.
    if (!validName(version.version) || !keep(version.version)) continue;
    ReleaseNotesEntry entry{version.version, {}};
    for (const ReleaseNote& note : version.notes) {
      if (note.platforms.contains(facts.platform)) entry.notes << note;
    }
    // A version whose notes are all for other platforms leaves no empty entry behind.
    if (!entry.notes.isEmpty()) entries << entry;
  }
  // Compares as versions, since plain text order would put 1.0.9 above 1.0.10. Equal versions keep
  // their table order.
  std::stable_sort(entries.begin(), entries.end(), [](const ReleaseNotesEntry& a, const ReleaseNotesEntry& b) {
    return *update::compareVersionNames(a.version, b.version) > 0;
  });
  return entries;
}

}  // namespace

const std::vector<ReleaseNotesVersion>& releaseNotes() {
  // Built once and kept for the rest of the run, so the pointer that `thisBuild` takes stays
  // valid. Its order is free, as `notesWhere` sorts.
  static const std::vector<ReleaseNotesVersion> table = {
      {QStringLiteral("1.0.9"),
       {{"whatsNewDeafenTitle", "whatsNewDeafenBody", kEverywhere},
        {"whatsNewRejoinTitle", "whatsNewRejoinBody", kEverywhere},
        {"whatsNewOutputVolumeTitle", "whatsNewOutputVolumeBody", kDesktopAndWeb},
        {"whatsNewPushToTalkTitle", "whatsNewPushToTalkBody", kDesktopAndWeb},
        {"whatsNewTestMicrophoneTitle", "whatsNewTestMicrophoneBody", kDesktopAndWeb},
        {"whatsNewToggleShortcutsTitle", "whatsNewToggleShortcutsBody", kDesktopAndWeb}}},
      {QStringLiteral("1.0.10"),
       {{"whatsNewRoomierTitle", "whatsNewRoomierBody", kEverywhere},
        {"whatsNewWatchShareTitle", "whatsNewWatchShareBody", kEverywhere},
        {"whatsNewSidewaysTitle", "whatsNewSidewaysBody", kPhones}}},
      {QStringLiteral("1.0.11"), {{"whatsNewAutoGainTitle", "whatsNewAutoGainBody", kDesktopAndWeb}}},
  };
  return table;
}

ReleaseNotesFacts ReleaseNotesFacts::thisBuild() {
  return ReleaseNotesFacts{QString::fromLatin1(network::kAppVersion), QString::fromLatin1(network::kAppPlatform),
                           &releaseNotes()};
}

WhatsNewDue whatsNewDue(const std::optional<QString>& seen, bool signedInAtStart, const ReleaseNotesFacts& facts) {
  const QString running = facts.running;
  if (!validName(running)) return {};
  const auto upTo = [&running](const QString& name) {
    const std::optional<int> order = update::compareVersionNames(name, running);
    return order && *order <= 0;
  };
  // With no usable seen version there is no range to show: someone signed in at start gets the
  // running version's notes alone, anyone else gets none.
  if (!seen || !validName(*seen)) {
    if (!signedInAtStart) return WhatsNewDue{{}, true};
    return WhatsNewDue{
        notesWhere(facts, [&running](const QString& name) { return update::compareVersionNames(name, running) == 0; }),
        true};
  }
  // Both names passed `validName` above, so the result is dereferenced directly. The same version
  // again, or an older build than the seen one, has nothing due.
  if (*update::compareVersionNames(*seen, running) >= 0) return {};
  const QString after = *seen;
  return WhatsNewDue{
      notesWhere(facts,
                 [&](const QString& name) { return *update::compareVersionNames(name, after) > 0 && upTo(name); }),
      true};
}

std::optional<ReleaseNotesEntry> latestReleaseNotes(const ReleaseNotesFacts& facts) {
  if (!validName(facts.running)) return std::nullopt;
  const QString running = facts.running;
  const QList<ReleaseNotesEntry> entries = notesWhere(facts, [&running](const QString& name) {
    const std::optional<int> order = update::compareVersionNames(name, running);
    return order && *order <= 0;
  });
  if (entries.isEmpty()) return std::nullopt;
  // The first entry is the newest, though it can be older than the running version: on android,
  // 1.0.11 yields the 1.0.10 notes, because 1.0.11 has none for phones.
  return entries.first();
}

}  // namespace ravok::settings_screens
