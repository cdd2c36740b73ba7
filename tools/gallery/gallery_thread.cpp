/*
 * Supplies a fixed message thread to the gallery: a model of sample rows, a reaction chips model
 * for each row, and an action set made on request. The constructor installs a ThreadKit whose link
 * and clipboard ports do nothing, and the destructor takes it out again. Rows, chips and actions
 * are matched by row number alone, so the three must keep the same order.
 */
#include "gallery_thread.h"

#include <QDateTime>

#include "shared/design/overlays/qml_overlay_presenter.h"

namespace ravok::gallery {

namespace {
// Numbered from Qt::UserRole to stay clear of Qt's built-in roles; a new role also needs an entry
// in setItemRoleNames() below, or QML cannot read it by name.
enum Role { Text = Qt::UserRole, Sender, Name, Time, Mine, Edited, Deleted, Lit };

// The minutes count from 14:00 on the base date, so 41 becomes 14:41. The flags default to false,
// which lets a row stop at the last one it sets.
struct Sample {
  const char* sender;
  const char* name;
  const char* text;
  int minutes;
  bool mine = false;
  bool edited = false;
  bool deleted = false;
  bool lit = false;
};

// Newest first: the thread's list stands in reverse.
const Sample kSamples[] = {
    {"me", "Sen", "Sounds good. I'll bring the slides: www.example.com/slides?deck=2#intro", 41, true},
    {"grace", "Grace Hopper", "", 38, false, false, true},
    {"ismail", "İsmail Çelik", "Typed as text: <b>bold</b> & <img src=x> &amp; stay as written.", 35, false, true},
    {"ada", "Ada Lovelace",
     "The notes are up at https://ravok.example/notes/analytical-engine and the invite is ravok://bot/helper_bot", 30,
     false, false, false, true},
    {"sule", "Şule Yıldız", "Çok güzel! Yarın görüşürüz 🎉", 22},
};
}  // namespace

// One object fills three ports. A launch reports success without opening anything, the account is
// always "me", and opened links and copied text are dropped.
struct GalleryThread::Recorder final : design::UrlLauncher, design::LinkDoor, design::TextClipboard {
  bool launch(const QUrl&) override { return true; }
  std::optional<QString> signedInAccount() const override { return QString("me"); }
  void open(const QUrl&, QPointer<QQuickItem>, std::optional<QString>, std::function<void(QString)>) override {}
  void setText(const QString&) override {}
};

GalleryThread* GalleryThread::create(QQmlEngine*, QJSEngine*) { return new GalleryThread; }

// Runs before the members are destroyed, so the installed pointer is cleared while the kit still
// exists.
GalleryThread::~GalleryThread() { design::ThreadKit::install(nullptr); }

GalleryThread::GalleryThread(QObject* parent) : QObject(parent), recorder_(std::make_unique<Recorder>()) {
  // The kit gets raw pointers to the recorder, which therefore has to be created first.
  kit_ = std::make_unique<design::ThreadKit>(
      design::LinkPorts{design::QmlOverlayPresenter::current(), recorder_.get(), recorder_.get(), recorder_.get()});
  design::ThreadKit::install(kit_.get());
  model_.setItemRoleNames({{Text, "text"},
                           {Sender, "sender"},
                           {Name, "name"},
                           {Time, "time"},
                           {Mine, "mine"},
                           {Edited, "edited"},
                           {Deleted, "deleted"},
                           {Lit, "lit"}});
  const QDateTime base(QDate(2025, 1, 9), QTime(14, 0));
  const QString thumbs = QString::fromUtf8("\U0001F44D");
  const QString heart = QString::fromUtf8("\u2764\uFE0F");
  const QString party = QString::fromUtf8("\U0001F389");
  int row = 0;
  for (const Sample& sample : kSamples) {
    auto* item = new QStandardItem;
    item->setData(QString::fromUtf8(sample.text), Text);
    item->setData(QString::fromUtf8(sample.sender), Sender);
    item->setData(QString::fromUtf8(sample.name), Name);
    item->setData(base.addSecs(sample.minutes * 60), Time);
    item->setData(sample.mine, Mine);
    item->setData(sample.edited, Edited);
    item->setData(sample.deleted, Deleted);
    item->setData(sample.lit, Lit);
    model_.appendRow(item);
    auto* chips = new design::ReactionChipsModel(
        [](const QString& id) {
          // An id without an entry is shown as it is, so "me" stays "me".
          static const QHash<QString, QString> names{{"ada", "Ada Lovelace"}, {"grace", "Grace Hopper"}};
          return names.value(id, id);
        },
        this);
    design::ReactionChoice choice;
    choice.myId = "me";
    choice.onToggle = [](const QString&, bool) {};
    // The chips go by row number, so reordering the samples moves them to other messages. Row 0
    // lists its reactors by id; row 3 leaves the ids empty and gives only the numbers 12 and 3.
    if (row == 0) choice.tallies = {{thumbs, {"ada", "grace"}, {}, {}}, {heart, {"me"}, {}, {}}};
    if (row == 3) choice.tallies = {{party, {}, 12, true}, {thumbs, {}, 3, false}};
    chips->setChoice(choice);
    chips_ << chips;
    ++row;
  }
}

// A deleted message or a row outside the model leaves the verbs empty, but the caller still gets a
// set and not null. Editing and deleting are added only for the user's own messages.
design::MessageActionSet* GalleryThread::actionsFor(int row) {
  design::MessageVerbs verbs;
  const QStandardItem* item = model_.item(row);
  if (item && !item->data(Deleted).toBool()) {
    verbs.copyText = item->data(Text).toString();
    verbs.onReply = [] {};
    verbs.onForward = [] {};
    if (item->data(Mine).toBool()) {
      verbs.onEdit = [] {};
      verbs.onDelete = [] {};
    }
    verbs.reactions = chips_.value(row) ? chips_[row]->names().choice() : design::ReactionChoice{};
  }
  return new design::MessageActionSet(design::MessageActions::of(verbs), this);
}

// A row out of range gives null.
design::ReactionChipsModel* GalleryThread::chipsFor(int row) const { return chips_.value(row); }

}  // namespace ravok::gallery
