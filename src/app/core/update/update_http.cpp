/*
 * Runs each HTTP request as one Transfer object that a coroutine waits for. read() and download()
 * create the Transfer, set its limits, and suspend; the reply's signals and two timers then drive
 * it until fail() or succeed() ends in finish(), which resumes the coroutine from the event loop.
 * The coroutine owns the Transfer, so leaving it ends the request and removes an unfinished part
 * file. An error is kept as text in the Transfer and thrown only after the coroutine resumes.
 */
#include "core/update/update_http.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <coroutine>
#include <optional>

namespace ravok::update {

// One request: its reply, its two timers, and where the body goes.
class IoUpdateHttp::Transfer final : public QObject {
 public:
  enum class Mode { read, download };

  // Sends the request at once. The caller sets limit, file and length afterwards, which relies on
  // no reply signal being handled before control returns to the event loop.
  Transfer(QNetworkAccessManager& network, const Options& options, QUrl address, Mode mode)
      : options_(options), address_(std::move(address)), text_(address_.toString()), mode_(mode) {
    QNetworkRequest request(address_);
    request.setHeader(QNetworkRequest::UserAgentHeader, options_.userAgent);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    reply_ = network.get(request);
    // The reply is deleted together with the transfer.
    reply_->setParent(this);
    connect(reply_, &QNetworkReply::requestSent, this, &Transfer::onConnected);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &Transfer::onData);
    connect(reply_, &QNetworkReply::readyRead, this, &Transfer::onData);
    connect(reply_, &QNetworkReply::finished, this, &Transfer::onFinished);
    // The redirect's own answer is not the body.
    connect(reply_, &QNetworkReply::redirected, this, [this] { status_.reset(); });
    connectTimer_ = options_.clock->singleShot(options_.connectTimeout, [this] {
      fail(QStringLiteral("%1 did not connect within %2 s").arg(text_).arg(options_.connectTimeout.count() / 1000));
    });
  }

  ~Transfer() override {
    if (reply_) {
      // abort() emits finished, which would otherwise run onFinished on an object being destroyed.
      reply_->disconnect(this);
      reply_->abort();
    }
    dropPart();
  }

  qint64 limit = 0;   // read
  QString file;       // download
  qint64 length = 0;  // download
  QByteArray body;    // read
  std::optional<QString> error;
  bool done = false;
  std::coroutine_handle<> waiter;

 private:
  void onConnected() {
    connectTimer_.cancel();
    armIdle();
  }

  // Each call replaces the handle of the earlier timer, so the time-out counts from the last sign
  // of data and not from the start of the request.
  void armIdle() {
    idleTimer_ = options_.clock->singleShot(options_.idleTimeout, [this] {
      fail(QStringLiteral("%1 sent nothing for %2 s").arg(text_).arg(options_.idleTimeout.count() / 1000));
    });
  }

  // Headers or a piece of the body.
  void onData() {
    if (done) return;
    connectTimer_.cancel();
    armIdle();
    if (!status_) {
      const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
      if (!status.isValid()) return;  // no headers yet
      // Kept until a redirect clears it, so the status that decides is that of the final answer.
      status_ = status.toInt();
      // The part file is opened only for a 200, so an error answer creates no file.
      if (*status_ == 200 && mode_ == Mode::download && !openPart()) return;
    }
    const QByteArray piece = reply_->readAll();
    if (*status_ != 200) return;  // drained
    // Counted before the piece is stored, so the body never grows past the limit. With a limit of
    // 1000, byte 1000 is accepted and byte 1001 fails.
    total_ += piece.size();
    if (mode_ == Mode::read) {
      if (total_ > limit) return fail(QStringLiteral("%1 is over %2 bytes").arg(text_).arg(limit));
      body.append(piece);
      return;
    }
    if (total_ > length) return fail(QStringLiteral("%1 is over its %2 bytes").arg(text_).arg(length));
    // The file is unbuffered, so a full disk shows here as a short write and not later at close.
    if (part_.write(piece) != piece.size())
      fail(QStringLiteral("%1 could not be written: %2").arg(file, part_.errorString()));
  }

