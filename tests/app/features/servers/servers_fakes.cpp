#include "servers_fakes.h"

#include "core/deeplink/app_links.h"

namespace ravok::servers::test {

QCoro::Task<network::ServerInvitePreview> FakeInvites::preview(QString code) {
  const std::optional<QString> normalised = deeplink::normalizeServerInviteCode(code);
  if (!normalised) throw network::InvalidInviteCode();
  calls << QStringLiteral("preview ") + *normalised;
  if (holding) {
    auto held = std::make_shared<Held<network::ServerInvitePreview>>();
    previews << held;
    co_return co_await held->answer.wait();
  }
  if (previewError) std::rethrow_exception(previewError);
  co_return network::ServerInvitePreview(found);
}

QCoro::Task<network::ServerJoinResult> FakeInvites::redeem(QString code) {
  const std::optional<QString> normalised = deeplink::normalizeServerInviteCode(code);
  if (!normalised) throw network::InvalidInviteCode();
  calls << QStringLiteral("redeem ") + *normalised;
  if (holding) {
    auto held = std::make_shared<Held<network::ServerJoinResult>>();
    redeems << held;
    co_return co_await held->answer.wait();
  }
  if (redeemError) std::rethrow_exception(redeemError);
  co_return network::ServerJoinResult{summary(found.serverId, found.name), true};
}

}  // namespace ravok::servers::test
