#pragma once
// One editable text of a bot's page (its display name, its about text, its ask's reason): the
// edited text against the saved value, cleaned by the field's rule, the counter in code points
// (over the limit in the danger colour), dirty and ready, the save through the page's holder and
// its failure toast. A new saved value from a reply replaces an unedited field and leaves a field
// being edited alone, so a save shows the saved, cleaned value and a change from elsewhere
// replaces only what the maker did not touch.
//
// Main thread.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <exception>
#include <functional>

#include <qcoro/qcorotask.h>

#include "core/identity/name_cleanup.h"

namespace ravok::bots {

class BotTextFieldModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by a bot's page")
  Q_PROPERTY(QString fieldKey READ fieldKey CONSTANT)
  Q_PROPERTY(QString label READ label NOTIFY textsChanged)
  Q_PROPERTY(QString note READ note NOTIFY textsChanged)
  Q_PROPERTY(QString hint READ hint NOTIFY textsChanged)
  Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY textsChanged)
  Q_PROPERTY(bool multiline READ multiline CONSTANT)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
  Q_PROPERTY(QString counter READ counter NOTIFY changed)
  Q_PROPERTY(bool over READ over NOTIFY changed)
  Q_PROPERTY(bool dirty READ dirty NOTIFY changed)
  // Dirty and editable: the save button shows.
  Q_PROPERTY(bool saveShown READ saveShown NOTIFY changed)
  Q_PROPERTY(bool ready READ ready NOTIFY changed)
  Q_PROPERTY(bool saving READ saving NOTIFY changed)
  Q_PROPERTY(bool editable READ editable NOTIFY changed)

 public:
  struct Setting {
    QString fieldKey;
    std::function<QString()> label;
    std::function<QString()> note;
    std::function<QString()> hint;
    std::function<QString()> saveLabel;
    std::function<identity::CleanedText(const QString&)> clean;
    int maxLength = 32;
    bool multiline = false;
    bool allowEmpty = false;
  };
  // Sends the cleaned text; a failure is shown by `failed` (the page's toast).
  using Save = std::function<QCoro::Task<void>(QString cleaned)>;

  BotTextFieldModel(Setting setting, QString initial, bool editable, Save save,
                    std::function<void(std::exception_ptr)> failed, QObject* parent = nullptr);

  QString fieldKey() const { return setting_.fieldKey; }
  QString label() const { return setting_.label ? setting_.label() : QString(); }
  QString note() const { return setting_.note ? setting_.note() : QString(); }
  QString hint() const { return setting_.hint ? setting_.hint() : QString(); }
  QString saveLabel() const { return setting_.saveLabel ? setting_.saveLabel() : QString(); }
  bool multiline() const { return setting_.multiline; }
  QString text() const { return text_; }
  void setText(const QString& text);
  QString counter() const;
  bool over() const;
  bool dirty() const { return cleaned().text != initial_; }
  bool saveShown() const { return dirty() && editable_; }
  bool ready() const;
  bool saving() const { return saving_; }
  bool editable() const { return editable_; }

  // The saved value from the holder (a reply): replaces the text unless the maker is editing.
  void setInitial(const QString& initial);
  void setEditable(bool editable);
  // The languages changed: labels and notes again.
  void retranslate() { emit textsChanged(); }

  // The button, or Enter in a one-line field.
  Q_INVOKABLE void save();

 signals:
  void changed();
  void textsChanged();

 private:
  identity::CleanedText cleaned() const { return setting_.clean(text_); }
  QCoro::Task<void> run(QString cleaned);

  Setting setting_;
  QString initial_;
  QString text_;
  bool editable_;
  bool saving_ = false;
  Save save_;
  std::function<void(std::exception_ptr)> failed_;
};

}  // namespace ravok::bots
