#pragma once
// What the host calls: the app's root view, loaded into the host's engine.

#include <QUrl>
#include <QVariantMap>
#include <functional>

class QQmlApplicationEngine;
class QQmlEngine;

namespace ravok::app {
class RootViewModel;
}

namespace ravok::app {

// The URL of the app's root view inside the library.
QUrl rootViewUrl();

// Prepares `engine` for the app's QML modules and its picture provider, and loads the root view with
// its view model (owned by the engine) and the host's `initialProperties` of the window (an engine
// keeps only one set of initial properties: pass them here). False when it failed to load.
bool loadApp(QQmlApplicationEngine& engine, QVariantMap initialProperties = {});
// The same with the composition's root view model (which must outlive the engine's window), and
// `alongside`, views that compile on the engine's loader thread while the window is made (its
// graphics start above all) instead of after it. `beforeWindow` runs once everything else is asked
// for, just before the window is made.
bool loadApp(QQmlApplicationEngine& engine, RootViewModel& viewModel, QVariantMap initialProperties = {},
             const QList<QUrl>& alongside = {}, const std::function<void()>& beforeWindow = {});

// The URL of the root view's layers, which the window makes once they are compiled.
QUrl rootLayersUrl();

// Imports the Qt modules with plug-ins that the root view's layers and the signed-in shell use, this
// thread waiting on them. A plug-in initialises on this thread and the loader thread waits for that:
// imported on the loader thread while this one is held (making the window, whose graphics start
// takes tens of milliseconds), each stops all compiling until this thread is free again. False,
// and logged, when one did not import.
bool importViewModules(QQmlEngine& engine);

// Starts compiling `views` on the engine's loader thread, so that a view made later finds its
// types ready. What fails to compile is left to that later load to report.
void compileAhead(QQmlEngine& engine, const QList<QUrl>& views);

}  // namespace ravok::app
