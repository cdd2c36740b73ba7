// The Linux program's entry: one start of the host with the app's QML root view.

#include "linux/linux_host.h"

int main(int argc, char* argv[]) {
  auto app = ravok::host::MakeQmlAppPort();
  return ravok::host::RunLinuxHost(argc, argv, *app);
}
