/*
 * Builds the settings of a throwaway database under one folder; the overload taking a TempDir only
 * forwards its path to the other.
 */
#include "support/database_fixture.h"

namespace ravok::storage::test {

AppDatabase::Setup testDatabaseSetup(const ravok::test::TempDir& dir, ravok::test::FakeClock& clock,
                                     DatabaseFakes fakes) {
  return testDatabaseSetup(dir.path(), clock, std::move(fakes));
}

AppDatabase::Setup testDatabaseSetup(const QString& folder, Clock& clock, DatabaseFakes fakes) {
  const QDir dir(folder);
  QDir().mkpath(dir.filePath("docs"));
  AppDatabase::Setup s;
  s.folders.documents = dir.filePath("docs");
  s.folders.applicationSupport = dir.filePath("support");
  // Empty, so that no variable of the machine running the test reaches the folder settings.
  s.folders.environment = QProcessEnvironment();
  s.folders.temporary = dir.filePath("tmp");
  s.keys = fakes.keys ? fakes.keys : std::make_shared<FakeKeyStore>();
  s.emptying = fakes.emptying ? fakes.emptying : std::make_shared<RecordingEmptying>();
  s.media = fakes.media ? fakes.media : std::make_shared<FakeMediaHooks>(dir.filePath("mediaroot"));
  // Only the address is kept, so the clock must outlive the setup.
  s.clock = &clock;
  return s;
}

}  // namespace ravok::storage::test
