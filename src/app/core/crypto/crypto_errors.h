#pragma once
// The three kinds of failure of the crypto layer, kept apart: argument errors for wrong sizes of
// the caller's own inputs (programming errors), StrictCheckRefused for values from a peer or the
// service that fail a check (callers turn these into refusals), and state errors for library
// failures that should never happen.

#include <QString>
#include <stdexcept>
#include <string>

namespace ravok::crypto {

// A refusal of a value that came from outside, with a short reason word.
class StrictCheckRefused : public std::exception {
 public:
  explicit StrictCheckRefused(QString reason)
      : reason_(std::move(reason)), text_(("StrictCheckRefused(" + reason_ + ")").toStdString()) {}
  const QString& reason() const { return reason_; }
  QString toString() const { return QString::fromStdString(text_); }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  QString reason_;
  std::string text_;
};

// A wrong value supplied by the caller itself: the parameter's name, what was wrong, and the
// offending value (for sizes: the actual length).
class ArgumentError : public std::invalid_argument {
 public:
  ArgumentError(QString name, QString message, QString invalidValue = {})
      : std::invalid_argument(
            ("Invalid argument (" + name + "): " + message + (invalidValue.isEmpty() ? QString() : ": " + invalidValue))
                .toStdString()),
        name_(std::move(name)),
        message_(std::move(message)),
        invalidValue_(std::move(invalidValue)) {}
  const QString& name() const { return name_; }
  const QString& message() const { return message_; }
  const QString& invalidValue() const { return invalidValue_; }

 private:
  QString name_;
  QString message_;
  QString invalidValue_;
};

// A library failure or a state that makes the operation impossible.
class StateError : public std::runtime_error {
 public:
  explicit StateError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromStdString(what()); }
};

// Text that does not have the required form.
class FormatError : public std::runtime_error {
 public:
  FormatError(const QString& message, QString source)
      : std::runtime_error(message.toStdString()), source_(std::move(source)) {}
  QString message() const { return QString::fromStdString(what()); }
  const QString& source() const { return source_; }

 private:
  QString source_;
};

}  // namespace ravok::crypto
