// The service registry and the app's registration table: lifetimes, aliases, factories, failed
// lookups, and what set-up builds, computed from the table itself.

#include <gtest/gtest.h>

#include <QSet>

#include "app/call_makers.h"
#include "app/conversation_makers.h"
#include "app/core/network/fake_session_tokens.h"
#include "app/desktop_makers.h"
#include "app/registrations.h"
#include "app/registry_placeholders.h"
#include "app/voice_makers.h"
#include "core/calls/room_runtime.h"
#include "core/network/api_client.h"
#include "core/network/calls_api.h"
#include "core/roommedia/livekit_room_media.h"
#include "core/roommedia/noise_suppression_levels.h"
#include "core/roommedia/push_to_talk.h"
#include "core/settings/simple_settings.h"
#include "core/storage/token_storage.h"
#include "support/fake_secure_store.h"
#include "support/task_helpers.h"

namespace ravok::app {
namespace {

QStringList namesOf(const QList<Built>& objects) {
  QStringList out;
  for (const Built& b : objects) out << static_cast<PendingService*>(b.object.get())->name;
  return out;
}

// Held by the caller: a factory's placeholder lives only as long as its last owner.
std::shared_ptr<PendingService> pending(ServiceRegistry& r, const QString& name, const QVariant& parameter = {}) {
  // get checks the type, so a row whose maker built something other than a placeholder throws here
  // instead of being misread.
  return r.get<PendingService>(name, parameter);
}

// Pins the table's shape, so adding, removing or moving a row means updating the counts and the
// fixed positions used here.
TEST(RegistrationTable, HoldsEveryRowOnceWithItsLifetimeAndKnownDependencies) {
  const auto table = registrationTable();
  ASSERT_EQ(table.size(), 159u);
  QSet<QString> names;
  QHash<Lifetime, int> lifetimes;
  QStringList factories;
  int aliases = 0;
  for (const RegistrationRow& row : table) {
    EXPECT_FALSE(names.contains(row.id())) << row.name;
    names.insert(row.id());
    ++lifetimes[row.lifetime];
    if (row.lifetime == Lifetime::Factory) factories << row.id();
    if (row.alias) {
      ++aliases;
      // An alias names its target as its single dependency; the dependency test further down
      // relies on this when it takes the first one.
      EXPECT_EQ(row.dependencyIds().size(), 1) << row.name;
    }
  }
  // A second pass, because a row may name a dependency that stands later in the table; all ids
  // have to be collected first.
  for (const RegistrationRow& row : table)
    for (const QString& d : row.dependencyIds())
      EXPECT_TRUE(names.contains(d)) << row.name << " needs " << d.toStdString();
  // The counts add up to the whole table: 153 lazy singletons, 4 factories and 1 factory with a
  // parameter make 158, which leaves the last of the 159 rows, the eager Router.
  EXPECT_EQ(lifetimes[Lifetime::LazySingleton], 153);
  // The list was filled while walking the table, so this pins the factories' order as well as
  // their names.
  EXPECT_EQ(factories, (QStringList{"FriendBadgeCubit", "ServerBadgesCubit", "FriendsCubit", "CallCrypto"}));
  EXPECT_EQ(lifetimes[Lifetime::FactoryWithParameter], 1);
  EXPECT_EQ(table[152].id(), "ChatBloc");
  EXPECT_EQ(aliases, 3);
  EXPECT_EQ(table.back().id(), "Router");
  EXPECT_EQ(table.back().lifetime, Lifetime::Eager);
  // The first 28 build from nothing; the settings family from the secure store alone.
  for (int i = 0; i < 28; ++i) EXPECT_TRUE(table[i].dependencyIds().isEmpty()) << table[i].name;
  EXPECT_EQ(table[46].id(), "ThemeModeService");
  EXPECT_EQ(table[46].dependencyIds(), QStringList{"SecureStore"});
}

// The Router is eager, so configureDependencies builds it at once and, through its dependencies,
// whatever it reaches. Other rows wait for their first lookup.
TEST(ConfigureDependencies, BuildsWhatTheRouterReachesDepthFirstAndNothingElse) {
  ServiceRegistry r;
  configureDependencies(r, {});
  const QStringList reachable = reachableFrom("Router");
  EXPECT_EQ(reachable.size(), 88);
  QStringList builtSingletons;
  for (const RegistrationRow& row : registrationTable())
    if (r.isBuilt(row.id())) builtSingletons << row.id();
  QStringList expected;
  // A factory's objects belong to whoever asked for them, so the registry does not report the
  // factory as built even when the Router reaches it.
  for (const QString& name : reachable)
    if (r.lifetimeOf(name) != Lifetime::Factory) expected << name;
  // One list is in table order and the other in the order of the walk; sorting both makes this a
  // comparison of contents.
  builtSingletons.sort();
  expected.sort();
  EXPECT_EQ(builtSingletons, expected);
  for (const char* lazy :
       {"CallBloc", "VoiceChannelBloc", "ThemeModeService", "SessionAdmitter", "ConversationListBloc"})
    EXPECT_FALSE(r.isBuilt(lazy)) << lazy;
  for (const char* early : {"ReadReceiptToggleService", "NotificationPreviewToggleService", "LanguageChoiceService",
                            "WsManager", "AppDatabase"})
    EXPECT_TRUE(r.isBuilt(early)) << early;
  // Depth first: the first lookup of AuthBloc reaches the secure store through the HTTP client.
  EXPECT_EQ(r.builtOrder().first(), "SecureStore");
  // An object enters the order once its own build is done, after its dependencies, so the Router,
  // where the building starts, comes last.
  EXPECT_EQ(r.builtOrder().last(), "Router");
  EXPECT_LT(r.builtOrder().indexOf("HttpClient:api"), r.builtOrder().indexOf("ApiClient"));
}

TEST(ConfigureDependencies, HandsEveryBuildItsDependenciesInTableOrder) {
  ServiceRegistry r;
  configureDependencies(r, {});
  for (const RegistrationRow& row : registrationTable()) {
    // Looking up an alias returns its target's placeholder, whose dependencies belong to the
    // target's row, and a factory with a parameter has no parameter to be given here.
    if (row.alias || row.lifetime == Lifetime::FactoryWithParameter) continue;
    const QStringList deps = row.dependencyIds();
    QStringList expected;
    for (const QString& d : deps) {
      const RegistrationRow* target = nullptr;
      for (const RegistrationRow& other : registrationTable())
        if (other.id() == d) target = &other;
      // A placeholder carries the name of the row that built it, so a dependency on an alias shows
      // up under the target's name: "SignedInDevice" is expected as "TokenStorage". One step is
      // resolved, so an alias must point at a real row.
      expected << (target->alias ? target->dependencyIds().first() : d);
    }
    EXPECT_EQ(namesOf(pending(r, row.id())->dependencies), expected) << row.name;
  }
}

TEST(ServiceRegistryTest, AliasesShareTheirTargetAndFactoriesBuildAnew) {
  ServiceRegistry r;
  configureDependencies(r, {});
  EXPECT_EQ(r.lookup("SignedInDevice").object, r.lookup("TokenStorage").object);
  EXPECT_EQ(r.lookup("RoomMedia").object, r.lookup("LiveKitRoomMedia").object);
  EXPECT_EQ(r.lookup("RoomDiagnostics").object, r.lookup("LiveKitRoomMedia").object);
  EXPECT_EQ(r.lookup("ThemeModeService").object, r.lookup("ThemeModeService").object);
  // Both results stay alive until the comparison is over, so the second object cannot pass for the
  // first by reusing its address.
  EXPECT_NE(r.lookup("FriendsCubit").object, r.lookup("FriendsCubit").object);
  // Each user of the call crypto gets its own, all over the one pairwise crypto.
  const auto calls = pending(r, "CallSignalingService");
  const auto voice = pending(r, "VoiceChannelSignalingService");
  // Index 1 is the place of CallCrypto in both signaling rows, and index 0 below is the pairwise
  // crypto in CallCrypto's own row. Reordering those dependencies in the table means changing
  // these indexes.
  EXPECT_NE(calls->dependencies[1].object, voice->dependencies[1].object);
  auto chatOf = [](const Built& callCrypto) {
    return static_cast<PendingService*>(callCrypto.object.get())->dependencies[0].object;
  };
  EXPECT_EQ(chatOf(calls->dependencies[1]), chatOf(voice->dependencies[1]));
  // The chat holder's factory takes the conversation id.
  auto a = r.get<PendingService>("ChatBloc", QStringLiteral("c1"));
  auto b = r.get<PendingService>("ChatBloc", QStringLiteral("c2"));
  EXPECT_EQ(a->parameter.toString(), "c1");
  EXPECT_EQ(b->parameter.toString(), "c2");
  EXPECT_NE(a, b);
  // The HTTP client goes by its instance name.
  EXPECT_EQ(namesOf(pending(r, "ApiClient")->dependencies), QStringList{"HttpClient:api"});
}

TEST(ServiceRegistryTest, ALookupBeforeRegistrationOrOfTheWrongTypeFails) {
  ServiceRegistry r;
  EXPECT_THROW(r.lookup("AuthBloc"), ServiceNotRegistered);
  r.add("Count", Lifetime::LazySingleton,
        [](ServiceRegistry&, const QVariant&) { return built(std::make_shared<int>(7)); });
  EXPECT_EQ(r.ref<int>("Count"), 7);
  // The registry remembers the type an object was built with: asking for another one throws
  // instead of returning a wrongly cast pointer.
  EXPECT_THROW(r.get<QString>("Count"), ServiceTypeMismatch);
  // A service whose dependency is missing fails at its first lookup, not at registration.
  r.add("Needy", Lifetime::LazySingleton, [](ServiceRegistry& reg, const QVariant&) {
    // The exception passes out through Needy's own build, so nothing is stored for Needy and it
    // still counts as not built.
    reg.lookup("Missing");
    return built(std::make_shared<int>(1));
  });
  EXPECT_THROW(r.lookup("Needy"), ServiceNotRegistered);
  EXPECT_FALSE(r.isBuilt("Needy"));
}

TEST(ServiceRegistryTest, AFailedBuildIsRetriedAndAReadyMadeObjectIsHandedOut) {
  ServiceRegistry r;
  int attempts = 0;
  r.add("Flaky", Lifetime::LazySingleton, [&](ServiceRegistry&, const QVariant&) {
    // The first call raises attempts to 1 and throws; the second raises it to 2 and returns 2. The
    // third lookup must still give 2, since a rebuild would give 3.
    if (++attempts == 1) throw std::runtime_error("first build fails");
    return built(std::make_shared<int>(attempts));
  });
  EXPECT_THROW(r.lookup("Flaky"), std::runtime_error);
  EXPECT_EQ(r.ref<int>("Flaky"), 2);
  EXPECT_EQ(r.ref<int>("Flaky"), 2);
  auto ready = std::make_shared<QString>("placement");
  r.addReady("WindowStateService", built(ready));
  // Compares pointers, not text: the registry has to hand out the very object it was given.
  EXPECT_EQ(r.get<QString>("WindowStateService"), ready);
  EXPECT_EQ(r.names(), (QStringList{"Flaky", "WindowStateService"}));
}

TEST(ServiceRegistryTest, AMakerReplacesItsPlaceholder) {
  ServiceRegistry r;
  Makers makers;
  makers.insert("AppUpdateStore", [](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<QString>("store"));
  });
  configureDependencies(r, makers);
  EXPECT_EQ(r.ref<QString>("AppUpdateStore"), "store");
  // Index 3 is the update store's place in the HTTP client's row. The objects are compared rather
  // than their names, because the maker's object is a QString and namesOf would misread it as a
  // placeholder.
  EXPECT_EQ(pending(r, "HttpClient:api")->dependencies[3].object, r.lookup("AppUpdateStore").object);
}

}  // namespace
}  // namespace ravok::app

