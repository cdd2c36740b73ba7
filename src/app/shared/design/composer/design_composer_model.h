#pragma once
// The composer view's model: the options a host fixes for one composer (hint and shorter hints,
// enabled, dense, Enter sends, emoji and attach buttons, sends-empty, the hold line), the host's
// callbacks, and the view's rules: whether the field is sendable, where each key goes
// (routeComposerKey), which placeholder fits, the field's paddings, the emoji button's picker (its
// answer replaces the selection through the controller, so picks move with it), and the field's
// edits reported to the controller. Mention picks are painted by a highlighter on the field's own
// document: the text never changes for it.
//
// Main thread. The host keeps the controller alive while the view shows it.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QSyntaxHighlighter>
#include <functional>
#include <optional>

#include "core/settings/sections_and_emoji.h"
#include "shared/composer/composer_controller.h"
#include "shared/design/composer/composer_keys.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::design {

// Paints the controller's mention runs over the field's document.
class ComposerHighlighter final : public QSyntaxHighlighter {
 public:
  ComposerHighlighter(QTextDocument* document, composer::ComposerController* controller);

 protected:
  void highlightBlock(const QString& text) override;

 private:
  QPointer<composer::ComposerController> controller_;
};

struct ComposerCallbacks {
  std::function<void()> onSend;
  std::function<void()> onTyped;
  std::function<void()> onAttach;  // none: no attach button
  std::function<void()> onEscape;
  std::function<bool()> onEditLast;
  // Offered every key event first; none when it leaves the event unhandled, else whether consumed.
  std::function<std::optional<bool>(int key, Qt::KeyboardModifiers modifiers, bool pressed, bool autoRepeat)> onKey;
};

class DesignComposerModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the thread screen")
  // The controller's value, for the field to follow.
  Q_PROPERTY(QString text READ text NOTIFY valueChanged)
  Q_PROPERTY(int selectionStart READ selectionStart NOTIFY valueChanged)
  Q_PROPERTY(int selectionEnd READ selectionEnd NOTIFY valueChanged)
  Q_PROPERTY(QString hint READ hint WRITE setHint NOTIFY optionsChanged)
  // With shorter hints the placeholder keeps to one line; the hint alone wraps.
  Q_PROPERTY(bool placeholderOneLine READ placeholderOneLine NOTIFY optionsChanged)
  Q_PROPERTY(QString holdLine READ holdLine NOTIFY optionsChanged)
  Q_PROPERTY(bool enabled READ enabled NOTIFY optionsChanged)
  Q_PROPERTY(bool dense READ dense NOTIFY optionsChanged)
  Q_PROPERTY(bool showEmoji READ showEmoji NOTIFY optionsChanged)
  Q_PROPERTY(bool hasAttach READ hasAttach NOTIFY optionsChanged)
  Q_PROPERTY(QString attachKey READ attachKey NOTIFY optionsChanged)
  Q_PROPERTY(QString attachTooltip READ attachTooltip NOTIFY optionsChanged)
  Q_PROPERTY(QString attachBadge READ attachBadge NOTIFY optionsChanged)
  Q_PROPERTY(bool sendable READ sendable NOTIFY sendableChanged)
  Q_PROPERTY(qreal verticalPadding READ verticalPadding NOTIFY optionsChanged)
  Q_PROPERTY(qreal startPadding READ startPadding NOTIFY optionsChanged)
  // The field takes the keyboard focus once it shows (see askFocusOnShow).
  Q_PROPERTY(bool focusOnShow READ focusOnShow NOTIFY focusOnShowChanged)

 public:
  DesignComposerModel(composer::ComposerController* controller, ComposerCallbacks callbacks,
                      OverlayPresenter* presenter = nullptr, settings::EmojiPrefsService* emojiPrefs = nullptr,
                      QObject* parent = nullptr);

  composer::ComposerController* controller() const { return controller_; }
  QString text() const { return controller_ ? controller_->text() : QString(); }
  int selectionStart() const { return controller_ ? controller_->selectionStart() : -1; }
  int selectionEnd() const { return controller_ ? controller_->selectionEnd() : -1; }
  const QString& hint() const { return hint_; }
  bool placeholderOneLine() const { return !shorterHints_.isEmpty(); }
  const QString& holdLine() const { return holdLine_; }
  bool enabled() const { return enabled_; }
  bool dense() const { return dense_; }
  bool showEmoji() const { return showEmoji_; }
  bool hasAttach() const { return bool(callbacks_.onAttach) && attachOffered_; }
  const QString& attachKey() const { return attachKey_; }
  const QString& attachTooltip() const { return attachTooltip_; }
  const QString& attachBadge() const { return attachBadge_; }
  bool sendable() const;
  qreal verticalPadding() const;
  qreal startPadding() const { return hasAttach() ? 4 : 8; }
  bool focusOnShow() const { return focusOnShow_; }

  void setHint(const QString& hint, const QStringList& shorterHints = {});
  void setHoldLine(const QString& line);
  void setEnabled(bool enabled);
  void setDense(bool dense);
  void setEnterSends(bool enterSends);
  void setShowEmoji(bool show);
  void setSendsEmpty(bool sendsEmpty);
  void setAttach(const QString& key, const QString& tooltip, const QString& badge = {});
  // Whether the attach button shows now (a host with an attach callback whose rules change: a
  // channel offers it only while its permissions and the composer's mode allow files).
  void setAttachOffered(bool offered);
  // The host opened what the composer writes to (a chat was selected): the field takes the focus
  // as soon as it shows and is enabled, unless a text field elsewhere or an open overlay holds the
  // focus then (the view asks FocusRules). Asked before the view exists, it waits for it.
  void askFocusOnShow();
  // The view has answered the ask (taken the focus, or left it where it was).
  Q_INVOKABLE void clearFocusOnShow();
  // The language the emoji picker searches in.
  void setLanguage(const QString& language) { language_ = language; }

  // True when the key was consumed (the field does not see it).
  Q_INVOKABLE bool keyEvent(int key, int modifiers, bool pressed, bool autoRepeat, bool composing);
  Q_INVOKABLE void fieldEdited(const QString& text, int selectionStart, int selectionEnd);
  Q_INVOKABLE void send();
  Q_INVOKABLE void attachPressed();
  Q_INVOKABLE void emojiPressed(QQuickItem* button);
  Q_INVOKABLE QString placeholderFor(qreal width) const;
  Q_INVOKABLE void attachHighlighter(QQuickTextDocument* document);

 signals:
  void optionsChanged();
  void valueChanged();
  void sendableChanged();
  // The field takes keyboard focus (after a send from the button, after an emoji).
  void focusRequested();
  void focusOnShowChanged();

 private:
  QCoro::Task<void> pickEmoji(QPointer<QQuickItem> button);
  void updateSendable();

  QPointer<composer::ComposerController> controller_;
  ComposerCallbacks callbacks_;
  OverlayPresenter* presenter_;
  settings::EmojiPrefsService* emojiPrefs_;
  QString hint_;
  QStringList shorterHints_;
  QString holdLine_;
  QString attachKey_;
  QString attachTooltip_;
  QString attachBadge_;
  QString language_ = QStringLiteral("en");
  bool enabled_ = true;
  bool dense_ = false;
  bool enterSends_ = true;
  bool showEmoji_ = true;
  bool attachOffered_ = true;
  bool sendsEmpty_ = false;
  bool sendable_ = false;
  bool focusOnShow_ = false;
  QPointer<ComposerHighlighter> highlighter_;
};

}  // namespace ravok::design
