// The slash menu's rules, its keys, the command form's keys and fields, the picker's search, the
// texts in both languages and the per-bot command list.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSignalSpy>

#include "core/network/api_exception.h"
#include "l10n/app_localizations.h"
#include "shared/bots/blank_picker_model.h"
#include "shared/bots/bot_commands_cubit.h"
#include "shared/bots/bot_texts.h"
#include "shared/bots/bot_views.h"
#include "shared/bots/command_form_model.h"
#include "shared/bots/slash_menu_model.h"
#include "support/model_checker.h"
#include "support/task_helpers.h"

using namespace ravok;
using namespace ravok::bots;
using composer::CommandDraft;

namespace {

// Strings are looked up by language code on each call, so an expected text depends on the language
// a test names and not on the machine's locale.
l10n::AppLocalizations en() { return l10n::AppLocalizations::lookup("en"); }
l10n::AppLocalizations tr() { return l10n::AppLocalizations::lookup("tr"); }

// Builds an optional text blank unless told otherwise. The description is left empty here, and the
// picker test relies on that when it expects a blank's name as the title.
CommandBlank blank(const char* name, BlankKind kind = BlankKind::text, bool required = false,
                   QStringList choices = {}) {
  return CommandBlank{name, QString(), kind, required, choices};
}

// Both constructor arguments and the fields are set: the constructor gets the username when the
// display name is empty, while displayName itself stays empty. That leaves "mod" findable by its
// username and commands alone. Names go through fromUtf8 because "İlker" is not ASCII.
CommandBot bot(const char* id, const char* username, const char* displayName, QList<BotCommand> commands) {
  CommandBot b(id, QString::fromUtf8(displayName).isEmpty() ? username : displayName);
  b.username = username;
  b.displayName = QString::fromUtf8(displayName);
  b.commands = std::move(commands);
  return b;
}

// The bots are built once and returned by reference, so callers may keep that reference. The
// overlaps matter to the cases below: "roll" belongs to two bots, "kick" and "Kick" differ only in
// case, "İlker" tries the folding and "mod" has no display name. Changing a command shifts the row
// counts and highlight indexes tested later.
const QList<CommandBot>& menu() {
  static const QList<CommandBot> bots{
      bot("b1", "dice", "Dice Roller", {{"roll", {}}, {"flip", {}}}),
      bot("b2", "ilker", "İlker", {{"ping", {}}}),
      bot("b3", "mod", "", {{"roll", {}}, {"kick", {}}, {"Kick", {}}}),
  };
  return bots;
}

// "b1:roll,flip b3:roll" for the groups of a query.
std::string groupsOf(const QString& text) {
  // Text that is no query gives "no query", while a query that matches nothing gives an empty
  // string. Keeping the two apart lets the cases tell a closed menu from an empty one.
  const std::optional<SlashQuery> query = activeSlashQuery(text);
  if (!query) return "no query";
  QStringList out;
  for (const SlashMenuGroup& g : slashMenuGroups(menu(), *query)) {
    QStringList names;
    for (const BotCommand& c : g.commands) names << c.name;
    out << g.bot.userId + ':' + names.join(',');
  }
  return out.join(' ').toStdString();
}

// A query needs the slash as its very first character. The word runs to the first whitespace,
// which also marks it complete, and the whole run of whitespace is skipped: "/roll \t 6 sides"
// gives the word "roll" and the rest "6 sides". A slash followed by a space is still a query,
// complete with an empty word.
TEST(SlashQuery, Parsing) {
  const struct {
    const char* text;
    std::optional<SlashQuery> query;
  } cases[] = {
      {"/", SlashQuery{"", false, ""}},
      {"/ro", SlashQuery{"ro", false, ""}},
      {"/roll ", SlashQuery{"roll", true, ""}},
      {"/roll \t 6 sides", SlashQuery{"roll", true, "6 sides"}},
      {"/roll\n6", SlashQuery{"roll", true, "6"}},
      {"/ x", SlashQuery{"", true, "x"}},
      {" /roll", std::nullopt},
      {"roll", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(activeSlashQuery(c.text), c.query) << c.text;
  // The key is the word, with "=" in front once the word is complete, and the rest is left out. So
  // "/roll" and "/roll " have different keys, while "/roll 6" and "/roll 6 sides" share "=roll".
  // The menu keeps its highlight and its dismissal for as long as the key stays the same.
  EXPECT_EQ(SlashQuery({"roll", false, ""}).key(), "roll");
  EXPECT_EQ(SlashQuery({"roll", true, "x"}).key(), "=roll");
}

// An unfinished word matches in two ways: as the start of a command name, which lists that
// command, or as the start of the bot's username or of a word in its display name, which lists all
// its commands. For "/ro" the bot b1 matches through "Roller" and so lists flip too, while b3
// lists roll alone. Bots and commands keep the order they were given in.
TEST(SlashQuery, GroupingFoldingAndTheAutomaticPick) {
  const struct {
    const char* text;
    const char* groups;
  } cases[] = {
      {"/", "b1:roll,flip b2:ping b3:roll,kick,Kick"},
      {"/ro", "b1:roll,flip b3:roll"},  // "Dice Roller" lists all of its commands
      {"/fl", "b1:flip"},
      {"/ROLL", "b1:roll,flip b3:roll"},  // the word is folded...
      {"/K", "b3:kick"},                  // ...the names are not
      {"/dice", "b1:roll,flip"},          // the username lists all the bot's commands
      {"/roller", "b1:roll,flip"},        // a word of the display name
      {"/oller", ""},                     // only word starts
      {"/İl", "b2:ping"},                 // İ folds to i
      {"/ıl", "b2:ping"},                 // and ı too
      {"/roll ", "b1:roll b3:roll"},      // complete: exact names only
      {"/dice ", ""},                     // a complete bot name lists nothing
      {"/flip x", "b1:flip"},
      {" /roll", "no query"},
  };
  for (const auto& c : cases) EXPECT_EQ(groupsOf(c.text), c.groups) << c.text;

  // The query is dereferenced unchecked, so texts passed here must start with a slash. A pick
  // needs a complete word and exactly one bot with a command of that name: "/flip " gives b1/flip,
  // but "/roll " fits both b1 and b3 and gives none.
  const auto picked = [](const char* text) -> std::string {
    const auto pair = pickedByTyping(menu(), *activeSlashQuery(text));
    return pair ? (pair->first.userId + '/' + pair->second.name).toStdString() : "none";
  };
  EXPECT_EQ(picked("/flip "), "b1/flip");
  EXPECT_EQ(picked("/flip 3 times"), "b1/flip");
  EXPECT_EQ(picked("/flip"), "none");   // not complete
  EXPECT_EQ(picked("/roll "), "none");  // two bots have it
  EXPECT_EQ(picked("/nope "), "none");
}

TEST(SlashMenu, HighlightDismissalAndKeys) {
  // The argument true turns on the highlight and the keys; the touch test below passes false.
  SlashMenuModel model(true);
  // The checker is attached before the bots are set, so the row changes made by the later setText
  // calls happen while it watches.
  test::ModelChecker checker(&model);
  model.setBots(menu());
  QList<QString> picks;
  QObject::connect(&model, &SlashMenuModel::picked,
                   [&](const CommandBot& b, const BotCommand& c) { picks << b.userId + '/' + c.name; });
  // Sends a press without modifiers. The result tells whether the menu used the key; false leaves
  // it to the composer.
  const auto key = [&](int k) { return model.handleKey(k, {}); };
  model.setText("hello");
  EXPECT_FALSE(model.shown());
  EXPECT_FALSE(key(Qt::Key_Down));  // no query: the composer gets the key
  model.setText("/");
  EXPECT_TRUE(model.shown());
  // Three headings and six commands make nine rows, but highlighted() counts commands alone and
  // runs from 0 to 5. highlightedRow() is the one that counts headings, so the two must not be
  // mixed.
  EXPECT_EQ(model.rowCount(), 3 + 6);  // headings are not command rows
  EXPECT_EQ(model.highlighted(), 0);
  EXPECT_TRUE(key(Qt::Key_Up));  // wraps to the last
  EXPECT_EQ(model.highlighted(), 5);
  EXPECT_TRUE(key(Qt::Key_Down));
  EXPECT_EQ(model.highlighted(), 0);
  EXPECT_FALSE(model.handleKey(Qt::Key_Down, {}, /*pressed=*/false));  // releases pass
  EXPECT_FALSE(key(Qt::Key_A));
  // Two steps down from roll at 0 reach index 2, which is b2's ping: the highlight crosses from
  // one bot's group to the next without stopping on the heading.
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  EXPECT_TRUE(key(Qt::Key_Tab));  // Tab picks like Enter
  // Neither pick closes the menu or moves the highlight, so Enter picks the same command that Tab
  // did. Hiding the menu after a pick is left to whoever receives the signal.
  EXPECT_TRUE(key(Qt::Key_Enter));
  EXPECT_EQ(picks, (QList<QString>{"b2/ping", "b2/ping"}));
  // The role is read by row, so it needs highlightedRow(): ping is command 2 but sits at row 4,
  // after two headings and two commands.
  EXPECT_EQ(model.data(model.index(model.highlightedRow()), SlashMenuModel::HighlightedRole), true);

  // A new word brings the highlight back to the first row; typing in the rest keeps it.
  model.setText("/r");
  // The key went from an empty word to "r", so the highlight falls from 2 back to 0. The next
  // step, from "/r" to "/ro", does the same after one Down.
  EXPECT_EQ(model.highlighted(), 0);
  key(Qt::Key_Down);
  model.setText("/ro");
  EXPECT_EQ(model.highlighted(), 0);
  // The space changes the key from "ro" to "=roll" and leaves two commands, b1's and b3's roll.
  // Down moves to the second, and adding "6" leaves the key alone, so the choice of b3 survives
  // while the arguments are typed.
  model.setText("/roll ");
  key(Qt::Key_Down);
  model.setText("/roll 6");
  EXPECT_EQ(model.highlighted(), 1);

  // Escape hides the menu until the key changes.
  EXPECT_TRUE(key(Qt::Key_Escape));
  EXPECT_FALSE(model.shown());
  EXPECT_FALSE(key(Qt::Key_Return));  // Enter reaches the composer
  // More text after the word keeps the key "=roll", so the dismissal holds. Deleting back to
  // "/roll" makes the key "roll", which brings the menu back with the highlight at the first
  // command.
  model.setText("/roll 6 sides");
  EXPECT_FALSE(model.shown());
  model.setText("/roll");
  EXPECT_TRUE(model.shown());
  EXPECT_EQ(model.highlighted(), 0);

  // A complete word naming nothing shows nothing; Enter goes to the composer.
  model.setText("/nope ");
  EXPECT_FALSE(model.shown());
  EXPECT_FALSE(key(Qt::Key_Return));

  // The pointer highlights and picks.
  model.setText("/");
  // hover and pick take a command index and not a row. Index 4 is b3's kick: roll and flip are 0
  // and 1, ping is 2, and b3's roll is 3.
  model.hover(4);
  EXPECT_EQ(model.highlighted(), 4);
  model.pick(4);
  EXPECT_EQ(picks.last(), "b3/kick");
}

// Without a highlight there is nothing for Enter to pick, so even Escape is passed on while the
// menu is shown. The index stays at -1 and a hover does not change it.
TEST(SlashMenu, OnTouchNothingIsHighlightedAndKeysPass) {
  SlashMenuModel model(false);
  model.setBots(menu());
  model.setText("/");
  EXPECT_TRUE(model.shown());
  EXPECT_EQ(model.highlighted(), -1);
  for (int k : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return, Qt::Key_Escape}) EXPECT_FALSE(model.handleKey(k, {}));
  model.hover(2);
  EXPECT_EQ(model.highlighted(), -1);
}

// The command form: its fields, "More", and its keys.
struct Form {
  // Holds a form model and records what it asks for. A draft whose command has no name counts as
  // not given, and a fresh one is then made for the command. The connections capture this, so a
  // Form has to stay where it was built.
  explicit Form(BotCommand command, bool enterSends = true, CommandDraft draft = {})
      : model(draft.command().name.isEmpty() ? CommandDraft(bot("b1", "dice", "Dice", {command}), command) : draft,
              CommandFormModel::Setting{{}, 400, false, enterSends}) {
    QObject::connect(&model, &CommandFormModel::sendRequested, [this](const CommandDraft& d) { sent << d; });
    QObject::connect(&model, &CommandFormModel::closeRequested, [this] { ++closed; });
    QObject::connect(&model, &CommandFormModel::focusRequested, [this](const QString& n) { focused << n; });
    QObject::connect(&model, &CommandFormModel::pickerRequested, [this](const QString& n) { pickers << n; });
  }
  // Always sends a press. The blank's name goes with FormFocus::blank; handleKey takes both from
  // the caller, so a test can name any blank as focused without a view.
  FormKeyOutcome key(int k, FormFocus focus = FormFocus::form, const QString& blank = {},
                     Qt::KeyboardModifiers mods = {}, bool composing = false, bool repeat = false) {
    return model.handleKey(k, mods, true, repeat, focus, blank, composing);
  }
  // Gives the names of the blanks on view in the form's own order, so hidden optional blanks are
  // missing from the list.
  QStringList shown() const {
    QStringList names;
    for (const CommandBlank& b : model.shownBlanks()) names << b.name;
    return names;
  }
  CommandFormModel model;
  // Drafts, focus requests and picker requests are kept in the order they were asked for, which
  // lets the key tests check the whole walk through the form and not just its last step.
  QList<CommandDraft> sent;
  int closed = 0;
  QStringList focused;
  QStringList pickers;
};

TEST(CommandForm, FieldsAndMore) {
  // No blanks: ready at once, Enter on the form's own node sends.
  Form bare(BotCommand{"ping", {}});
  EXPECT_TRUE(bare.model.ready());
  // An empty name means that no blank takes the focus and the form itself does, which is why the
  // Enter below is sent with the default focus.
  EXPECT_EQ(bare.model.firstFocus(), "");
  EXPECT_EQ(bare.key(Qt::Key_Return), FormKeyOutcome::sent);

  // Only optional blanks: all shown, no "More".
  Form optional(BotCommand{"say", {blank("text"), blank("times", BlankKind::wholeNumber)}});
  EXPECT_EQ(optional.shown(), (QStringList{"text", "times"}));
  // With no required blank there is nothing to put in front, so the optional blanks are not held
  // back and no names are left for "More".
  EXPECT_EQ(optional.model.moreNames(), "");

  // Required first; "More" names every optional blank and shows them.
  Form kick(
      BotCommand{"kick", {blank("user", BlankKind::member, true), blank("reason"), blank("days", BlankKind::number)}});
  test::ModelChecker checker(&kick.model);
  EXPECT_EQ(kick.shown(), QStringList{"user"});
  EXPECT_EQ(kick.model.moreNames(), "reason, days");
  EXPECT_EQ(kick.model.firstFocus(), "user");
  // Showing more takes the model from one row to three while the checker watches. The row indexes
  // 1 and 2 used further down exist only after this call.
  kick.model.showMore();
  EXPECT_EQ(kick.shown(), (QStringList{"user", "reason", "days"}));
  EXPECT_EQ(kick.model.moreNames(), "");

  // An optional blank filled from the typed rest shows the optional blanks from the start.
  const BotCommand say{"say", {blank("who", BlankKind::member, true), blank("what")}};
  // Here the optional blank comes first in the command, so withFirstBlank puts "hello" into
  // "what". Were the optional blanks hidden at the start, the user would not see the text already
  // typed.
  const BotCommand sayFirst{"say", {blank("what"), blank("who", BlankKind::member, true)}};
  Form filled(sayFirst, true, CommandDraft(bot("b1", "d", "D", {sayFirst}), sayFirst).withFirstBlank("hello"));
  EXPECT_TRUE(filled.model.more());
  Form unfilled(say);
  EXPECT_FALSE(unfilled.model.more());

  // Number fields let in only signs, digits, points and commas; the typed value decides validity.
  const QModelIndex days = kick.model.index(2);
  // Row 2 is "days" because showMore has run. The index is kept across the edits below, which
  // change values and not rows.
  EXPECT_EQ(kick.model.data(days, CommandFormModel::InputPatternRole), "[-+0-9.,]*");
  EXPECT_EQ(kick.model.data(kick.model.index(1), CommandFormModel::InputPatternRole), "");
  // The pattern lets "1,2,3" through because it checks characters alone, so the value must be
  // judged separately. "3,5" is accepted with the comma as decimal point and goes out as 3.5.
  kick.model.setText("days", "1,2,3");
  EXPECT_TRUE(kick.model.data(days, CommandFormModel::InvalidRole).toBool());
  kick.model.setText("days", "3,5");
  EXPECT_FALSE(kick.model.data(days, CommandFormModel::InvalidRole).toBool());
  // A valid optional number does not make the form ready while the required "user" is missing.
  EXPECT_FALSE(kick.model.ready());
  kick.model.pickValue("user", "u1", "Ada");
  EXPECT_TRUE(kick.model.ready());
  // A picked value is sent by its id, "u1", and the label "Ada" is for display. A blank that was
  // never filled, here "reason", is left out of the object and not sent as empty.
  EXPECT_EQ(kick.model.draft().wireBlanks(), (QJsonObject{{"user", "u1"}, {"days", 3.5}}));
  EXPECT_FALSE(kick.model.data(kick.model.index(0), CommandFormModel::ClearableRole).toBool());  // required
  // A second pick replaces the first, which is how a required blank is changed, as it can't be
  // cleared.
  kick.model.pickValue("user", "u2", "Bo");
  EXPECT_EQ(kick.model.data(kick.model.index(0), CommandFormModel::PickedRole), "Bo");
}

TEST(CommandForm, Keys) {
  const BotCommand roll{
      "roll", {blank("sides", BlankKind::wholeNumber, true), blank("who", BlankKind::member, true), blank("note")}};
  // "note" is optional and showMore is not called here; its name serves below as a focus that is
  // neither missing nor required.
  Form f(roll);
  // Escape closes from anywhere in the form; releases and repeats count for nothing.
  EXPECT_EQ(f.key(Qt::Key_Escape, FormFocus::blank, "sides"), FormKeyOutcome::closed);
  EXPECT_EQ(f.model.handleKey(Qt::Key_Escape, {}, false, false, FormFocus::form, {}, false), FormKeyOutcome::ignored);
  EXPECT_EQ(f.key(Qt::Key_Return, FormFocus::form, {}, {}, false, /*repeat=*/true), FormKeyOutcome::ignored);
  // Two Escapes were sent, one press and one release, and only the press counted.
  EXPECT_EQ(f.closed, 1);
  // Enter walks to the first missing blank, then opens a focused picker box's sheet.
  EXPECT_EQ(f.key(Qt::Key_Return, FormFocus::blank, "note"), FormKeyOutcome::focused);
  // For a whole number "1.5" is given but invalid. Enter from "who" goes back to "sides", because
  // the first blank needing attention is taken in form order, even though "who" is missing as
  // well.
  f.model.setText("sides", "1.5");  // given but invalid comes first
  EXPECT_EQ(f.key(Qt::Key_Enter, FormFocus::blank, "who"), FormKeyOutcome::focused);
  // A leading plus is accepted, so "sides" is now done and Enter moves on to "who". With "who"
  // focused and still missing, the next Enter opens its picker, since Enter has no text to wait
  // for there.
  f.model.setText("sides", "+12");
  EXPECT_EQ(f.key(Qt::Key_Return, FormFocus::blank, "sides"), FormKeyOutcome::focused);
  EXPECT_EQ(f.key(Qt::Key_Return, FormFocus::blank, "who"), FormKeyOutcome::pickerOpened);
  // Three focus requests match the three "focused" outcomes. Opening the picker adds nothing here;
  // it is reported through the other signal.
  EXPECT_EQ(f.focused, (QStringList{"sides", "sides", "who"}));
  EXPECT_EQ(f.pickers, QStringList{"who"});
  // From here the form is ready, so each "ignored" below is due to the key, the modifier, the
  // composition or the focus, and not to a missing blank.
  f.model.pickValue("who", "u1", "Ada");
  // Shift+Enter, an input method's composition, a focus outside the form: never sent.
  EXPECT_EQ(f.key(Qt::Key_Return, FormFocus::blank, "note", Qt::ShiftModifier), FormKeyOutcome::ignored);
  EXPECT_EQ(f.key(Qt::Key_Return, FormFocus::blank, "note", {}, /*composing=*/true), FormKeyOutcome::ignored);
  EXPECT_EQ(f.key(Qt::Key_Return, FormFocus::outside), FormKeyOutcome::ignored);
  EXPECT_EQ(f.key(Qt::Key_A, FormFocus::blank, "note"), FormKeyOutcome::ignored);
  EXPECT_TRUE(f.sent.isEmpty());
  EXPECT_EQ(f.key(Qt::Key_Return, FormFocus::blank, "note"), FormKeyOutcome::sent);
  ASSERT_EQ(f.sent.size(), 1);
  // The text "+12" goes out as the number 12, and the empty optional "note" is left out.
  EXPECT_EQ(f.sent[0].wireBlanks(), (QJsonObject{{"sides", 12}, {"who", "u1"}}));

  // Without Enter-sends only Escape counts.
  Form phone(roll, false);
  // Return is ignored although "sides" is missing: with Enter-sends off it neither sends nor walks
  // to the next blank.
  EXPECT_EQ(phone.key(Qt::Key_Return, FormFocus::blank, "sides"), FormKeyOutcome::ignored);
  EXPECT_EQ(phone.key(Qt::Key_Escape), FormKeyOutcome::closed);
}

TEST(CommandForm, PickersByKindAndTheirSearch) {
  BlankSources sources;
  QHash<QString, QString> shown;
  // Ten people plus the two added below make twelve options. QHash keeps no order, so the order
  // checked later comes from sorting and not from insertion.
  for (int i = 0; i < 10; ++i) shown.insert(QString("u%1").arg(i), QString("Person %1").arg(i));
  shown.insert("ada", "Ada Lovelace");
  shown.insert("bot", "İzmir Bot");
  // The arguments are the shown names by id, the usernames by id, and the ids that are bots. For
  // "u1" the username repeats the shown name, so its detail is left out.
  sources.members = memberOptions(shown, {{"ada", "countess"}, {"u1", "Person 1"}}, {"bot"});
  sources.roles = roleOptions({{"r0", "@everyone", true}, {"r1", "Mods"}, {"r2", "Admins"}});
  const BotCommand use{"use",
                       {blank("who", BlankKind::member, true), blank("role", BlankKind::role),
                        blank("ok", BlankKind::yesNo), blank("size", BlankKind::choice, false, {"s", "m"}),
                        blank("where", BlankKind::channel), blank("n", BlankKind::number)}};
  CommandFormModel model(CommandDraft(bot("b1", "d", "D", {use}), use), {sources, 400, false, true});
  EXPECT_EQ(model.pickerFor("n"), nullptr);  // typed kinds have no picker

  // The caller owns the picker that pickerFor returns. A choice is written into the form model, so
  // the model has to outlive its pickers; being declared earlier, it is destroyed after them.
  std::unique_ptr<BlankPickerModel> who(model.pickerFor("who"));
  test::ModelChecker checker(who.get());
  EXPECT_TRUE(who->searchable());  // more than eight
  EXPECT_EQ(who->shownOptions().first().label, "Ada Lovelace");
  EXPECT_EQ(who->shownOptions()[1].label, "İzmir Bot");  // folded: "izmir" sorts before "person"
  EXPECT_TRUE(who->shownOptions()[1].isBot);
  EXPECT_EQ(who->shownOptions().first().detail, "@countess");
  EXPECT_EQ(who->shownOptions()[3].detail, std::nullopt);  // a username equal to the shown name
  // Sets the search on the shared picker and joins the labels left. The search stays set
  // afterwards, so it has to be cleared before the full list is used again.
  const auto labels = [&](const char* search) {
    who->setSearch(search);
    QStringList out;
    for (const BlankOption& o : who->shownOptions()) out << o.label;
    return out.join('|').toStdString();
  };
  EXPECT_EQ(labels("count"), "Ada Lovelace");  // the detail finds the member
  EXPECT_EQ(labels("@count"), "");             // not with the "@"
  // The search is trimmed and folded, and it matches word starts in the label: " LOVE " finds
  // "Lovelace" but "ovelace" does not.
  EXPECT_EQ(labels(" LOVE "), "Ada Lovelace");
  EXPECT_EQ(labels("izmir"), "İzmir Bot");
  EXPECT_EQ(labels("ovelace"), "");
  who->setSearch("");
  EXPECT_EQ(who->rowCount(), 12);
  // choose takes an index into the options on view, here Ada as the first of the unfiltered list,
  // and writes her id straight into the form's draft.
  who->choose(0);
  EXPECT_EQ(model.draft().wireBlanks(), (QJsonObject{{"who", "ada"}}));

  std::unique_ptr<BlankPickerModel> role(model.pickerFor("role"));
  EXPECT_FALSE(role->searchable());
  EXPECT_EQ(role->rowCount(), 2);  // no @everyone
  std::unique_ptr<BlankPickerModel> ok(model.pickerFor("ok"));
  EXPECT_EQ(ok->data(ok->index(0), BlankPickerModel::KeyRole), "command-pick-yes");
  EXPECT_EQ(ok->data(ok->index(1), BlankPickerModel::KeyRole), "command-pick-no");
  ok->choose(1);
  // A "no" is a given value and goes out as false. A missing key would read as undefined, which is
  // not equal to false, so the two can't be confused here.
  EXPECT_EQ(model.draft().wireBlanks().value("ok"), false);
  std::unique_ptr<BlankPickerModel> size(model.pickerFor("size"));
  EXPECT_EQ(size->title(), "size");  // the name when there is no description
  EXPECT_EQ(size->rowCount(), 2);
  // Without a channel loader: nothing to pick.
  std::unique_ptr<BlankPickerModel> where(model.pickerFor("where"));
  EXPECT_TRUE(where->empty());
}

TEST(CommandForm, AChannelPickerLoadsOnce) {
  int loads = 0;
  bool fail = false;
  QList<BlankOption> channels;
  BlankSources sources;
  // The loader reads the three locals by reference, so each picker made below sees their values of
  // that moment. It has no co_await, so the result is there as soon as pickerFor returns and the
  // checks need no waiting. A throw is carried by the task and shows up as the picker's failed
  // state.
  sources.loadChannels = [&]() -> QCoro::Task<QList<BlankOption>> {
    ++loads;
    if (fail) throw std::runtime_error("offline");
    co_return channels;
  };
  const BotCommand go{"go", {blank("where", BlankKind::channel, true)}};
  CommandFormModel model(CommandDraft(bot("b1", "d", "D", {go}), go), {sources, 400, false, true});
  std::unique_ptr<BlankPickerModel> empty(model.pickerFor("where"));
  EXPECT_TRUE(empty->empty());  // a server with only secret channels offers none
  fail = true;
  std::unique_ptr<BlankPickerModel> failed(model.pickerFor("where"));
  EXPECT_TRUE(failed->failed());
  // Failed and empty exclude each other here, so a lost connection is not presented as a server
  // without channels.
  EXPECT_FALSE(failed->empty());
  fail = false;
  channels = {channelOption("c1", "general", false), channelOption("v1", "Lounge", true)};
  std::unique_ptr<BlankPickerModel> loaded(model.pickerFor("where"));
  // Three pickers made three loads: each loads for itself, so a failure or an old list is not
  // carried over to the next one opened.
  EXPECT_EQ(loads, 3);
  EXPECT_EQ(loaded->data(loaded->index(0), BlankPickerModel::LabelRole), "#general");
  EXPECT_EQ(loaded->data(loaded->index(0), BlankPickerModel::IconRole), "hash");
  EXPECT_EQ(loaded->data(loaded->index(1), BlankPickerModel::LabelRole), "Lounge");
  EXPECT_EQ(loaded->data(loaded->index(1), BlankPickerModel::IconRole), "speaker");
}

TEST(BotTexts, BothLanguages) {
  // Optional blanks stand in brackets, and the command's own order is kept, unlike in the form,
  // where the required blanks come first.
  EXPECT_EQ(blanksInShort(BotCommand{"kick",
                                     {blank("user", BlankKind::member, true), blank("reason"),
                                      blank("count", BlankKind::wholeNumber, true)}}),
            "user [reason] count");
  EXPECT_EQ(blanksInShort(BotCommand{"ping", {}}), "");

  const struct {
    AskerLineState state;
    const char* english;
    const char* turkish;
  } lines[] = {
      {AskerLineState::waiting, "Waiting for Dice… /roll", "Dice bekleniyor… /roll"},
      {AskerLineState::thinking, "Dice is thinking…", "Dice düşünüyor…"},
      {AskerLineState::noAnswer, "Dice didn't answer.", "Dice yanıt vermedi."},
      {AskerLineState::offline, "Dice is offline. Try again later.", "Dice çevrimdışı. Daha sonra tekrar dene."},
      {AskerLineState::switchedOff, "Dice is switched off.", "Dice kapatıldı."},
  };
  for (const auto& l : lines) {
    // The same line is rendered in both languages. The command's name appears only in the waiting
    // text; the other states speak of the bot alone.
    const AskerLine line{"c", {}, "b", "Dice", "roll", l.state};
    EXPECT_EQ(askerLineText(en(), line), l.english);
    EXPECT_EQ(askerLineText(tr(), line), l.turkish);
  }
  // A bot's name is plain text, never a place for further arguments.
  EXPECT_EQ(askerLineText(en(), AskerLine{"c", {}, "b", "%2 bot", "roll", AskerLineState::waiting}),
            "Waiting for %2 bot… /roll");

  const struct {
    BotCardFacts facts;
    QStringList english;
  } cards[] = {
      {{true, true, true}, {"This bot was deleted"}},
      {{false, true, true},
       {"Reads every message in the channels it can see",
        "This bot is switched off. It can't answer or play until it's switched back on."}},
      {{false, false, false}, {"Sees only its commands and mentions of it"}},
  };
  // A deleted bot gets a single line whatever the other two facts say. Otherwise the line on what
  // it can read comes first, followed by the one on being switched off if that applies.
  for (const auto& c : cards) EXPECT_EQ(botCardLines(en(), c.facts), c.english);
  EXPECT_EQ(botCardLines(tr(), {true, false, false}), QStringList{"Bu bot silindi"});
  EXPECT_EQ(usedCommandLine(en(), "Ada", "roll"), "Ada used /roll");
  EXPECT_EQ(usedCommandLine(tr(), "Ada", "roll"), "Ada, /roll komutunu kullandı");
  EXPECT_EQ(blankKindWord(tr(), BlankKind::wholeNumber), "tam sayı");
  EXPECT_EQ(blankKindWord(en(), BlankKind::yesNo), "yes/no");
  BotWords words;
  // The kind is passed as an int and the language as a code. The false means not required and adds
  // "optional"; with true, as below, the label ends after the kind.
  EXPECT_EQ(words.blankLabel("days", int(BlankKind::number), false, "en"), "days · number · optional");
  EXPECT_EQ(words.blankLabel("days", int(BlankKind::number), true, "tr"), "days · sayı");
  EXPECT_EQ(words.allCommands(9, "tr"), "9 komutun tümü");
  // A command line escapes the bot's words before they are marked up.
  const QString marked = words.commandLine("<b>x", "a & <i>b</i>", Qt::black, Qt::gray);
  EXPECT_TRUE(marked.contains("/&lt;b&gt;x"));
  EXPECT_TRUE(marked.contains("a &amp; &lt;i&gt;b&lt;/i&gt;"));
  EXPECT_TRUE(words.commandLine("ping", "", Qt::black, Qt::gray).contains("/ping</span>&nbsp;&nbsp;"));
}

TEST(BotCommands, TheCubitAndTheCardFoot) {
  // No profile reader: unavailable, and the foot shows nothing.
  BotCommandsCubit none("b1", {});
  EXPECT_EQ(none.state().phase, BotCommandsPhase::unavailable);
  // Loading without a reader changes nothing: the phase stays unavailable and does not become
  // failed.
  test::await(none.load());
  EXPECT_EQ(none.state().phase, BotCommandsPhase::unavailable);

  QJsonArray listed;
  int n = 6;
  qint64 count = 0;
  bool fail = false;
  // The reader takes n, count and fail by reference, so the values must be set before a cubit is
  // built. The command list and commandCount are filled separately, which lets the cases make them
  // disagree.
  const auto reader = [&](QString) -> QCoro::Task<network::ProfileDoor> {
    if (fail) throw network::ApiException("no", 404, QStringLiteral("NOT_FOUND"));
    network::ProfileDoor profile;
    for (int i = 0; i < n; ++i) profile.commands.append(QJsonObject{{"name", QString("c%1").arg(i)}});
    profile.commandCount = count;
    co_return profile;
  };
  // At most five commands get a line, and the count is the larger of the list's length and the
  // reported number. Six listed with a count of 0 give five lines and a total of 6; two listed
  // with a count of 9 give two lines and 9. With none listed the "all" entry stays hidden even at
  // a count of 4.
  const struct {
    int listed;
    qint64 count;
    int lines;
    bool all;
    int shownCount;
  } cases[] = {{3, 3, 3, false, 3}, {6, 0, 5, true, 6}, {2, 9, 2, true, 9}, {0, 4, 0, false, 4}};
  for (const auto& c : cases) {
    n = c.listed;
    count = c.count;
    auto* holder = new BotCommandsCubit("b1", reader);
    BotCommandsFootModel foot(holder);
    // The state is ready without a wait: loading starts as the objects are built, and this reader
    // finishes within its call.
    EXPECT_EQ(holder->state().phase, BotCommandsPhase::ready);
    EXPECT_EQ(foot.rowCount(), c.lines) << c.listed;
    EXPECT_EQ(foot.allShown(), c.all) << c.listed;
    EXPECT_EQ(foot.count(), c.shownCount);
    EXPECT_EQ(foot.shown(), c.lines > 0);
    // The foot does not free the cubit, and here it outlives it: the foot itself goes at the end
    // of the loop's turn.
    delete holder;
  }
  fail = true;
  BotCommandsCubit failed("b1", reader);
  // The reader's exception ends up in the state and does not reach the caller of load(), so
  // awaiting it here does not throw.
  test::await(failed.load());
  EXPECT_EQ(failed.state(), (BotCommandsState{BotCommandsPhase::failed, {}, 0}));
}

}  // namespace
