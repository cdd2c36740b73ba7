#pragma once
// What a view needs around it in a test: a fake clock, the theme on it, the faces over fake people,
// the text tables and the bundled fonts, installed as the app installs them. A screen's test holds a
// stage first, then its fakes and view model, then its QmlHarness (the view goes before what it was
// given), and has one test named `Shots` that brings the view into each state worth seeing and calls
// shoot() there.
//
// shoot() saves the harness's window in both themes and both languages as
// `<name>-<light|dark>-<en|tr>.png` when the run asks for pictures: the folder named by
// RAVOK_VIEW_SHOTS, which the `<test>_shots` CTest of `ravok_add_test(... SHOTS)` sets while it runs the
// `Shots` tests on a virtual X display. In every other run it takes none. A picture that cannot be
// taken or written fails the test. Either way shoot() has the harness check that each text of the
// view is drawn in the design faces (support/text_faces.h), and again before each picture.
//
// Main thread; one stage at a time (it installs the theme and face singletons and takes them down).

#include <QString>
#include <functional>

#include "l10n/app_localizations.h"
#include "shared/design/faces/face_services.h"
#include "shared/design/theme/app_theme.h"
#include "support/fake_clock.h"
#include "support/fake_faces.h"

class QQmlEngine;

namespace ravok::test {

class QmlHarness;

class ViewStage {
 public:
  ViewStage();
  ~ViewStage();
  ViewStage(const ViewStage&) = delete;
  ViewStage& operator=(const ViewStage&) = delete;

  // Installs the text table of `locale` and has `engine` read its texts again.
  void language(const QString& locale, QQmlEngine& engine);

  // The pictures of the harness's view as it stands, under `name` (see above). The theme and the
  // language are back as they were afterwards.
  void shoot(QmlHarness& harness, const QString& name);
  // The same for a view with an overlay whose texts are chosen when it opens (a menu's rows, a
  // dialog's lines): `reopen` closes it and opens it again after each change of language.
  void shoot(QmlHarness& harness, const QString& name, const std::function<void()>& reopen);

  FakeClock clock;
  design::AppTheme theme{clock};
  FakeFaceDirectory directory;
  FakeAvatarCache cache{clock};
  design::FaceServices services{&directory, &cache};
  l10n::Translations translations;
};

}  // namespace ravok::test
