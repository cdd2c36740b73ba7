#pragma once
// The emoji picker's view model: the sections (recent emoji from the emoji preferences, then the
// catalogue's groups; or one section of search results), the grid's rows for the body's width, the
// highlighted cell moved by keys and hover, the tab marked by scrolling, jumps to sections, the
// skin-tone row, the preview strip, and picking (recorded in the recent list, answered in the
// current tone). The view is a list of the model's rows; it asks the model where to scroll.
//
// Without a catalogue (still loading, or the load failed) there are no sections and no tabs, and
// the tone buttons show the plain raised hand. Without an emoji preferences service there is no
// recent list and the chosen tone lasts as long as the picker.
//
// Main thread.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <memory>

#include "core/settings/sections_and_emoji.h"
#include "shared/design/emoji/emoji_picker_layout.h"
#include "shared/emoji/emoji_catalogue.h"

namespace ravok::design {

class EmojiPickerModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by showEmojiPicker")
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
  Q_PROPERTY(bool searching READ searching NOTIFY queryChanged)
  Q_PROPERTY(bool hasCatalogue READ hasCatalogue NOTIFY layoutChanged)
  Q_PROPERTY(bool noMatch READ noMatch NOTIFY layoutChanged)
  Q_PROPERTY(QStringList tabs READ tabs NOTIFY layoutChanged)
  Q_PROPERTY(int columns READ columns NOTIFY layoutChanged)
  Q_PROPERTY(qreal cellWidth READ cellWidth NOTIFY layoutChanged)
  Q_PROPERTY(qreal extent READ extent CONSTANT)
  Q_PROPERTY(bool desktop READ desktop CONSTANT)
  Q_PROPERTY(QString markedSection READ markedSection NOTIFY markedSectionChanged)
  Q_PROPERTY(int highlight READ highlight NOTIFY highlightChanged)
  Q_PROPERTY(QString previewEmoji READ previewEmoji NOTIFY highlightChanged)
  Q_PROPERTY(QString previewName READ previewName NOTIFY highlightChanged)
  Q_PROPERTY(bool tonesOpen READ tonesOpen NOTIFY tonesOpenChanged)
  Q_PROPERTY(int tone READ tone NOTIFY toneChanged)
  Q_PROPERTY(QString toneHand READ toneHand NOTIFY toneChanged)

 public:
  enum Role { HeadingRole = Qt::UserRole + 1, SectionNameRole, SectionLabelRole, CellsRole, PickerRole };

  // `language` is the current locale's canonical language code ("en", "tr").
  EmojiPickerModel(emoji::EmojiCatalogueLoader& loader, settings::EmojiPrefsService* prefs, QString language,
                   bool desktop, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QString& query() const { return query_; }
  void setQuery(const QString& query);
  bool searching() const { return !query_.trimmed().isEmpty(); }
  bool hasCatalogue() const { return bool(catalogue_); }
  bool noMatch() const { return catalogue_ && layout_.cells.empty(); }
  QStringList tabs() const;
  int columns() const { return columns_; }
  qreal cellWidth() const { return pickerCellWidth(bodyWidth_, columns_); }
  qreal extent() const { return desktop_ ? 40 : 44; }
  bool desktop() const { return desktop_; }
  QString markedSection() const;
  int highlight() const { return highlight_; }
  QString previewEmoji() const;
  QString previewName() const;
  // The drawn form of an emoji is its text without U+FE0F: the colour emoji font has no glyph for
  // it, and a fallback font for that one character would break a joined sequence into its parts.
  bool tonesOpen() const { return tonesOpen_; }
  int tone() const { return static_cast<int>(currentTone()); }
  QString toneHand() const { return toneEmoji(tone()); }
  const PickerLayout& layout() const { return layout_; }

  // 420 on desktop surfaces; else 0.6 of the window, at most the window less the keyboard and 96,
  // at least 240.
  // The view that shows the model keeps it alive as long as it lives.
  Q_INVOKABLE void adopt(QObject* view) { setParent(view); }
  Q_INVOKABLE qreal panelHeight(qreal windowHeight, qreal bottomInset) const;
  Q_INVOKABLE void setBodyWidth(qreal width);
  // A key press or repeat on desktop surfaces, before the search field; true when consumed.
  Q_INVOKABLE bool keyPressed(int key, bool autoRepeat, bool composing, qreal offset, qreal viewport);
  Q_INVOKABLE void hover(int cell);
  Q_INVOKABLE void pick(int cell);
  Q_INVOKABLE void jumpTo(const QString& sectionId, qreal maxOffset);
  Q_INVOKABLE void scrolled(qreal offset);
  Q_INVOKABLE void toggleTones();
  Q_INVOKABLE void chooseTone(int tone);
  Q_INVOKABLE QString sectionName(const QString& id) const;
  Q_INVOKABLE QString tabIcon(const QString& id) const;
  Q_INVOKABLE QString toneLabel(int tone) const;
  Q_INVOKABLE QString toneName(int tone) const;
  Q_INVOKABLE QString toneEmoji(int tone) const;

 signals:
  void queryChanged();
  void layoutChanged();
  void markedSectionChanged();
  void highlightChanged();
  void tonesOpenChanged();
  void toneChanged();
  // The chosen emoji, in the current tone.
  void picked(const QString& emoji);
  void scrollRequested(qreal offset);

 private:
  settings::SkinTone currentTone() const;
  std::vector<PickerSection> sections() const;
  void rebuild();
  void setHighlight(int cell);
  void setMarked(const QString& section);

  settings::EmojiPrefsService* prefs_;
  QString language_;
  bool desktop_;
  std::shared_ptr<const emoji::EmojiCatalogue> catalogue_;
  QString query_;
  qreal bodyWidth_ = 352;
  int columns_ = 1;
  PickerLayout layout_;
  int highlight_ = 0;
  bool tonesOpen_ = false;
  settings::SkinTone ownTone_ = settings::SkinTone::none;
  QString section_;
};

}  // namespace ravok::design
