#pragma once
// An X server of the test's own with another client's window holding the keyboard, and keys
// pressed on it through XTest, as a user's keyboard would. No Xlib here: its macros would break
// Qt's headers.

#include <cstdint>
#include <memory>

namespace ravok::callmedia::test {

class XKeyboard {
 public:
  XKeyboard();
  ~XKeyboard();
  // Starts the server (and names it in DISPLAY) and focuses the other window; false without Xvfb.
  // Not `ownServer`: on the server DISPLAY names already.
  bool start(bool ownServer = true);
  // The other window takes the keyboard again.
  void focusOther();
  void send(bool down, uint8_t keycode);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace ravok::callmedia::test
