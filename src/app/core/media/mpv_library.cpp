/*
 * Opens libmpv at run time and hands out a table of its functions. The first call of libmpv() runs
 * load(), which looks up each function with resolve() and keeps either a complete table or the
 * reason for the failure. That outcome stays in a static for the rest of the process, so later
 * calls only read it.
 */
#include "core/media/mpv_library.h"

#include <QLibrary>
#include <QString>
#include <optional>
#include <stdexcept>

#include "core/base/log.h"
#include "core/media/media_log.h"

namespace ravok::media {

namespace {

// Holds one outcome: a table with every function set, or a failure text with no table.
struct Loaded {
  std::optional<Libmpv> table;
  QString failure;
};

// Looks `name` up in `library` into `into`; the first name missing becomes the failure.
template <typename F>
void resolve(QLibrary& library, const char* name, F& into, QString& failure) {
  if (!failure.isEmpty()) return;
  into = reinterpret_cast<F>(library.resolve(name));
  if (!into) failure = QStringLiteral("libmpv has no %1").arg(QLatin1String(name));
}

Loaded load() {
  Loaded loaded;
  // The soname follows the client API's major version (libmpv.so.2 for API 2.x).
  QLibrary library(QStringLiteral("mpv"), int(MPV_CLIENT_API_VERSION >> 16));
  // The table's pointers outlive this local QLibrary, so the library has to stay mapped until the
  // process ends.
  library.setLoadHints(QLibrary::PreventUnloadHint);
  if (!library.load()) {
    loaded.failure = library.errorString();
  } else {
    Libmpv table;
    resolve(library, "mpv_create", table.mpv_create, loaded.failure);
    resolve(library, "mpv_initialize", table.mpv_initialize, loaded.failure);
    resolve(library, "mpv_set_option_string", table.mpv_set_option_string, loaded.failure);
    resolve(library, "mpv_request_log_messages", table.mpv_request_log_messages, loaded.failure);
    resolve(library, "mpv_set_wakeup_callback", table.mpv_set_wakeup_callback, loaded.failure);
    resolve(library, "mpv_observe_property", table.mpv_observe_property, loaded.failure);
    resolve(library, "mpv_wait_event", table.mpv_wait_event, loaded.failure);
    resolve(library, "mpv_command_async", table.mpv_command_async, loaded.failure);
    resolve(library, "mpv_command_node_async", table.mpv_command_node_async, loaded.failure);
    resolve(library, "mpv_get_property_async", table.mpv_get_property_async, loaded.failure);
    resolve(library, "mpv_set_property_async", table.mpv_set_property_async, loaded.failure);
    resolve(library, "mpv_error_string", table.mpv_error_string, loaded.failure);
    resolve(library, "mpv_terminate_destroy", table.mpv_terminate_destroy, loaded.failure);
    resolve(library, "mpv_render_context_create", table.mpv_render_context_create, loaded.failure);
    resolve(library, "mpv_render_context_free", table.mpv_render_context_free, loaded.failure);
    resolve(library, "mpv_render_context_render", table.mpv_render_context_render, loaded.failure);
    resolve(library, "mpv_render_context_set_update_callback", table.mpv_render_context_set_update_callback,
            loaded.failure);
    // A table with one pointer missing is dropped as a whole, so callers need not test single
    // functions for null.
    if (loaded.failure.isEmpty()) loaded.table = table;
  }
  if (!loaded.table) log::failure(logCategory(), QStringLiteral("loading libmpv"), loaded.failure);
  return loaded;
}

}  // namespace

const Libmpv& libmpv() {
  // load() returns its failure instead of throwing: an initializer that throws would run again at
  // the next call, while this way a failed load is neither tried nor logged twice.
  static const Loaded loaded = load();
  if (!loaded.table) {
    throw std::runtime_error(QStringLiteral("libmpv is not available: %1").arg(loaded.failure).toStdString());
  }
  return *loaded.table;
}

}  // namespace ravok::media