  void onFinished() {
    if (done) return;
    // Picks up bytes and a status that no earlier signal delivered. This can itself fail the
    // transfer, hence the second test of done.
    onData();
    if (done) return;
    const bool broken = reply_->error() != QNetworkReply::NoError;
    const QString why = QStringLiteral("%1 failed: %2").arg(text_, reply_->errorString());
    if (!status_) return fail(broken ? why : QStringLiteral("%1 sent no answer").arg(text_));
    if (*status_ != 200) return fail(QStringLiteral("%1 answered %2").arg(text_).arg(*status_));
    if (mode_ == Mode::read) return broken ? fail(why) : succeed();
    // A body that ended early, also by a closed connection, came to less than its length.
    if (total_ != length) return fail(QStringLiteral("%1 came to %2 bytes, not %3").arg(text_).arg(total_).arg(length));
    // Every byte arrived, yet the reply reports an error: the file is still refused.
    if (broken) return fail(why);
    // Closed before the rename, since Windows does not normally rename an open file. The old file
    // is removed first because QFile::rename does not overwrite.
    part_.close();
    QFile::remove(file);
    if (!QFile::rename(part_.fileName(), file)) return fail(QStringLiteral("%1 could not be renamed").arg(file));
    succeed();
  }

  bool openPart() {
    part_.setFileName(file + QStringLiteral(".part"));
    if (part_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) return true;
    fail(QStringLiteral("%1 could not be opened: %2").arg(part_.fileName(), part_.errorString()));
    return false;
  }

  // Also runs when the part was never opened, which clears a leftover of the same name. After a
  // successful rename there is nothing left to remove.
  void dropPart() {
    if (part_.isOpen()) part_.close();
    if (mode_ == Mode::download) QFile::remove(file + QStringLiteral(".part"));
  }

  void fail(const QString& text) {
    // The first failure wins; a later one cannot replace its text.
    if (done) return;
    error = text;
    if (reply_) {
      // Disconnected first, so that the finished signal from abort() does not come back into
      // onFinished.
      reply_->disconnect(this);
      reply_->abort();
    }
    dropPart();
    finish();
  }

  void succeed() { finish(); }

  void finish() {
    done = true;
    connectTimer_.cancel();
    idleTimer_.cancel();
    // Resumed from the event loop, never from inside the reply's own signal.
    QMetaObject::invokeMethod(
        this,
        [this] {
          // The waiter is cleared before resuming, because the resumed coroutine may destroy this
          // transfer. Nothing here may touch a member after resume().
          if (auto h = std::exchange(waiter, nullptr)) h.resume();
        },
        Qt::QueuedConnection);
  }

  // A reference into the client, which must therefore outlive its transfers.
  const Options& options_;
  QUrl address_;
  QString text_;
  Mode mode_;
  QPointer<QNetworkReply> reply_;
  std::optional<int> status_;
  qint64 total_ = 0;
  QFile part_;
  TimerHandle connectTimer_;
  TimerHandle idleTimer_;
};

namespace {

struct TransferAwaiter {
  IoUpdateHttp::Transfer* transfer;
  bool await_ready() const noexcept;
  void await_suspend(std::coroutine_handle<> h);
  void await_resume() const noexcept {}
};

}  // namespace

IoUpdateHttp::IoUpdateHttp(Options options)
    : options_(std::move(options)), network_(std::make_unique<QNetworkAccessManager>()) {
  if (!options_.clock) options_.clock = &Clock::system();
  // Without a jar no cookies are carried from one request to the next.
  network_->setCookieJar(nullptr);
}

// Defined here because the header only declares QNetworkAccessManager, and unique_ptr needs the
// complete type to delete it.
IoUpdateHttp::~IoUpdateHttp() = default;

QCoro::Task<QByteArray> IoUpdateHttp::read(QUrl address, qint64 limit) {
  auto transfer = std::make_unique<Transfer>(*network_, options_, std::move(address), Transfer::Mode::read);
  transfer->limit = limit;
  TransferAwaiter awaiter{transfer.get()};
  co_await std::move(awaiter);
  if (transfer->error) throw UpdateHttpError(transfer->error->toStdString());
  co_return std::move(transfer->body);
}

QCoro::Task<void> IoUpdateHttp::download(QUrl address, QString file, qint64 length) {
  auto transfer = std::make_unique<Transfer>(*network_, options_, std::move(address), Transfer::Mode::download);
  transfer->file = std::move(file);
  transfer->length = length;
  TransferAwaiter awaiter{transfer.get()};
  co_await std::move(awaiter);
  if (transfer->error) throw UpdateHttpError(transfer->error->toStdString());
}

// A transfer that finished before it was awaited does not suspend; its queued call then finds no
// waiter.
bool TransferAwaiter::await_ready() const noexcept { return transfer->done && !transfer->waiter; }
void TransferAwaiter::await_suspend(std::coroutine_handle<> h) { transfer->waiter = h; }

}  // namespace ravok::update
