#pragma once
// The thread kit as QML sees it. `ThreadKit` is the singleton that C++ makes and owns, holding the
// services links and copies need (overlays, URL launcher, link door, clipboard); the composition
// installs it, tests install one over fakes. `LinkTextModel` turns a message into escaped rich
// text with live links and opens or copies them; `MessageActionSet` carries one message's verbs
// to its hover strip and menu; `ReactionChipsModel` draws a message's chips and fetches reactor
// names on demand; `ThreadRules` gives the views their texts and rules.
//
// Main thread.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>

#include "core/settings/sections_and_emoji.h"
#include "shared/design/thread/hover_bar.h"
#include "shared/design/thread/link_opener.h"
#include "shared/design/thread/link_text.h"
#include "shared/design/thread/message_actions.h"
#include "shared/design/thread/message_time.h"
#include "shared/design/thread/reactions.h"
#include "shared/design/thread/room_signals.h"
#include "shared/design/thread/thread_selection.h"
#include "shared/design/widgets/row_actions.h"

class QQmlEngine;
class QJSEngine;

namespace ravok::design {

// A text's mention runs as a list model hands them to a view.
struct MentionRunList {
  QList<mentions::MentionRun> runs;
  bool operator==(const MentionRunList&) const = default;
};

class LinkTextModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  // The text's mention runs (a MentionRunList), drawn as chips; anything else: the text alone.
  Q_PROPERTY(QVariant mentions READ mentions WRITE setMentions NOTIFY mentionsChanged)
  Q_PROPERTY(QColor accentInk READ accentInk WRITE setAccentInk NOTIFY textChanged)
  Q_PROPERTY(QString html READ html NOTIFY htmlChanged)
  // The hovered link's index, -1 for none.
  Q_PROPERTY(int hovered READ hovered NOTIFY htmlChanged)
  Q_PROPERTY(bool hasLinks READ hasLinks NOTIFY htmlChanged)
  // A user card host is present: a user's chip opens that user (`memberOf` reads it back).
  Q_PROPERTY(bool opensMembers READ opensMembers WRITE setOpensMembers NOTIFY opensMembersChanged)

 public:
  explicit LinkTextModel(QObject* parent = nullptr) : QObject(parent) {}

  QString text() const { return text_; }
  void setText(const QString& text);
  QColor accentInk() const { return accentInk_; }
  void setAccentInk(const QColor& color);
  QString html() const { return html_; }
  // Text with mentions: its runs as chips with the plain runs linkified (none: `text` alone).
  void setMentionRuns(std::optional<QList<mentions::MentionRun>> runs, MentionChipOptions options = {});
  QVariant mentions() const { return mentions_; }
  void setMentions(const QVariant& mentions);
  int hovered() const { return hover_.hovered().value_or(-1); }
  bool hasLinks() const { return !links_.isEmpty(); }
  bool opensMembers() const { return opensMembers_; }
  void setOpensMembers(bool opens);

  // The Text's hovered link changed to `target` ("" when it left every link).
  Q_INVOKABLE void hoverTarget(const QString& target);
  Q_INVOKABLE void open(const QString& target, QQuickItem* view);
  // `at` a point in the window, or undefined (under the view).
  Q_INVOKABLE void showMenu(const QString& target, QQuickItem* view, const QVariant& at);
  // The parsed address of a target (empty for none).
  Q_INVOKABLE QString addressOf(const QString& target) const;
  // The user a chip's target opens; empty for any other target, or while chips open no one.
  Q_INVOKABLE QString memberOf(const QString& target) const;

 signals:
  void textChanged();
  void htmlChanged();
  void mentionsChanged();
  void opensMembersChanged();

 private:
  std::optional<QUrl> uriOf(const QString& target) const;
  void rebuild();

  QString text_;
  QVariant mentions_;
  std::optional<QList<mentions::MentionRun>> runs_;
  MentionChipOptions chipOptions_;
  QColor accentInk_;
  QString html_;
  QList<text::TextLink> links_;
  LinkHover hover_;
  std::optional<int> reported_;
  bool opensMembers_ = false;
};

