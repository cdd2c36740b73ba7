#pragma once
// The composer view's rules as pure functions: where a key of the field goes, the field's vertical
// padding, which placeholder fits, and whether Enter sends on this platform. The view forwards its
// key events and its measurements here; QML holds no rule.
//
// Pure; any thread (placeholder measuring reads font metrics, main thread in practice).

#include <QFont>
#include <QString>
#include <QStringList>
#include <Qt>

namespace ravok::design {

enum class ComposerKeyRoute {
  field,     // the field handles the key (a new line, a caret move, confirming a composition)
  consumed,  // nobody does anything
  send,      // the view sends (when the composer is enabled and the field is sendable)
  escape,    // the escape callback runs
  editLast,  // the edit-last callback runs; when it answers false the key goes on to the field
};

struct ComposerKeyEvent {
  int key = 0;
  Qt::KeyboardModifiers modifiers;
  bool pressed = true;  // false for a release
  bool autoRepeat = false;
  // An input-method composition is in progress.
  bool composing = false;
};

struct ComposerKeyContext {
  bool enterSends = false;
  bool hasEscape = false;
  bool hasEditLast = false;
  bool fieldEmpty = true;
};

// After the host's own key handler left the event unhandled: Escape runs the escape callback; Up
// in an empty field tries to edit the last message; Enter or keypad Enter sends unless Shift is
// held or a composition is in progress, and is consumed also when nothing is sendable. Repeats and
// releases go to the field.
ComposerKeyRoute routeComposerKey(const ComposerKeyEvent& event, const ComposerKeyContext& context);

// Half of the line target (36 px with compact tap targets, 48 with padded ones) less the scaled
// line height, at least 4.
qreal composerVerticalPadding(qreal fontSize, qreal lineHeightFactor, qreal textScale, bool paddedTapTargets);

// The first of `hint` and the shorter hints that fits on one line in `width`, else the last; the
// hint itself when there are no shorter ones.
QString composerPlaceholder(const QString& hint, const QStringList& shorterHints, const QFont& font, qreal width);

// Windows, macOS and Linux: true.
bool enterSendsFor();

}  // namespace ravok::design
