/*
 * Turns a caught exception into text and logs it.
 */
#include "core/base/task.h"

#include "core/base/log.h"

namespace ravok {

QString describeException(const std::exception_ptr& error) {
  try {
    // Rethrowing gives access to the exception's type; a null pointer skips this and yields
    // "unknown error".
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("unknown error");
}

namespace detail {
void logTaskFailure(const QString& what, const std::exception_ptr& error) {
  log::failure(what, describeException(error));
}
}  // namespace detail

}  // namespace ravok
