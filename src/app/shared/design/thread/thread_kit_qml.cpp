/*
 * Connects the thread's views to message menus, reaction picking, link text, reaction chips and
 * room wording. The views call in with items, indexes and variants; the code checks these, builds
 * an overlay description and runs the overlay as a detached task. Because a view or the kit can
 * vanish while an overlay is open, the tasks work from copies and weak pointers and test those
 * again after waiting. Models outside the kit reach it through `ThreadKit::current()`. The link
 * model keeps its html and its list of links in step, since link targets are resolved by index
 * into that list.
 */
#include "shared/design/thread/thread_kit_qml.h"

#include <QQmlEngine>
#include <QQuickWindow>

#include "core/base/qml_singleton.h"
#include "core/base/task.h"
#include "l10n/language_code.h"
#include "shared/design/emoji/show_emoji_picker.h"
#include "shared/design/theme/app_theme.h"
#include "shared/emoji/emoji_catalogue.h"

namespace ravok::design {

namespace {
// A locale without a table of its own gets the English one.
l10n::AppLocalizations tableFor(const QString& locale) {
  return l10n::AppLocalizations::lookup(l10n::isSupported(locale) ? locale : QStringLiteral("en"));
}
}  // namespace

void ThreadKit::install(ThreadKit* kit) { QmlSingleton<ThreadKit>::provide(kit); }
ThreadKit* ThreadKit::create(QQmlEngine*, QJSEngine*) { return QmlSingleton<ThreadKit>::create(); }
// May be null, so the callers below test it and then do nothing.
ThreadKit* ThreadKit::current() { return QmlSingleton<ThreadKit>::instance(); }

void ThreadKit::copyText(QQuickItem* view, const QString& text) { copyMessageText(ports_, view, text); }

namespace {
// Stands in for a real task where a start function must return one but the kit has gone.
QCoro::Task<void> nothing() { co_return; }

const QUrl kQuickReactions(QStringLiteral("qrc:/qt/qml/Ravok/Design/QuickReactionsRow.qml"));

// The spec is taken by value, so the coroutine frame owns it after `showMessageMenu` has returned.
QCoro::Task<void> showMenuOf(QPointer<ThreadKit> kit, MessageMenuSpec overlay) {
  co_await showMessageActions(*kit->ports().overlays, std::move(overlay));
}
}  // namespace

void ThreadKit::showMessageMenu(QQuickItem* context, MessageActionSet* actions, const QVariant& at,
                                ThreadSelection* selection, int row) {
  if (!actions || !context) return;
  MessageMenuSpec overlay;
  overlay.context = context;
  overlay.actions = actions->actions();
  // Without a usable point `at` stays unset.
  if (at.canConvert<QPointF>() && !at.isNull()) overlay.at = at.toPointF();
  if (context->window()) overlay.window = context->window()->size();
  // Without a selection the message counts as not selected and the selected text is empty.
  overlay.messageSelected = selection && selection->holds(row);
  overlay.selectedText = selection ? selection->selectedText() : QString();
  QPointer<QQuickItem> view(context);
  // The ports are copied and the view is held weakly, so the copy action does not depend on the
  // kit outliving the menu.
  LinkPorts ports = ports_;
  overlay.copy = [ports, view](const QString& text) { copyMessageText(ports, view, text); };
  QPointer<ThreadKit> self(this);
  // Runs when the menu asks for its reaction row, which may be after the kit has gone; the target
  // then has no `labelOf` and takes its labels from the emoji catalogue.
  overlay.quickReactions = [self, view](const ReactionChoice& choice) {
    auto* target = new ReactionTarget(choice, self ? self->labelOf : nullptr);
    // The row goes with the sheet's content; the target with the row.
    OverlayContent content;
    content.url = kQuickReactions;
    content.properties = {{"target", QVariant::fromValue<QObject*>(target)},
                          {"opener", QVariant::fromValue(view.data())}};
    // The target is created without a parent, so the end of the opening view is what schedules its
    // deletion.
    QObject::connect(view, &QObject::destroyed, target, &QObject::deleteLater);
    return content;
  };
  runDetached(QStringLiteral("Showing a message's menu"), showMenuOf(this, std::move(overlay)));
}

// An empty selection shows no menu. The text is read as the menu opens, so the action copies what
// was selected then.
void ThreadKit::showSelectionMenu(QQuickItem* context, ThreadSelection* selection, const QVariant& at) {
  if (!selection || selection->selectedText().isEmpty()) return;
  QPointer<QQuickItem> view(context);
  LinkPorts ports = ports_;
  RowActionsSpec overlay;
  overlay.context = context;
  overlay.actions = {copySelectionAction(selection->selectedText(),
                                         [ports, view](const QString& text) { copyMessageText(ports, view, text); })};
  if (at.canConvert<QPointF>() && !at.isNull()) overlay.at = at.toPointF();
  // Everything this coroutine needs comes in as a parameter: a capture would live in the closure,
  // which is destroyed when this method returns while the task may still be waiting.
  auto show = [](OverlayPresenter* overlays, RowActionsSpec overlay) -> QCoro::Task<void> {
    co_await overlays->showRowActions(std::move(overlay));
  };
  runDetached(QStringLiteral("Showing the selection's menu"), show(ports_.overlays, std::move(overlay)));
}

// Runs the glyph at `index` of the hover bar; an index outside the list does nothing. The react
// glyph opens the reaction popover when the message has reactions to offer, and otherwise falls
// through to its own `onSelected` like the others.
void ThreadKit::pressGlyph(QQuickItem* trigger, MessageActionSet* actions, int index, MessageHoverState* bar) {
  if (!actions || index < 0 || index >= actions->actions().glyphs.size()) return;
  const RowAction& glyph = actions->actions().glyphs[index];
  if (glyph.key == QLatin1String("message-menu-react") && actions->actions().reactions) {
    QPointer<ThreadKit> self(this);
    QPointer<QQuickItem> from(trigger);
    ReactionChoice choice = *actions->actions().reactions;
    // Handed over as a function to start later, so the kit is tested when it is called and not
    // here. The choice is copied, which lets it outlast the action set.
    StartTask pick = [self, from, choice]() -> QCoro::Task<void> {
      return self ? self->pickReaction(from, choice) : nothing();
    };
    runDetached(QStringLiteral("Picking a reaction"), heldWhile(bar, std::move(pick)));
    return;
  }
  if (glyph.onSelected) glyph.onSelected();
}

// The popover ends in one of three ways: no value means nothing was picked, an emoji is toggled,
// and an empty string asks for the full picker, which needs the trigger to be still there.
QCoro::Task<void> ThreadKit::pickReaction(QPointer<QQuickItem> trigger, ReactionChoice choice) {
  QPointer<ThreadKit> self(this);
  auto* target = new ReactionTarget(choice, labelOf);
  PopoverSpec overlay;
  overlay.trigger = trigger;
  overlay.content.url = kQuickReactions;
  overlay.content.properties = {{"target", QVariant::fromValue<QObject*>(target)}, {"inPopover", true}};
  overlay.label = qtTrId("messageMenuReact");
  overlay.width = 296;
  const std::optional<QVariant> picked = co_await ports_.overlays->showAnchoredPopover(std::move(overlay));
  // Comes before the early return, so the target is released whether or not something was picked.
  target->deleteLater();
  if (!picked || !self) co_return;
  const QString emoji = picked->toString();
  if (!emoji.isEmpty()) {
    choice.toggle(emoji);
  } else if (trigger) {
    co_await self->pickFromPicker(trigger, choice);
  }
}

// An `emojiPicker` set on the kit takes precedence over the standard one. After either wait only
// the local emoji and choice are used, not the kit's members.
QCoro::Task<void> ThreadKit::pickFromPicker(QPointer<QQuickItem> context, ReactionChoice choice) {
  std::optional<QString> emoji;
  if (emojiPicker) {
    emoji = co_await emojiPicker(context);
  } else {
    // The language comes from the engine of the context item; an unsupported one falls back to
    // English.
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    const QString language = engine ? engine->uiLanguage() : QString();
    emoji = co_await showEmojiPicker(*ports_.overlays, context, emojiPrefs,
                                     l10n::isSupported(language) ? language : QStringLiteral("en"));
  }
  // Toggled against the choice of the moment it opened: at twenty a new emoji is still refused.
  if (emoji) choice.toggle(*emoji);
}

// Cells follow the order of the quick set and leave out what may not be added. On a message
// already holding 20 distinct emoji, only the quick ones among them remain.
QVariantList ReactionTarget::cellsIn(const QString& locale) const {
  QVariantList cells;
  for (const QString& emoji : choice_.quick())
    cells << QVariantMap{{"emoji", emoji},
                         {"selected", choice_.isMine(emoji)},
                         {"label", labelOf_ ? labelOf_(emoji, locale) : catalogueLabel(emoji, locale)}};
  return cells;
}

void ReactionTarget::pickMore(QQuickItem* context) {
  ThreadKit* kit = ThreadKit::current();
  if (!kit || !context) return;
  runDetached(QStringLiteral("Picking a reaction"), kit->pickFromPicker(context, choice_));
}

void LinkTextModel::setText(const QString& text) {
  if (text_ == text) return;
  text_ = text;
  emit textChanged();
  // Runs given by a model hold the text already; their own change builds the html (a reused row
  // that gets both would otherwise lay its rich text out twice).
  if (!mentions_.canConvert<MentionRunList>()) rebuild();
}

// A variant that holds no run list clears the runs, and the html is then built from the plain text
// again.
void LinkTextModel::setMentions(const QVariant& mentions) {
  if (mentions == mentions_) return;
  mentions_ = mentions;
  emit mentionsChanged();
  std::optional<QList<mentions::MentionRun>> runs;
  if (mentions.canConvert<MentionRunList>()) runs = mentions.value<MentionRunList>().runs;
  MentionChipOptions options;
  options.handleTooltips = true;
  // The options are built afresh on each change, so the current setting has to be carried over or
  // the chips would lose it.
  options.openMember = opensMembers_;
  setMentionRuns(std::move(runs), std::move(options));
}

void LinkTextModel::setOpensMembers(bool opens) {
  if (opensMembers_ == opens) return;
  opensMembers_ = opens;
  emit opensMembersChanged();
  chipOptions_.openMember = opens;
  // Only html made from runs depends on this option; plain text needs no new layout.
  if (runs_) rebuild();
}

void LinkTextModel::setAccentInk(const QColor& color) {
  if (accentInk_ == color) return;
  accentInk_ = color;
  emit textChanged();
  rebuild();
}

void LinkTextModel::setMentionRuns(std::optional<QList<mentions::MentionRun>> runs, MentionChipOptions options) {
  runs_ = std::move(runs);
  chipOptions_ = std::move(options);
  rebuild();
}

// Builds the html from the runs when there are any, else from the text, with the hovered link and
// the accent ink applied. Without a theme the light colours are used.
void LinkTextModel::rebuild() {
  LinkSpans spans(hover_.hovered(), accentInk_.rgba());
  if (runs_) {
    const DesignColors colors = AppTheme::current() ? AppTheme::current()->colors()->set() : DesignColors::light();
    html_ = linkedMentionSpans(*runs_, colors, chipOptions_, spans);
  } else {
    html_ = spans.withLinks(text_);
  }
  // Read after the html is built through the same spans, and stored before the signal, so that a
  // listener resolving a target finds the links that belong to the new html.
  links_ = spans.links();
  emit htmlChanged();
}

// A target that is no link counts as leaving the last reported one. Going from link 0 to link 1
// calls `enter(1)` alone; going on to plain text calls `leave(1)` and clears `reported_`. The html
// is rebuilt only when the hover state really changed, which spares a layout on repeated reports.
void LinkTextModel::hoverTarget(const QString& target) {
  const std::optional<int> index = linkIndexOf(target);
  bool changed = false;
  if (index)
    changed = hover_.enter(*index);
  else if (reported_)
    changed = hover_.leave(*reported_);
  reported_ = index;
  if (changed) rebuild();
}

// The bound matters because a target can come from earlier html that held more links; such an
// index gives no address.
std::optional<QUrl> LinkTextModel::uriOf(const QString& target) const {
  const std::optional<int> index = linkIndexOf(target);
  if (!index || *index >= links_.size()) return std::nullopt;
  return links_[*index].uri;
}

QString LinkTextModel::addressOf(const QString& target) const {
  const std::optional<QUrl> uri = uriOf(target);
  return uri ? uri->toString() : QString();
}

// Empty unless this text opens members and the chip itself allows it.
QString LinkTextModel::memberOf(const QString& target) const {
  const std::optional<MentionChipTarget> chip = opensMembers_ ? mentionChipTarget(target) : std::nullopt;
  return chip && chip->opensMember ? chip->userId : QString();
}

void LinkTextModel::open(const QString& target, QQuickItem* view) {
  const std::optional<QUrl> uri = uriOf(target);
  ThreadKit* kit = ThreadKit::current();
  if (!uri || !kit) return;
  runDetached(QStringLiteral("Opening a link"), openLink(kit->ports(), view, *uri));
}

void LinkTextModel::showMenu(const QString& target, QQuickItem* view, const QVariant& at) {
  const std::optional<QUrl> uri = uriOf(target);
  ThreadKit* kit = ThreadKit::current();
  if (!uri || !kit) return;
  std::optional<QPointF> point;
  if (at.canConvert<QPointF>() && !at.isNull()) point = at.toPointF();
  runDetached(QStringLiteral("Showing a link's menu"), showLinkMenu(kit->ports(), view, *uri, point));
}

// The menu and glyphs are taken from `actions_`, since the parameter has been moved from. Members
// are initialised in the order they are declared, so `actions_` must stay declared ahead of them.
MessageActionSet::MessageActionSet(MessageActions actions, QObject* parent)
    : QObject(parent), actions_(std::move(actions)), menu_(actions_.menu), glyphs_(actions_.glyphs) {}

ReactionChipsModel::ReactionChipsModel(NameOf nameOf, QObject* parent) : QObject(parent), nameOf_(std::move(nameOf)) {
  // Capturing `this` holds because a fetch that ends after `names_` is destroyed sees its alive
  // flag cleared and does not call back. The revision goes up before the signal, so a listener
  // reads the new number.
  names_.onNamed = [this] {
    ++revision_;
    emit changed();
  };
}

void ReactionChipsModel::setChoice(ReactionChoice choice) {
  // The names take the choice first, so chips rebuilt on `changed` already see the new tallies.
  names_.setChoice(std::move(choice));
  ++revision_;
  emit changed();
}

// One chip per tally, in their order; the unnamed number has no effect on the result. For a tally
// that carries only a count, the tooltip equals the label until the names arrive, and `onNamed`
// then has the chips built again with them.
QVariantList ReactionChipsModel::chipsIn(const QString& locale, int) const {
  const l10n::AppLocalizations texts = tableFor(locale);
  const ReactionChoice& choice = names_.choice();
  QVariantList chips;
  for (const ReactionTally& tally : choice.tallies) {
    const qint64 count = tallyCount(tally);
    chips << QVariantMap{{"emoji", tally.emoji},
                         {"count", count},
                         {"selected", choice.isMine(tally.emoji)},
                         {"label", reactionChipLabel(texts, tally.emoji, count)},
                         {"tooltip", reactionNamesText(texts, tally, names_.named(), choice.myId, nameOf_)}};
  }
  return chips;
}

void ReactionChipsModel::tap(const QString& emoji) { names_.choice().toggle(emoji); }

void ReactionChipsModel::pickMore(QQuickItem* context) {
  ThreadKit* kit = ThreadKit::current();
  if (!kit || !context) return;
  runDetached(QStringLiteral("Picking a reaction"), kit->pickFromPicker(context, names_.choice()));
}

void ReactionChipsModel::showReactorsFrom(QQuickItem* view) {
  ThreadKit* kit = ThreadKit::current();
  if (!kit) return;
  runDetached(QStringLiteral("Showing the reactors"), showReactorsOf(this, view, kit->ports().overlays));
}

// Joins a fetch the pointer may have started, or starts one. If it fails, the sheet still opens
// with the tallies as they were. The model and the view are tested after the wait, as either may
// have gone meanwhile.
QCoro::Task<void> ReactionChipsModel::showReactorsOf(QPointer<ReactionChipsModel> self, QPointer<QQuickItem> view,
                                                     OverlayPresenter* overlays) {
  const ReactionTallies tallies = co_await self->names_.tallies();
  if (!self || !view) co_return;
  co_await showReactors(*overlays, tallies, self->names_.choice().myId, self->nameOf_);
}

// Falls back to the emoji itself when the catalogue is not loaded, has no entry for it, or has no
// name in that language.
QString catalogueLabel(const QString& emoji, const QString& locale) {
  const std::shared_ptr<const emoji::EmojiCatalogue> catalogue = emoji::EmojiCatalogue::loaded();
  const emoji::EmojiEntry* entry = catalogue ? catalogue->entryFor(emoji) : nullptr;
  if (!entry) return emoji;
  const QString name = entry->nameIn(l10n::currentLanguageCode(locale));
  return name.isEmpty() ? emoji : name;
}

// Lists every known id, unlike the tooltip, which stops at ten. A tally with a count of 5 and no
// ids gives a section showing 5 above no rows.
QVariantList reactorSections(const ReactionTallies& tallies, const QString& myId,
                             const std::function<QString(const QString&)>& nameOf) {
  QVariantList sections;
  for (const ReactionTally& tally : tallies) {
    QVariantList rows;
    for (const QString& id : tally.reactorIds)
      rows << QVariantMap{{"id", id}, {"name", nameOf ? nameOf(id) : id}, {"you", id == myId}};
    sections << QVariantMap{{"emoji", tally.emoji}, {"count", tallyCount(tally)}, {"rows", rows}};
  }
  return sections;
}

QCoro::Task<void> showReactors(OverlayPresenter& overlays, ReactionTallies tallies, QString myId,
                               std::function<QString(const QString&)> nameOf) {
  SheetSpec sheet;
  sheet.content.url = QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Design/ReactorsSheet.qml"));
  // The sections are built once, before the sheet opens, so an open sheet does not follow later
  // reactions.
  sheet.content.properties = {{"sections", reactorSections(tallies, myId, nameOf)}};
  co_await overlays.showAdaptiveSheet(std::move(sheet));
}

}  // namespace ravok::design

