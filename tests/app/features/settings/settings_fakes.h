/*
 * Lets tests drive the settings code without a network, disk or call. Public fields choose what a
 * fake answers or which failure it throws, while counters and string lists keep what was asked for
 * later checks. The deletion steps and the stored media can also be held: a coroutine then parks
 * its handle at a Gate until release() resumes it. Gated methods check for failure after the gate,
 * so a test can still choose the outcome while one is waiting. The free functions build the errors
 * and values that tests feed in.
 */
#pragma once
// Fakes of what the settings screens reach: the session, calls and rooms, the deletion steps, the
// stored media and the feedback sender. Each records what it was asked and answers as told.

#include <QHash>
#include <QStringList>
#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/network/api_exception.h"
#include "features/settings/feedback_form.h"
#include "features/settings/settings_ports.h"
#include "features/settings/storage_view_model.h"

namespace ravok::settings_screens::test {

// Signing out or reporting a deleted account just counts; the phase stays as it was until the test
// calls become().
class FakeSession final : public SessionView {
 public:
  Phase now = Phase::signedIn;
  QString id = QStringLiteral("u-ada");
  QString name = QStringLiteral("ada");
  int signOuts = 0;
  int deletions = 0;

  Phase phase() const override { return now; }
  QString userId() const override { return id; }
  QString username() const override { return name; }
  void signOut() override { ++signOuts; }
  void accountDeleted() override { ++deletions; }
  void become(Phase phase) {
    // The phase is stored before the signal, so a listener that reads phase() in its slot sees the
    // new one. Writing to now directly changes the answer without telling anyone.
    now = phase;
    emit changed();
  }
};

class FakeCalls final : public CallsAndRooms {
 public:
  bool busy = false;
  bool inCallOrRoom() const override { return busy; }
  // The signal goes out even when the value is the same as before.
  void set(bool on) {
    busy = on;
    emit changed();
  }
};

// Wraps the error as a pointer so a fake can keep it in a failure field and rethrow it on every
// call until the field is cleared.
inline std::exception_ptr refusal(const char* code, int status = 400) {
  return std::make_exception_ptr(network::ApiException(QStringLiteral("refused"), status, QString::fromLatin1(code)));
}

class FakeDeletionSteps final : public AccountDeletionSteps {
 public:
  network::AccountDeletionFacts facts;
  std::exception_ptr factsFailure;
  // Shared by deleteServer and transferOwnership; deleting the account has its own failure below,
  // so a test can let the server steps pass and fail the last one.
  std::exception_ptr actionFailure;
  std::exception_ptr deleteFailure;
  QStringList calls;
  // While set, actions wait until the test lets them go.
  bool hold = false;
  std::vector<std::coroutine_handle<>> held;

  struct Gate {
    FakeDeletionSteps* steps;
    // With hold off the awaiting coroutine runs straight through without suspending.
    bool await_ready() const { return !steps->hold; }
    void await_suspend(std::coroutine_handle<> h) { steps->held.push_back(h); }
    void await_resume() {}
  };
  void release() {
    hold = false;
    // The list is moved out before resuming, because a resumed coroutine may reach a gate again
    // and add to held while this loop runs.
    auto waiting = std::move(held);
    for (auto h : waiting) h.resume();
  }