namespace ravok::app {
namespace {

// The list's maker takes the row's dependencies in the row's order and checks their types: over
// placeholders it names the first one, the conversation client.
TEST(ServiceRegistryTest, TheConversationListMakerChecksItsDependencies) {
  ServiceRegistry r;
  Makers makers;
  addConversationMakers(makers);
  configureDependencies(r, makers);
  try {
    // The list is lazy, so its maker first runs here and not during configureDependencies.
    // Catching the exception by hand lets the test check which service the message names.
    r.lookup("ConversationListBloc");
    ADD_FAILURE() << "built over placeholders";
  } catch (const ServiceTypeMismatch& e) {
    EXPECT_STREQ(e.what(), "service ConversationApi has another type");
  }
}

}  // namespace
}  // namespace ravok::app

namespace ravok::app {
namespace {

// The call rows: one runtime, and with it the process's one media engine, over the plug-in's
// channel engine.
TEST(ServiceRegistryTest, TheCallMakersMakeOneRuntimeOverThePlugInsChannel) {
  EXPECT_TRUE(desktopMadeNames().contains("RoomRuntime"));
  EXPECT_TRUE(desktopMadeNames().contains("NoiseSuppressionEngine"));
  ServiceRegistry r;
  Makers makers;
  addCallMakers(makers);
  configureDependencies(r, makers);
  const auto runtime = r.get<calls::RoomRuntime>("RoomRuntime");
  EXPECT_EQ(r.get<calls::RoomRuntime>("RoomRuntime"), runtime);
  // The row is typed by the RoomRuntime interface; the cast shows that the maker chose the LiveKit
  // implementation rather than some other runtime.
  EXPECT_TRUE(dynamic_cast<calls::LiveKitRoomRuntime*>(runtime.get()));
  EXPECT_TRUE(r.isBuilt("NoiseSuppressionEngine"));

  QVariant asked;
  // Plays the plug-in's side of the channel: it keeps the arguments it was sent and answers with a
  // word that the runtime has to turn into its outcome value. Asking for high and being told
  // "mediumInstead" shows that the answer is used, not the request echoed.
  ChannelMessenger::instance().setHandler(QString::fromLatin1(calls::noiseSuppressionChannel), ChannelSide::Native,
                                          [&asked](const MethodCall& call) -> QCoro::Task<QVariant> {
                                            asked = call.arguments;
                                            co_return QVariant(QStringLiteral("mediumInstead"));
                                          });
  EXPECT_EQ(ravok::test::await(runtime->setNoiseSuppressionLevel(NoiseSuppressionLevel::high)),
            calls::NoiseSuppressionOutcome::mediumInstead);
  EXPECT_EQ(asked, QVariant(QVariantMap{{"level", "high"}}));
  // The handler refers to the local variable asked, while the messenger lives on after this test.
  // The checks above do not stop the test when they fail, so the handler is cleared in that case
  // too.
  ChannelMessenger::instance().setHandler(QString::fromLatin1(calls::noiseSuppressionChannel), ChannelSide::Native,
                                          nullptr);
}

// The room media's rows: "RoomMedia" and "RoomDiagnostics" hand out the one LiveKitRoomMedia, which
// joins by the readiness of the one HighPreparation; the voice controls are made over it.
TEST(ServiceRegistryTest, TheRoomMediaRowsGiveOneObject) {
  ServiceRegistry r;
  Makers makers;
  addCallMakers(makers);
  addVoiceMakers(makers);
  auto store = std::make_shared<ravok::test::FakeSecureStore>();
  ravok::test::FakeSessionTokens tokens;
  network::ApiClientOptions options;
  options.baseUrl = QStringLiteral("http://127.0.0.1:9");
  const auto http = network::buildApiDio(
      tokens, [](std::optional<QString>) -> QCoro::Task<void> { co_return; }, std::move(options));
  network::ApiClient api(*http);
  // Adds a maker that ignores the row's dependencies and builds a T over the shared fake store. T
  // appears in no ordinary argument, so the type_identity tag carries it and lets the compiler
  // deduce it.
  const auto overStore = [&makers, store]<typename T>(const char* name, std::type_identity<T>) {
    makers.insert(QString::fromLatin1(name), [store](ServiceRegistry&, const QList<Built>&, const QVariant&) {
      return built(std::make_shared<T>(*store));
    });
  };
  overStore("ChosenMicrophoneService", std::type_identity<settings::ChosenMicrophoneService>());
  overStore("ChosenSpeakerService", std::type_identity<settings::ChosenSpeakerService>());
  overStore("ChosenCameraService", std::type_identity<settings::ChosenCameraService>());
  overStore("NoiseSuppressionService", std::type_identity<settings::NoiseSuppressionService>());
  overStore("AutoGainControlService", std::type_identity<settings::AutoGainControlService>());
  overStore("PushToTalkService", std::type_identity<settings::PushToTalkService>());
  // Written out because TokenStorage takes a second argument, which overStore cannot pass.
  makers.insert("TokenStorage", [store](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<storage::TokenStorage>(*store, QStringLiteral("http://127.0.0.1:9")));
  });
  makers.insert("CallsApi", [&api](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<network::CallsApi>(api));
  });
  makers.insert("VoiceChannelApi", [&api](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<network::VoiceChannelApi>(api));
  });
  configureDependencies(r, makers);
  // The lookup goes through the alias but asks for the concrete type; the two lookups below must
  // return the same pointer, or a room joined through one name would be unknown under another.
  const auto media = r.get<roommedia::LiveKitRoomMedia>("RoomMedia");
  EXPECT_EQ(r.get<roommedia::LiveKitRoomMedia>("LiveKitRoomMedia"), media);
  EXPECT_EQ(r.get<roommedia::LiveKitRoomMedia>("RoomDiagnostics"), media);
  // Building the media joins nothing: it starts out unused and disconnected, and whether the high
  // level is offered is still unknown.
  EXPECT_FALSE(media->inUse());
  EXPECT_EQ(media->connectionState(), calls::CallConnectionState::disconnected);
  EXPECT_EQ(r.get<roommedia::NoiseSuppressionLevels>("NoiseSuppressionLevels")->highOffered(),
            roommedia::HighOffered::unknown);
  const auto talk = r.get<roommedia::PushToTalk>("PushToTalk");
  EXPECT_EQ(r.get<roommedia::PushToTalk>("PushToTalk"), talk);
}

}  // namespace
}  // namespace ravok::app
