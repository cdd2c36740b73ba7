// The pictures of the composer in its states and of the emoji picker, in both themes and languages
// (build/<preset>/view-shots/composer-*.png, emoji-picker-*.png), taken by the
// shared_design_composer_test_shots run on a virtual display; a no-op in every other run.
#include <gtest/gtest.h>

#include "shared/design/composer/design_composer_model.h"
#include "shared/design/emoji/emoji_picker_model.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/view_stage.h"

using namespace ravok::design;
using ravok::composer::ComposerController;
using ravok::mentions::MentionPick;

namespace {

// Members are destroyed in reverse order: first the harness with its view, then the models the
// view shows, then the controllers the models point to. Moving harness up would leave the view
// with dead models.
struct ComposerShots : ::testing::Test {
  ravok::test::ViewStage stage;
  std::vector<std::unique_ptr<ComposerController>> controllers;
  std::vector<std::unique_ptr<DesignComposerModel>> models;
  ravok::test::QmlHarness harness;

  // Builds a controller and its model and keeps both in the fixture. The vectors hold pointers, so
  // the returned model stays valid when later calls make them grow.
  DesignComposerModel* composer(const QString& text, QList<MentionPick> picks = {}) {
    controllers.push_back(std::make_unique<ComposerController>());
    controllers.back()->restore(text, picks);
    ComposerCallbacks callbacks;
    callbacks.onAttach = [] {};
    models.push_back(std::make_unique<DesignComposerModel>(controllers.back().get(), callbacks));
    models.back()->setHint("Message Ada Lovelace", {"Message"});
    models.back()->setAttach("attach-button", "Attach");
    return models.back().get();
  }
};

TEST_F(ComposerShots, Shots) {
  DesignComposerModel* hold = composer("Sending this again");
  hold->setHoldLine(qtTrId("composerHoldRateLimited"));
  DesignComposerModel* disabled = composer("Nobody can read this one");
  disabled->setEnabled(false);
  // The keys must match the required properties of the scene below, or it does not load. In the
  // editing text "Moved to Thursday, " takes 19 characters and "@Işıl Yılmaz" 12, hence the pick
  // at 19 with length 12.
  const QVariantMap states{
      {"empty", QVariant::fromValue(composer(""))},
      {"editing", QVariant::fromValue(composer("Moved to Thursday, @Işıl Yılmaz can you book the room?",
                                               {MentionPick(19, 12, "<@u1>")}))},
      {"hold", QVariant::fromValue(hold)},
      {"disabled", QVariant::fromValue(disabled)},
  };
  // The assertion ends the test when the scene fails to load, so no picture is taken of an empty
  // window. Only the second composer gets an EditingBar.
  ASSERT_NE(harness.loadInline("import QtQuick\nimport Ravok.Design\nRectangle {\n"
                               "  required property DesignComposerModel empty\n"
                               "  required property DesignComposerModel editing\n"
                               "  required property DesignComposerModel hold\n"
                               "  required property DesignComposerModel disabled\n"
                               "  color: AppTheme.colors.canvas\n"
                               "  Column { x: 20; y: 20; width: 480; spacing: 20\n"
                               "    DesignComposer { width: parent.width; viewModel: empty }\n"
                               "    DesignComposer { width: parent.width; viewModel: editing; bar: EditingBar {} }\n"
                               "    DesignComposer { width: parent.width; viewModel: hold }\n"
                               "    DesignComposer { width: parent.width; viewModel: disabled } } }\n",
                               states, QSize(520, 400)),
            nullptr);
  stage.shoot(harness, "composer");
}

// Needs no list of models, unlike the composer fixture, because the picker's model belongs to the
// view.
struct PickerShots : ::testing::Test {
  ravok::test::ViewStage stage;
  ravok::test::QmlHarness harness;
};

TEST_F(PickerShots, Shots) {
  // Waits until the catalogue has loaded, so that the picker starts with its emoji there and the
  // picture does not depend on timing.
  ravok::test::await(ravok::emoji::EmojiCatalogue::load());
  // The view adopts its model.
  auto* picker = new EmojiPickerModel(ravok::emoji::EmojiCatalogue::sharedLoader(), nullptr, "en", true);
  // Set before the view is loaded, so the first frame already shows the search for "heart".
  picker->setQuery("heart");
  ASSERT_NE(harness.load(QUrl("qrc:/qt/qml/Ravok/Design/EmojiPicker.qml"), {{"viewModel", QVariant::fromValue(picker)}},
                         QSize(352, 420)),
            nullptr);
  stage.shoot(harness, "emoji-picker");
}

}  // namespace
