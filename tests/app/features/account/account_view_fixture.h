/*
 * Lets a view test read and click a loaded page by object name, and turns each navigation call
 * into a text line. A test puts navigation() into its view environment, acts on the page and then
 * compares lines. The callbacks keep a pointer to their Moves object, so it must stay in place and
 * outlive the environment.
 */
#pragma once
// What the account pages' view tests share: the stage, the fake service and session, the overlay
// presenter and the router's moves recorded as lines ("push /auth/register <extra>").

#include <gtest/gtest.h>
#include <QQuickItem>
#include <QTest>

#include "core/base/completer.h"
#include "features/account/account_view_support.h"
#include "support/fake_overlay_presenter.h"
#include "support/qml_harness.h"
#include "support/view_probes.h"
#include "support/view_stage.h"

#include "account_fakes.h"

namespace ravok::account::test {

// A string is written as itself, another valid value as its type name, and no value as nothing.
// The exact type check matters because a number can also convert to QString.
inline QString extraText(const QVariant& extra) {
  if (extra.canConvert<QString>() && extra.metaType().id() == QMetaType::QString) return extra.toString();
  return extra.isValid() ? QString::fromLatin1(extra.typeName()) : QString();
}

struct Moves {
  QStringList lines;
  bool poppable = false;
  AccountNavigation navigation() {
    return AccountNavigation{
        [this](const QString& l, const QVariant& e) { lines << ("push " + l + " " + extraText(e)).trimmed(); },
        [this](const QString& l, const QVariant& e) { lines << ("replace " + l + " " + extraText(e)).trimmed(); },
        [this](const QString& l, const QVariant& e) { lines << ("go " + l + " " + extraText(e)).trimmed(); },
        [this] { lines << "pop"; },
        [this] { return poppable; },
    };
  }
};

// "<missing>" tells an absent object apart from one whose text is empty.
inline QString textOf(ravok::test::QmlHarness& harness, const char* objectName, const char* property = "text") {
  QObject* item = harness.find(QString::fromLatin1(objectName));
  return item ? item->property(property).toString() : QStringLiteral("<missing>");
}
// isVisible() is also false when a parent is hidden.
inline bool shown(ravok::test::QmlHarness& harness, const char* objectName) {
  auto* item = harness.find<QQuickItem>(QString::fromLatin1(objectName));
  return item && item->isVisible();
}
inline void click(ravok::test::QmlHarness& harness, const char* objectName) {
  ravok::test::click(harness, QString::fromLatin1(objectName));
}
// The text of an InputField's error or helper line.
inline QString fieldError(ravok::test::QmlHarness& harness, const char* objectName) {
  QObject* item = harness.find(QString::fromLatin1(objectName));
  return item ? item->property("errorText").toString() : QStringLiteral("<missing>");
}

}  // namespace ravok::account::test
