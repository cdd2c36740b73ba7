/*
 * Sits between the field and the controller, which owns the text, selection and mention runs.
 * Edits go to the controller through fieldEdited, and its valueChanged comes back to refresh the
 * sendable state, the bound properties and the highlighting. Keys pass the host's handler first,
 * then the routing rules, then the matching callback. The controller is held weakly and checked
 * for null, because the model can outlive it.
 */
#include "shared/design/composer/design_composer_model.h"

#include <QQuickTextDocument>
#include <QTextCharFormat>

#include "core/base/task.h"
#include "shared/design/emoji/show_emoji_picker.h"
#include "shared/design/theme/app_theme.h"
#include "shared/design/tokens/design_text.h"
#include "shared/design/widgets/mention_chips.h"

namespace ravok::design {

ComposerHighlighter::ComposerHighlighter(QTextDocument* document, composer::ComposerController* controller)
    : QSyntaxHighlighter(document), controller_(controller) {
  // Picks and theme colours can change while the document's text does not, and a highlighter
  // repaints by itself only on document changes.
  connect(controller, &composer::ComposerController::valueChanged, this, &QSyntaxHighlighter::rehighlight);
  if (AppTheme* theme = AppTheme::current()) {
    connect(theme->colors(), &ThemeColors::changed, this, &QSyntaxHighlighter::rehighlight);
  }
}

void ComposerHighlighter::highlightBlock(const QString& text) {
  // Until the field has caught up with the controller, its offsets would not match the picks.
  if (!controller_ || document()->toPlainText() != controller_->text()) return;
  const DesignColors& colors = AppTheme::current() ? AppTheme::current()->colors()->set() : DesignColors::light();
  const int blockStart = currentBlock().position();
  const int blockEnd = blockStart + static_cast<int>(text.size());
  // Runs carry no position of their own: the offset is the summed length of the runs before, so it
  // must advance even for runs that are skipped below.
  int at = 0;
  for (const mentions::MentionRun& run : controller_->runs()) {
    const int start = at;
    at += static_cast<int>(run.text.size());
    const std::optional<MentionRunStyle> style = mentionRunStyle(run, colors);
    if (!style || at <= blockStart || start >= blockEnd) continue;
    QTextCharFormat format;
    format.setForeground(QColor::fromRgba(style->ink));
    format.setBackground(QColor::fromRgba(style->ground));
    format.setFontWeight(style->weight);
    // A run can span several blocks, and setFormat counts from the block's start. A run over 8 to
    // 14 in a block starting at 10 is painted from 0 for 4 characters.
    const int from = std::max(start, blockStart);
    setFormat(from - blockStart, std::min(at, blockEnd) - from, format);
  }
}

DesignComposerModel::DesignComposerModel(composer::ComposerController* controller, ComposerCallbacks callbacks,
                                         OverlayPresenter* presenter, settings::EmojiPrefsService* emojiPrefs,
                                         QObject* parent)
    : QObject(parent),
      controller_(controller),
      callbacks_(std::move(callbacks)),
      presenter_(presenter),
      emojiPrefs_(emojiPrefs),
      enterSends_(enterSendsFor()) {
  // Connected ahead of the forwarded signal because Qt calls slots in connection order: whoever
  // reacts to valueChanged already reads the new sendable state.
  connect(controller, &composer::ComposerController::valueChanged, this, &DesignComposerModel::updateSendable);
  connect(controller, &composer::ComposerController::valueChanged, this, &DesignComposerModel::valueChanged);
  updateSendable();
}

bool DesignComposerModel::sendable() const { return sendable_; }

void DesignComposerModel::updateSendable() {
  const bool now = sendsEmpty_ || (controller_ && !controller_->text().trimmed().isEmpty());
  if (now == sendable_) return;
  sendable_ = now;
  emit sendableChanged();
}

qreal DesignComposerModel::verticalPadding() const {
  // The desktop has compact tap targets.
  return dense_ ? composerVerticalPadding(14, 1.5, 1, false) : composerVerticalPadding(15, 22.0 / 15, 1, false);
}

void DesignComposerModel::setHint(const QString& hint, const QStringList& shorterHints) {
  hint_ = hint;
  shorterHints_ = shorterHints;
  emit optionsChanged();
}

void DesignComposerModel::setHoldLine(const QString& line) {
  if (line == holdLine_) return;
  holdLine_ = line;
  emit optionsChanged();
}

void DesignComposerModel::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  emit optionsChanged();
}

void DesignComposerModel::setDense(bool dense) {
  dense_ = dense;
  emit optionsChanged();
}

// Emits nothing because no property exposes it; the next key event reads the new value.
void DesignComposerModel::setEnterSends(bool enterSends) { enterSends_ = enterSends; }

