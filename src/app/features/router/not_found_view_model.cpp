/*
 * Keeps the address that matched no route and passes the way home on; an empty callback does
 * nothing.
 */
#include "features/router/not_found_view_model.h"

namespace ravok::router {

NotFoundViewModel::NotFoundViewModel(QString address, std::function<void()> goHome, QObject* parent)
    : QObject(parent), address_(std::move(address)), goHome_(std::move(goHome)) {}

void NotFoundViewModel::goHome() {
  if (goHome_) goHome_();
}

}  // namespace ravok::router