namespace ravok::design {

namespace {
// A number that matches neither case is treated as a community room.
RoomKind roomKindOf(int kind) {
  switch (kind) {
    case ThreadRules::Secret:
      return RoomKind::secret;
    case ThreadRules::DirectOrGroup:
      return RoomKind::directOrGroup;
    default:
      return RoomKind::text;
  }
}

// Owns its properties by value, as the caller passes a temporary that ends before the sheet
// closes.
QCoro::Task<void> openCommunitySheet(OverlayPresenter* overlays, QVariantMap properties) {
  SheetSpec sheet;
  sheet.content.url = QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Design/CommunityRoomSheet.qml"));
  sheet.content.properties = std::move(properties);
  co_await overlays->showAdaptiveSheet(std::move(sheet));
}
}  // namespace

QString ThreadRules::glyphLabel(int kind, const QString& locale) const {
  return roomGlyphLabel(tableFor(locale), roomKindOf(kind));
}

QString ThreadRules::threadLine(int kind, bool enterSends, const QString& locale) const {
  return roomThreadLine(tableFor(locale), roomKindOf(kind), enterSends);
}

QString ThreadRules::botReadsLine(const QString& label, const QString& locale) const {
  return roomBotReadsLine(tableFor(locale), label);
}

// Uses the theme's platform when there is a theme, else the one the program was built for. Enter
// sends on everything but iOS and Android.
bool ThreadRules::enterSends() const {
  const TargetPlatform platform = AppTheme::current() ? AppTheme::current()->platform() : buildTargetPlatform();
  return platform != TargetPlatform::ios && platform != TargetPlatform::android;
}

bool ThreadRules::liveInkWhite(const QColor& ground) const { return liveBadgeInkIsWhite(ground.rgba()); }

QString ThreadRules::messageTime(const QVariant& time, const QString& locale, bool use24HourClock,
                                 const QString& suffix) const {
  std::optional<QDateTime> when;
  // An invalid date counts as no time, so only the suffix, if there is one, is shown.
  if (time.canConvert<QDateTime>() && time.toDateTime().isValid()) when = time.toDateTime();
  return messageTimeText(when, l10n::isSupported(locale) ? locale : QStringLiteral("en"), use24HourClock, suffix);
}

void ThreadRules::showCommunitySheet(const QVariant& bots, bool hasBots) const {
  ThreadKit* kit = ThreadKit::current();
  if (!kit) return;
  runDetached(QStringLiteral("Showing the community sheet"),
              openCommunitySheet(kit->ports().overlays, {{"bots", bots.toStringList()}, {"hasBots", hasBots}}));
}

}  // namespace ravok::design
