#pragma once
// The app's theme as QML sees it: the singleton `AppTheme` with the current colour tokens (blended
// over 200 ms when the app switches between light and dark), the type scale, the size class and
// pane layout tests, the primary shortcut label and the reduced-motion flag that every animation
// of the shared controls honours. The root view makes one, installs it before its engine loads,
// and sets `dark` from the theme-mode setting; a switch changes bindings in place, so every item
// keeps its state.
//
// Main thread. The blend runs on the injected clock; a reduced-motion theme switches at once.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>

#include "core/base/clock.h"
#include "shared/design/theme/theme_colors.h"
#include "shared/design/theme/theme_text.h"
#include "shared/design/tokens/layout.h"

class QQmlEngine;
class QJSEngine;

namespace ravok::design {

class AppTheme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(ravok::design::ThemeColors* colors READ colors CONSTANT FINAL)
  Q_PROPERTY(ravok::design::ThemeText* text READ text CONSTANT FINAL)
  Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged FINAL)
  Q_PROPERTY(bool reducedMotion READ reducedMotion NOTIFY reducedMotionChanged FINAL)

 public:
  static constexpr Millis kBlendDuration{200};
  static constexpr Millis kBlendFrame{10};

  enum Pane { PaneSingle, PaneSplit, PaneDocked };
  Q_ENUM(Pane)
  enum Workspace { ConversationsWorkspace, ServersWorkspace };
  Q_ENUM(Workspace)

  explicit AppTheme(Clock& clock, TargetPlatform platform = buildTargetPlatform(), QObject* parent = nullptr);
  ~AppTheme() override;

  // The instance that QML's AppTheme hands out from now on; the caller keeps ownership. Engines
  // that start without one get a light theme of their own.
  static void install(AppTheme* theme);
  static AppTheme* create(QQmlEngine* qml, QJSEngine* js);
  // The installed theme, or null.
  static AppTheme* current();

  // The clock of the theme's blend, which the shared pieces' timers (skeleton rows) run on too.
  Clock& clock() const { return clock_; }

  ThemeColors* colors() const { return colors_; }
  ThemeText* text() const { return text_; }
  bool isDark() const { return dark_; }
  bool reducedMotion() const { return reducedMotion_; }
  TargetPlatform platform() const { return platform_; }
  // The set the theme is heading for (the current one once a blend ends).
  const DesignColors& target() const { return dark_ ? DesignColors::dark() : DesignColors::light(); }

  // Blends from the colours shown now to the other set; a switch during a blend starts from where
  // that blend stood.
  void setDark(bool dark);
  // Qt 6.4 reports no platform request to turn animations off: the owner passes it in.
  void setReducedMotion(bool reduced);

  Q_INVOKABLE QString primaryShortcutLabel(const QString& keyLabel) const;
  // The sequence of a shell shortcut on `key` ("K"): exactly the primary modifier and the key. Qt
  // reads "Ctrl" as Command on Apple systems, and a sequence never matches with another modifier
  // held, so Meta+K never fires a Ctrl+K shortcut.
  Q_INVOKABLE QString primaryShortcut(const QString& key) const { return QStringLiteral("Ctrl+") + key; }
  // Whether the primary modifier is held right now.
  Q_INVOKABLE bool primaryModifierPressed() const;
  Q_INVOKABLE bool desktopSurfaces(qreal windowWidth, qreal windowHeight) const;
  Q_INVOKABLE ravok::design::AppTheme::Pane paneLayout(qreal width, ravok::design::AppTheme::Workspace workspace) const;
  Q_INVOKABLE QString iconFamily(const QString& name) const { return iconGlyphOf(name).family; }
  Q_INVOKABLE QString iconLigature(const QString& name) const { return iconGlyphOf(name).ligature; }
  Q_INVOKABLE QStringList legendKeyIcons(const QString& text) const { return keyLegendOf(text).keyIcons; }
  Q_INVOKABLE QString legendWords(const QString& text) const { return keyLegendOf(text).words; }

 signals:
  void darkChanged();
  void reducedMotionChanged();

 private:
  void tick();

  Clock& clock_;
  TargetPlatform platform_;
  ThemeColors* colors_;
  ThemeText* text_;
  bool dark_ = false;
  bool reducedMotion_ = false;
  DesignColors blendFrom_;
  qint64 blendStartMs_ = 0;
  TimerHandle frames_;
};

}  // namespace ravok::design