// One message's verbs for QML: the menu and the hover glyphs as lists.
class MessageActionSet : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the thread")
  Q_PROPERTY(ravok::design::RowActionList* menu READ menu CONSTANT)
  Q_PROPERTY(ravok::design::RowActionList* glyphs READ glyphs CONSTANT)
  Q_PROPERTY(bool empty READ empty CONSTANT)

 public:
  explicit MessageActionSet(MessageActions actions, QObject* parent = nullptr);

  const MessageActions& actions() const { return actions_; }
  RowActionList* menu() { return &menu_; }
  RowActionList* glyphs() { return &glyphs_; }
  bool empty() const { return actions_.isEmpty(); }

 private:
  MessageActions actions_;
  RowActionList menu_;
  RowActionList glyphs_;
};

class ReactionChipsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the thread")
  // Bumped whenever the chips change (the view binds `chipsIn(Qt.uiLanguage, revision)`).
  Q_PROPERTY(int revision READ revision NOTIFY changed)
  Q_PROPERTY(bool more READ more NOTIFY changed)
  // The pointer region is needed: names are fetched on hover.
  Q_PROPERTY(bool wantsNames READ wantsNames NOTIFY changed)

 public:
  using NameOf = std::function<QString(const QString&)>;
  explicit ReactionChipsModel(NameOf nameOf, QObject* parent = nullptr);

  void setChoice(ReactionChoice choice);
  int revision() const { return revision_; }
  // [{emoji, count, selected, label, tooltip}] in the order of the tallies, texts in `locale`.
  Q_INVOKABLE QVariantList chipsIn(const QString& locale, int revision = 0) const;
  bool more() const { return names_.choice().more(); }
  bool wantsNames() const { return reactorsWanted(names_.choice()); }
  const ReactorNames& names() const { return names_; }

  Q_INVOKABLE void tap(const QString& emoji);
  Q_INVOKABLE void pointerEntered() { names_.pointerEntered(); }
  Q_INVOKABLE void pointerLeft() { names_.pointerLeft(); }
  // "Add reaction": the full emoji picker.
  Q_INVOKABLE void pickMore(QQuickItem* context);
  // The reactors sheet, once the names are in (or the fetch failed).
  Q_INVOKABLE void showReactorsFrom(QQuickItem* view);

 signals:
  void changed();

 private:
  static QCoro::Task<void> showReactorsOf(QPointer<ReactionChipsModel> self, QPointer<QQuickItem> view,
                                          OverlayPresenter* overlays);

  NameOf nameOf_;
  ReactorNames names_;
  int revision_ = 0;
};

// A message's reaction choice for the quick reactions row: its cells, and what a pick does.
class ReactionTarget : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the thread kit")
  Q_PROPERTY(bool more READ more CONSTANT)

 public:
  // `labelOf` names an emoji in a language (the emoji itself when it is not known).
  using LabelOf = std::function<QString(const QString& emoji, const QString& locale)>;
  ReactionTarget(ReactionChoice choice, LabelOf labelOf, QObject* parent = nullptr)
      : QObject(parent), choice_(std::move(choice)), labelOf_(std::move(labelOf)) {}

  const ReactionChoice& choice() const { return choice_; }
  bool more() const { return choice_.more(); }
  // [{emoji, selected, label}] of the quick set that the choice offers.
  Q_INVOKABLE QVariantList cellsIn(const QString& locale) const;
  Q_INVOKABLE void pick(const QString& emoji) { choice_.toggle(emoji); }
  // The full picker (its choice toggled when it gives an emoji).
  Q_INVOKABLE void pickMore(QQuickItem* context);

 private:
  ReactionChoice choice_;
  LabelOf labelOf_;
};