  QCoro::Task<network::AccountDeletionFacts> deletionFacts() override {
    calls << "facts";
    if (factsFailure) std::rethrow_exception(factsFailure);
    co_return network::AccountDeletionFacts(facts);
  }
  QCoro::Task<void> deleteServer(QString serverId) override {
    // Logged before the gate, so a test can see the request while it is still waiting.
    calls << "delete " + serverId;
    co_await Gate{this};
    if (actionFailure) std::rethrow_exception(actionFailure);
    // Success takes the server out of the facts, so the next deletionFacts() no longer lists it.
    // After a failure it stays.
    facts.servers.removeIf([&](const network::OwnedServer& s) { return s.id == serverId; });
  }
  QCoro::Task<void> transferOwnership(QString serverId, QString userId) override {
    calls << "transfer " + serverId + " " + userId;
    co_await Gate{this};
    if (actionFailure) std::rethrow_exception(actionFailure);
    facts.servers.removeIf([&](const network::OwnedServer& s) { return s.id == serverId; });
  }
  QCoro::Task<void> deleteAccount(QString password) override {
    calls << "account " + password;
    co_await Gate{this};
    if (deleteFailure) std::rethrow_exception(deleteFailure);
  }
};

class FakeFaces final : public DeletionFaces {
 public:
  QHash<QString, Face> users;
  QHash<QString, std::optional<QString>> servers;
  bool fail = false;
  QCoro::Task<void> rememberUsers(QHash<QString, Face> u) override {
    // The fail flag covers users but not servers. A successful call replaces the whole map and
    // does not merge into it.
    if (fail) throw std::runtime_error("faces failed");
    users = std::move(u);
    co_return;
  }
  QCoro::Task<void> rememberServers(QHash<QString, std::optional<QString>> s) override {
    servers = std::move(s);
    co_return;
  }
};

class FakeStoredMedia final : public StoredMedia {
 public:
  std::vector<storage::MediaFile> rows;
  bool listFails = false;
  bool removeFails = false;
  QStringList removed;
  int lists = 0;
  // While held, listings wait for release().
  bool hold = false;
  std::vector<std::coroutine_handle<>> held;
  struct Gate {
    FakeStoredMedia* f;
    bool await_ready() const { return !f->hold; }
    void await_suspend(std::coroutine_handle<> h) { f->held.push_back(h); }
    void await_resume() {}
  };
  void release() {
    hold = false;
    // held is emptied before the first resume, so a listing that parks again during the loop waits
    // for the next release().
    for (auto h : std::exchange(held, {})) h.resume();
  }
  QCoro::Task<std::vector<storage::MediaFile>> allFiles() override {
    // Counts listings when they are asked for, including those that are then held or fail.
    ++lists;
    co_await Gate{this};
    if (listFails) throw std::runtime_error("disk");
    // The rows are copied after the gate, so a held listing returns them as they are at release,
    // not as they were when it was requested.
    co_return std::vector<storage::MediaFile>(rows);
  }
  QCoro::Task<void> removeFile(storage::MediaFile row) override {
    // A failing removal leaves both the rows and the removed list untouched.
    if (removeFails) throw std::runtime_error("disk");
    removed << row.storageKey;
    std::erase_if(rows, [&](const storage::MediaFile& r) { return r.storageKey == row.storageKey; });
    co_return;
  }
};

class FakeFeedback final : public FeedbackSender {
 public:
  QStringList sent;
  std::exception_ptr failure;
  QCoro::Task<void> send(network::FeedbackType type, QString words, network::FeedbackOrigin origin) override {
    if (failure) std::rethrow_exception(failure);
    // Reached when no failure is set, so refused sends leave no entry. The words are trimmed here,
    // so an entry does not show whether the caller trimmed them.
    sent << network::wireName(type) + "|" + words.trimmed() + "|" + origin.appVersion + "|" + origin.platform;
    co_return;
  }
};

inline network::OwnedServer ownedServer(const QString& id, const QString& name,
                                        QList<network::HandOverCandidate> members = {}, bool takenDown = false) {
  network::OwnedServer s;
  s.id = id;
  s.name = name;
  s.members = std::move(members);
  s.takenDown = takenDown;
  return s;
}

// The display name comes before the username here, the reverse of the struct's order, so that
// tests can leave the username out.
inline network::HandOverCandidate member(const QString& id, std::optional<QString> displayName,
                                         std::optional<QString> username = std::nullopt) {
  return network::HandOverCandidate{id, std::move(username), std::move(displayName), std::nullopt};
}

}  // namespace ravok::settings_screens::test