void DesignComposerModel::setShowEmoji(bool show) {
  showEmoji_ = show;
  emit optionsChanged();
}

void DesignComposerModel::setSendsEmpty(bool sendsEmpty) {
  sendsEmpty_ = sendsEmpty;
  updateSendable();
}

void DesignComposerModel::setAttach(const QString& key, const QString& tooltip, const QString& badge) {
  attachKey_ = key;
  attachTooltip_ = tooltip;
  attachBadge_ = badge;
  emit optionsChanged();
}

bool DesignComposerModel::keyEvent(int key, int modifiers, bool pressed, bool autoRepeat, bool composing) {
  const auto mods = Qt::KeyboardModifiers::fromInt(modifiers);
  if (callbacks_.onKey) {
    // Any answer ends the routing, even false: the key then goes straight to the field and the
    // rules below are skipped.
    if (const std::optional<bool> handled = callbacks_.onKey(key, mods, pressed, autoRepeat)) return *handled;
  }
  // Passing whether each callback is set lets the escape and editLast cases call theirs without
  // another check.
  const ComposerKeyContext context{enterSends_, bool(callbacks_.onEscape), bool(callbacks_.onEditLast),
                                   !controller_ || controller_->text().isEmpty()};
  switch (routeComposerKey(ComposerKeyEvent{key, mods, pressed, autoRepeat, composing}, context)) {
    case ComposerKeyRoute::field:
      return false;
    case ComposerKeyRoute::consumed:
      return true;
    case ComposerKeyRoute::escape:
      callbacks_.onEscape();
      return true;
    case ComposerKeyRoute::editLast:
      return callbacks_.onEditLast();
    case ComposerKeyRoute::send:
      // Counts as consumed even when send does nothing, so Enter in an empty or disabled composer
      // adds no new line.
      send();
      return true;
  }
  return false;
}

void DesignComposerModel::fieldEdited(const QString& text, int selectionStart, int selectionEnd) {
  if (!controller_) return;
  // Compared before the controller takes the edit, so that a mere caret or selection move is
  // passed on without being reported as typing.
  const bool changed = text != controller_->text();
  controller_->edit(text, selectionStart, selectionEnd);
  if (changed && callbacks_.onTyped) callbacks_.onTyped();
}

void DesignComposerModel::send() {
  // The checks sit here because the Enter key arrives without testing either flag.
  if (!enabled_ || !sendable_) return;
  if (callbacks_.onSend) callbacks_.onSend();
  emit focusRequested();
}

void DesignComposerModel::askFocusOnShow() {
  if (focusOnShow_) return;
  focusOnShow_ = true;
  emit focusOnShowChanged();
}

void DesignComposerModel::clearFocusOnShow() {
  if (!focusOnShow_) return;
  focusOnShow_ = false;
  emit focusOnShowChanged();
}

void DesignComposerModel::setAttachOffered(bool offered) {
  if (offered == attachOffered_) return;
  attachOffered_ = offered;
  emit optionsChanged();
}

void DesignComposerModel::attachPressed() {
  // hasAttach includes that the callback is set, so the call needs no check of its own.
  if (enabled_ && hasAttach()) callbacks_.onAttach();
}

void DesignComposerModel::emojiPressed(QQuickItem* button) {
  if (!enabled_ || !presenter_) return;
  runDetached(QStringLiteral("the composer's emoji picker"), pickEmoji(button));
}

QCoro::Task<void> DesignComposerModel::pickEmoji(QPointer<QQuickItem> button) {
  // The model may be destroyed while the picker is open, so after the wait self must be tested
  // before any member is touched. The button is held weakly for the same reason.
  QPointer<DesignComposerModel> self(this);
  const std::optional<QString> chosen = co_await showEmojiPicker(*presenter_, button, emojiPrefs_, language_);
  if (!chosen || !self || !self->controller_) co_return;
  self->controller_->insertAtSelection(*chosen);
  // The insertion does not pass through fieldEdited, so typing is reported here.
  if (self->callbacks_.onTyped) self->callbacks_.onTyped();
  emit self->focusRequested();
}

QString DesignComposerModel::placeholderFor(qreal width) const {
  const TextStyle style = dense_ ? DesignText::bodyDense : DesignText::body;
  return composerPlaceholder(hint_, shorterHints_, style.font(), width);
}

void DesignComposerModel::attachHighlighter(QQuickTextDocument* document) {
  // One highlighter at a time. The document is its parent and deletes it, which clears the weak
  // pointer, so a view shown later can attach its own document.
  if (!document || !controller_ || highlighter_) return;
  highlighter_ = new ComposerHighlighter(document->textDocument(), controller_);
}

}  // namespace ravok::design
