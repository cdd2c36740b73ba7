/*
 * Ties the engine's lifetime to the main window's. Creating the window starts the engine,
 * registers the plug-ins, builds the channel objects on one shared messenger and attaches the
 * engine's view; the first frame then shows the window. Messages pass through a route that is
 * rebuilt for each one from whatever objects exist at that moment. Teardown runs from
 * OnWindowDestroyed or the destructor, whichever comes first, and the later one finds empty slots.
 */
#include "win/host_window.h"

#include "core/window_chrome.h"
#include "win/win_text.h"

// The noise-suppression plug-in's one export; the Windows build of the plug-in takes the engine's
// registrar.
extern "C" __declspec(dllimport) void RavokNoiseSuppressionPluginCApiRegisterWithRegistrar(
    RavokPluginRegistrarRef registrar);

namespace ravok::host {
namespace {

using RegisterFn = void (*)(RavokPluginRegistrarRef);

// Registration functions by row of kHostPluginNames; a null row is a plug-in library that this
// build does not carry.
const std::array<RegisterFn, kHostPluginNames.size()>& RegistrationFunctions() {
  // Built once, on first use. The index must follow the order of kHostPluginNames: moving a name
  // there without moving its row here would pair the function with another plug-in's registrar.
  static const std::array<RegisterFn, kHostPluginNames.size()> functions = [] {
    std::array<RegisterFn, kHostPluginNames.size()> table{};
    table[4] = &RavokNoiseSuppressionPluginCApiRegisterWithRegistrar;
    return table;
  }();
  return functions;
}

// A destructor can cause window messages that re-enter HandleMessage. With the slot emptied first,
// the route built for such a message holds null instead of an object that is half destroyed.
template <typename T>
void DeleteCleared(std::unique_ptr<T>& slot) {
  std::unique_ptr<T> object = std::move(slot);  // the pointer is cleared before the object goes
  object.reset();
}

}  // namespace

void RegisterHostPlugins(RavokEngineRef engine) {
  // A registrar is requested for each name, even where the row is null and nothing is registered
  // with it.
  for (std::size_t i = 0; i < kHostPluginNames.size(); ++i) {
    RavokPluginRegistrarRef registrar = RavokEngineGetPluginRegistrar(engine, kHostPluginNames[i]);
    if (RegisterFn registerPlugin = RegistrationFunctions()[i]) registerPlugin(registrar);
  }
}

HostWindow::HostWindow(EngineProject project, bool startedHidden, ChannelMakers makers)
    : project_(std::move(project)), startedHidden_(startedHidden), makers_(std::move(makers)) {}

// Covers a window whose creation failed part way as well as one already torn down, because each
// step does nothing on an empty slot. The channel objects hold a reference to the messenger, so
// they go before StopEngine frees it.
HostWindow::~HostWindow() {
  DeleteCleared(windowChrome_);
  DeleteCleared(pushToTalk_);
  DeleteCleared(sharingFrame_);
  DeleteCleared(selfUpdate_);
  DeleteCleared(tray_);
  StopEngine();
}

// Returns false when the engine cannot be used. A controller that was made but lacks an engine or
// a view stays in controller_, and StopEngine destroys it later.
bool HostWindow::OnWindowCreated() {
  Win32Window::OnWindowCreated();
  const RECT area = ClientArea();
  // These strings, and the entry arguments in project_, back the raw pointers in the engine's
  // project struct, so they must live until the create call returns.
  const std::wstring assets = AsWide(project_.assetsPath), icu = AsWide(project_.icuDataPath),
                     app = AsWide(project_.appLibraryPath);
  std::vector<const char*> arguments;
  for (const auto& argument : project_.entryArguments) arguments.push_back(argument.c_str());
  const RavokEngineProject project{sizeof(RavokEngineProject),         assets.c_str(),  icu.c_str(), app.c_str(),
                                   static_cast<int>(arguments.size()), arguments.data()};
  controller_ = RavokEngineControllerCreate(area.right - area.left, area.bottom - area.top, &project);
  if (!controller_) return false;
  RavokEngineRef engine = RavokEngineControllerGetEngine(controller_);
  RavokEngineViewRef view = RavokEngineControllerGetView(controller_);
  if (!engine || !view) return false;

  RegisterHostPlugins(engine);

  messenger_ = std::make_unique<EngineMessenger>(RavokEngineGetMessenger(engine));
  const HWND window = Handle();
  if (makers_.tray) tray_ = makers_.tray(window, *messenger_);
  if (makers_.selfUpdate) selfUpdate_ = makers_.selfUpdate(window, *messenger_);
  if (makers_.sharingFrame) sharingFrame_ = makers_.sharingFrame(window, *messenger_);
  if (makers_.pushToTalk) pushToTalk_ = makers_.pushToTalk(window, *messenger_);
  windowChrome_ = std::make_unique<MethodChannel>(messenger_.get(), kWindowChromeChannel);
  windowChrome_->SetMethodCallHandler([this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    // The DWM wrapper is made afresh for each call and only while the window has a handle;
    // otherwise the handler gets null.
    std::optional<WindowDwm> dwm;
    if (Handle()) dwm.emplace(Handle());
    WindowChromeHandler(call, *result, dwm ? &*dwm : nullptr);
  });

  AttachContent(RavokEngineViewGetHwnd(view));
  // Set before the redraw is forced, so that the frame it produces cannot arrive before the
  // callback is in place.
  RavokEngineSetNextFrameCallback(engine, &HostWindow::OnFirstFrame, this);
  RavokEngineControllerForceRedraw(controller_);
  return true;
}

// The member is cleared before the controller is destroyed, so a message arriving during
// destruction is routed without the engine. The messenger goes second because its entries are the
// user data of the engine's callbacks and must stay valid until the engine is gone; its own
// destructor makes no engine call.
void HostWindow::StopEngine() {
  if (controller_) {
    RavokEngineControllerRef controller = controller_;
    controller_ = nullptr;
    RavokEngineControllerDestroy(controller);
  }
  messenger_.reset();
}

void HostWindow::OnFirstFrame(void* self) {
  auto* window = static_cast<HostWindow*>(self);
  // A hidden start is never shown by the host; the app shows the window when it wants to.
  if (!window->startedHidden_) window->ShowNormal();
}

void HostWindow::OnWindowDestroyed() {
  DeleteCleared(tray_);
  DeleteCleared(selfUpdate_);
  DeleteCleared(sharingFrame_);
  DeleteCleared(pushToTalk_);
  DeleteCleared(windowChrome_);
  StopEngine();
}

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  MessageRoute route;
  // A slot is null when its maker was left empty, or when the object is not yet made or already
  // deleted.
  route.channels = {pushToTalk_.get(), tray_.get(), selfUpdate_.get()};
  if (controller_) {
    RavokEngineControllerRef controller = controller_;
    route.engine = [controller, window](uint32_t m, uintptr_t w, intptr_t l) -> std::optional<intptr_t> {
      // The optional tells "consumed with result 0" from "not consumed": the first returns a value
      // holding 0, the second nullopt.
      LRESULT result = 0;
      if (RavokEngineControllerHandleTopLevelWindowProc(controller, window, m, w, l, &result)) return result;
      return std::nullopt;
    };
    route.reloadFonts = [controller] { RavokEngineReloadSystemFonts(RavokEngineControllerGetEngine(controller)); };
  }
  route.base = [this, window](uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
    return Win32Window::HandleMessage(window, m, w, l);
  };
  return RouteWindowMessage(route, message, wparam, lparam);
}

}  // namespace ravok::host