class ThreadKit : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit ThreadKit(LinkPorts ports, QObject* parent = nullptr) : QObject(parent), ports_(ports) {}
  static void install(ThreadKit* kit);
  static ThreadKit* create(QQmlEngine* qml, QJSEngine* js);
  static ThreadKit* current();

  const LinkPorts& ports() const { return ports_; }

  // The clipboard and the "Text copied" toast (while `view` is there).
  Q_INVOKABLE void copyText(QQuickItem* view, const QString& text);
  // The message's menu at `at` (a point in the window, or undefined: under the message, or the
  // actions sheet on a compact window), "Copy" of the selection first when `row` holds part of it.
  Q_INVOKABLE void showMessageMenu(QQuickItem* context, ravok::design::MessageActionSet* actions, const QVariant& at,
                                   ravok::design::ThreadSelection* selection = nullptr, int row = -1);
  // The thread's own menu: "Copy" of the selection, when there is one.
  Q_INVOKABLE void showSelectionMenu(QQuickItem* context, ravok::design::ThreadSelection* selection,
                                     const QVariant& at);
  // A hover glyph was pressed: React opens the reaction popover beside `trigger` with the bar held
  // up meanwhile; any other glyph runs its verb.
  Q_INVOKABLE void pressGlyph(QQuickItem* trigger, ravok::design::MessageActionSet* actions, int index,
                              ravok::design::MessageHoverState* bar = nullptr);
  // The reaction popover beside `trigger`; completes when the reaction was toggled or dismissed.
  QCoro::Task<void> pickReaction(QPointer<QQuickItem> trigger, ReactionChoice choice);
  // The full emoji picker; its emoji toggled.
  QCoro::Task<void> pickFromPicker(QPointer<QQuickItem> context, ReactionChoice choice);

  // Names an emoji for the quick reactions; the emoji catalogue's name in the language (the emoji
  // itself before the catalogue is loaded or for one it does not know) when not set.
  std::function<QString(const QString& emoji, const QString& locale)> labelOf;
  // Opens the full emoji picker from `context`, giving the emoji picked or nothing; when not set,
  // the design system's picker over `emojiPrefs` in the view's language.
  std::function<QCoro::Task<std::optional<QString>>(QPointer<QQuickItem> context)> emojiPicker;
  settings::EmojiPrefsService* emojiPrefs = nullptr;

 private:
  LinkPorts ports_;
};

// The texts and rules of the thread views, in the language the view passes (Qt.uiLanguage).
class ThreadRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  enum Kind { Community, Secret, DirectOrGroup };
  Q_ENUM(Kind)

  using QObject::QObject;

  Q_INVOKABLE QString glyphLabel(int kind, const QString& locale) const;
  // The community line's wording follows whether Enter sends (desktop platforms).
  Q_INVOKABLE QString threadLine(int kind, bool enterSends, const QString& locale) const;
  Q_INVOKABLE QString botReadsLine(const QString& label, const QString& locale) const;
  // Enter sends in the composer where the theme's platform is a desktop one.
  Q_INVOKABLE bool enterSends() const;
  Q_INVOKABLE bool liveInkWhite(const QColor& ground) const;
  // A message's time stamp; `time` a date or undefined.
  Q_INVOKABLE QString messageTime(const QVariant& time, const QString& locale, bool use24HourClock,
                                  const QString& suffix) const;
  // The community sheet with its bots (labels, in order; empty: a server without bots reading).
  Q_INVOKABLE void showCommunitySheet(const QVariant& bots, bool hasBots) const;
};

// The catalogue's name of `emoji` in `locale`, or the emoji itself.
QString catalogueLabel(const QString& emoji, const QString& locale);

// The reactors sheet's content: [{emoji, count, rows: [{id, name, you}]}].
QVariantList reactorSections(const ReactionTallies& tallies, const QString& myId,
                             const std::function<QString(const QString&)>& nameOf);
// Opens the reactors sheet over `overlays`; completes when it closes.
QCoro::Task<void> showReactors(OverlayPresenter& overlays, ReactionTallies tallies, QString myId,
                               std::function<QString(const QString&)> nameOf);

}  // namespace ravok::design

Q_DECLARE_METATYPE(ravok::design::MentionRunList)
