#pragma once
// The release notes compiled into the app, and the rule that decides which of them a start shows:
// after an update, every version newer than the last one seen up to the running one (newest
// first); after an update from a build that kept no marker, the running version's own notes; on
// a fresh installation nothing. Only notes of this build's platform count.
//
// Pure functions over the table; texts are ids of the text tables.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "l10n/app_localizations.h"

namespace ravok::settings_screens {

struct ReleaseNote {
  const char* titleId;
  const char* bodyId;
  QStringList platforms;  // of "windows", "macos", "android", "ios", "web"
};

struct ReleaseNotesVersion {
  QString version;
  QList<ReleaseNote> notes;  // in the order the sheet lists them
};

// The whole table, versions in the order written.
const std::vector<ReleaseNotesVersion>& releaseNotes();

struct ReleaseNotesEntry {
  QString version;
  QList<ReleaseNote> notes;  // never empty: those of this platform
};

struct WhatsNewDue {
  QList<ReleaseNotesEntry> entries;  // newest first
  bool writeMarker = false;
};

// `running` and `platform` default to this build's version name and platform; the table can be
// given for tests of its edges.
struct ReleaseNotesFacts {
  QString running;
  QString platform;
  const std::vector<ReleaseNotesVersion>* table = nullptr;
  static ReleaseNotesFacts thisBuild();
};

WhatsNewDue whatsNewDue(const std::optional<QString>& seen, bool signedInAtStart,
                        const ReleaseNotesFacts& facts = ReleaseNotesFacts::thisBuild());
// The newest entry not newer than the running version; none when there is none.
std::optional<ReleaseNotesEntry> latestReleaseNotes(const ReleaseNotesFacts& facts = ReleaseNotesFacts::thisBuild());

}  // namespace ravok::settings_screens
