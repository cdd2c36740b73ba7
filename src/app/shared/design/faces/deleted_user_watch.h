#pragma once
// Follows one user's deleted mark for a face or a name: at once from what the face directory holds
// in memory, then through its deleted stream. Only a watch that asks for it reads the user's row
// (a chat header does; avatars and names must not cause a database read each).
//
// Main thread. Without a directory or for an empty id the mark is false and nothing is followed.

#include <QString>
#include <functional>

#include "shared/design/faces/face_services.h"

namespace ravok::design {

class DeletedUserWatch {
 public:
  // `onChange` is called when the stream changes the mark after a watch started.
  explicit DeletedUserWatch(std::function<void(bool)> onChange) : onChange_(std::move(onChange)) {}

  // Starts or keeps following `userId` (trimmed); the mark is set from memory at once.
  void watch(FaceDirectory* directory, const QString& userId, bool readsRow = true);
  void dispose();

  bool deleted() const { return deleted_; }
  const QString& userId() const { return userId_; }

 private:
  std::function<void(bool)> onChange_;
  FaceWatch subscription_;
  QString userId_;
  bool deleted_ = false;
};

}  // namespace ravok::design
