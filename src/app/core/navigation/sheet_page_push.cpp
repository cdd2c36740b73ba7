/*
 * Opens a page that answers its opener like a sheet. pushSheetPage keeps a PageEnd in its own
 * coroutine frame, passes a pointer to it in the route's extra and waits for its signal;
 * SheetPageLink, on the page's side, answers through that pointer and pops the page.
 */
#include "core/navigation/sheet_page_push.h"

#include <qcoro/qcorosignal.h>

#include "core/navigation/pop_later.h"
#include "core/navigation/router.h"

namespace ravok::navigation {

QCoro::Task<std::optional<QVariant>> pushSheetPage(QPointer<Router> router, QString location, QObject* form) {
  if (!router) co_return std::nullopt;
  PageEnd end;
  router->push(location, QVariant::fromValue(SheetPagePush{form, &end}));
  const StackPage* top = router->topPage();
  // A refused push shows no page, so none would end.
  if (!top || !top->route.extra.canConvert<SheetPagePush>() || top->route.extra.value<SheetPagePush>().end != &end)
    co_return std::nullopt;
  co_await qCoro(&end, &PageEnd::ended);
  co_return std::optional<QVariant>(end.answered());
}

bool SheetPageLink::canGoBack() const { return router_ && router_->canPop(); }

bool SheetPageLink::onTop() const {
  const StackPage* top = router_ ? router_->topPage() : nullptr;
  if (!top || !top->route.extra.canConvert<SheetPagePush>()) return false;
  const SheetPagePush shown = top->route.extra.value<SheetPagePush>();
  // Both pointers must match, so another push of the same form does not count as this page.
  return shown.form == push_.form && shown.end == push_.end;
}

void SheetPageLink::back() const { popLater(page_, router_); }

void SheetPageLink::answer(QVariant value) const {
  // The end may be gone already; the page still goes back.
  if (push_.end) push_.end->answer(std::move(value));
  back();
}

}  // namespace ravok::navigation
