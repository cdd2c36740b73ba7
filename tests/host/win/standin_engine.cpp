// A stand-in for the UI engine behind the host's engine seam, for tests under Wine. It makes a
// child view that paints one colour, reports the DPI a test picks, records what the host does
// (registrations, channel handlers, calls, frames, links, top-level messages) as lines in a log
// file, and plays a few parts of the app on request. Settings come from the environment:
//   RAVOK_STANDIN_LOG        file the lines are appended to
//   RAVOK_STANDIN_DPI        DPI reported for every monitor (96)
//   RAVOK_STANDIN_NO_VIEW    "1": the controller has an engine but no view
//   RAVOK_STANDIN_ON_QUIT    "close": the app closes the main window on the tray's "quitPressed"
//   RAVOK_STANDIN_DPI_CHANGE a DPI: after the first frame, the window gets WM_DPICHANGED for it
//   RAVOK_STANDIN_CHROME     "1": after the first frame, the app calls the window-chrome channel
//   RAVOK_STANDIN_CLOSE_AFTER milliseconds after the first frame at which the app closes the window
//   RAVOK_STANDIN_SCREENSHOT a .bmp path: the screen is saved there once the window shows
//   RAVOK_STANDIN_SCRIPT     a file of steps the app runs after the first frame, one a line:
//                              call CHANNEL METHOD [ARGUMENTS]   (value_text.h; its reply is logged)
//                              wait MS | close | shot BMP-PATH
// Events the host sends the app are logged as "event CHANNEL METHOD ARGUMENT", replies to the app's
// calls as "reply CHANNEL METHOD VALUE" (or "error CODE MESSAGE", "not-implemented").

#define RAVOK_ENGINE_IMPLEMENTATION
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/host_window_core.h"
#include "core/method_codec.h"
#include "value_text.h"
#include "win/engine_abi.h"
#include "win/win_text.h"

using namespace ravok::host;
using ravok::host::test::ParseValueText;
using ravok::host::test::ValueText;

struct RavokMessenger_ {
  struct Handler {
    RavokMessageCallback callback;
    void* userData;
  };
  std::map<std::string, Handler> handlers;
};
struct RavokPluginRegistrar_ {
  RavokMessenger_* messenger;
  std::string name;
};
struct RavokEngine_ {
  RavokMessenger_ messenger;
  std::map<std::string, RavokPluginRegistrar_> registrars;
  RavokVoidCallback frameCallback = nullptr;
  void* frameUserData = nullptr;
};
struct RavokEngineView_ {
  HWND window = nullptr;
};
struct RavokEngineController_ {
  RavokEngine_ engine;
  RavokEngineView_ view;
  bool hasView = true;
  bool firstFrameDone = false;
};
struct RavokResponseHandle_ {
  std::string channel;
};
// The response of one message: passed straight back to the sender's reply callback.
struct PendingResponse : RavokResponseHandle_ {
  RavokReplyCallback reply;
  void* userData;
};

namespace {

constexpr UINT kRenderMessage = WM_APP + 50;
constexpr UINT_PTR kCloseTimer = 77;
constexpr UINT_PTR kVisibleTimer = 78;
constexpr UINT_PTR kScriptTimer = 79;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void Log(const std::string& line) {
  const std::string path = Env("RAVOK_STANDIN_LOG");
  if (path.empty()) return;
  if (FILE* file = std::fopen(path.c_str(), "ab")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

std::string RectText(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  char text[96];
  std::snprintf(text, sizeof text, "%ld %ld %ld %ld", r.left, r.top, r.right - r.left, r.bottom - r.top);
  return text;
}

RavokEngineController_* theController = nullptr;

// Saves the whole screen of this process's desktop as a 24-bit bottom-up BMP.
bool SaveScreen(const std::string& path, int* width, int* height) {
  *width = GetSystemMetrics(SM_CXSCREEN);
  *height = GetSystemMetrics(SM_CYSCREEN);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, *width, *height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, *width, *height, screen, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = *width;
  info.biHeight = *height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  const DWORD stride = ((*width * 3 + 3) / 4) * 4;
  std::vector<unsigned char> pixels(stride * *height);
  GetDIBits(memory, bitmap, 0, *height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  BITMAPFILEHEADER header{};
  header.bfType = 0x4D42;
  header.bfOffBits = sizeof header + sizeof info;
  header.bfSize = header.bfOffBits + static_cast<DWORD>(pixels.size());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::fwrite(&header, sizeof header, 1, file);
  std::fwrite(&info, sizeof info, 1, file);
  std::fwrite(pixels.data(), 1, pixels.size(), file);
  std::fclose(file);
  return true;
}

// The app calls a host channel: delivered to the host's handler, the reply logged.
void AppCall(RavokEngine_& engine, const std::string& channel, const MethodCall& call) {
  const std::string what = channel + " " + call.method;
  auto it = engine.messenger.handlers.find(channel);
  if (it == engine.messenger.handlers.end()) {
    Log("no-handler " + what);
    return;
  }
  auto bytes = EncodeMethodCall(call);
  auto* pending = new PendingResponse{{channel},
                                      [](const uint8_t* reply, size_t size, void* userData) {
                                        std::unique_ptr<std::string> what(static_cast<std::string*>(userData));
                                        auto decoded = DecodeReply(std::span<const uint8_t>(reply, size));
                                        if (!decoded) return Log("reply-undecodable " + *what);
                                        if (auto* ok = std::get_if<ReplySuccess>(&*decoded)) {
                                          return Log("reply " + *what + " " + ValueText(ok->value));
                                        }
                                        if (auto* error = std::get_if<ReplyError>(&*decoded)) {
                                          return Log("error " + *what + " " + error->code + " " + error->message);
                                        }
                                        Log("not-implemented " + *what);
                                      },
                                      new std::string(what)};
  it->second.callback(&engine.messenger, channel.c_str(), bytes.data(), bytes.size(), pending, it->second.userData);
}

void SendChromeCalls(RavokEngine_& engine) {
  EncodableMap colours{{EncodableValue("caption"), EncodableValue(int64_t(0xFF1E1F22))},
                       {EncodableValue("dark"), EncodableValue(true)}};
  AppCall(engine, "ravok/window_chrome", MethodCall{"setCaptionColors", EncodableValue(colours)});
  AppCall(engine, "ravok/window_chrome", MethodCall{"setcaptioncolors", EncodableValue()});
}

// The steps of RAVOK_STANDIN_SCRIPT not yet run.
std::vector<std::string> scriptSteps;
std::size_t nextStep = 0;

void LoadScript() {
  const std::string path = Env("RAVOK_STANDIN_SCRIPT");
  if (path.empty()) return;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) scriptSteps.push_back(line);
    start = end + 1;
  }
}

// Runs steps until a wait or the end; a wait resumes on the view's script timer.
void RunScript(RavokEngine_& engine, HWND view) {
  while (nextStep < scriptSteps.size()) {
    const std::string step = scriptSteps[nextStep++];
    if (step.starts_with("wait ")) {
      SetTimer(view, kScriptTimer, std::atoi(step.c_str() + 5), nullptr);
      return;
    }
    if (step == "close") {
      Log("closing");
      DestroyWindow(GetParent(view));
      return;
    }
    if (step.starts_with("shot ")) {
      int width = 0, height = 0;
      if (SaveScreen(step.substr(5), &width, &height))
        Log("shot " + std::to_string(width) + "x" + std::to_string(height));
      continue;
    }
    if (step.starts_with("call ")) {
      // call CHANNEL METHOD [ARGUMENTS]
      const std::size_t channelEnd = step.find(' ', 5);
      const std::string channel = step.substr(5, channelEnd - 5);
      const std::size_t methodEnd = step.find(' ', channelEnd + 1);
      const std::string method =
          step.substr(channelEnd + 1, methodEnd == std::string::npos ? std::string::npos : methodEnd - channelEnd - 1);
      EncodableValue arguments;
      if (methodEnd != std::string::npos) {
        auto parsed = ParseValueText(step.substr(methodEnd + 1));
        if (!parsed) {
          Log("bad-step " + step);
          continue;
        }
        arguments = std::move(*parsed);
      }
      AppCall(engine, channel, MethodCall{method, std::move(arguments)});
      continue;
    }
    Log("bad-step " + step);
  }
}

LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  RavokEngineController_* controller = theController;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT area;
      GetClientRect(window, &area);
      HBRUSH brush = CreateSolidBrush(RGB(0x2B, 0x6C, 0xB0));
      FillRect(dc, &area, brush);
      DeleteObject(brush);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(255, 255, 255));
      DrawTextW(dc, L"Ravok \u2014 stand-in engine view", -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      EndPaint(window, &paint);
      return 0;
    }
    case kRenderMessage: {
      if (!controller) return 0;
      Log("frame");
      RavokEngine_& engine = controller->engine;
      if (RavokVoidCallback callback = engine.frameCallback) {
        engine.frameCallback = nullptr;
        callback(engine.frameUserData);
      }
      if (controller->firstFrameDone) return 0;
      controller->firstFrameDone = true;
      const HWND top = GetParent(window);
      Log("rect " + RectText(top));
      if (const std::string dpi = Env("RAVOK_STANDIN_DPI_CHANGE"); !dpi.empty()) {
        const double scale = std::atoi(dpi.c_str()) / 96.0;
        RECT suggested{100, 100, 100 + static_cast<LONG>(1280 * scale), 100 + static_cast<LONG>(720 * scale)};
        SendMessageW(top, WM_DPICHANGED, MAKEWPARAM(std::atoi(dpi.c_str()), std::atoi(dpi.c_str())),
                     reinterpret_cast<LPARAM>(&suggested));
        Log("rect-after-dpi-change " + RectText(top));
      }
      if (Env("RAVOK_STANDIN_CHROME") == "1") SendChromeCalls(engine);
      SetTimer(window, kVisibleTimer, 300, nullptr);
      if (const std::string close = Env("RAVOK_STANDIN_CLOSE_AFTER"); !close.empty()) {
        SetTimer(window, kCloseTimer, std::atoi(close.c_str()), nullptr);
      }
      // Last: a script step may close the window, which ends the engine and this view.
      LoadScript();
      RunScript(engine, window);
      return 0;
    }
    case WM_TIMER:
      KillTimer(window, wparam);
      if (wparam == kScriptTimer && controller) RunScript(controller->engine, window);
      if (wparam == kVisibleTimer) {
        Log(std::string("visible ") + (IsWindowVisible(GetParent(window)) ? "1" : "0"));
        int width = 0, height = 0;
        if (const std::string shot = Env("RAVOK_STANDIN_SCREENSHOT");
            !shot.empty() && SaveScreen(shot, &width, &height)) {
          Log("screenshot " + std::to_string(width) + "x" + std::to_string(height));
        }
      }
      if (wparam == kCloseTimer) DestroyWindow(GetParent(window));
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

extern "C" {

RAVOK_ENGINE_API RavokEngineControllerRef RavokEngineControllerCreate(int width, int height,
                                                                      const RavokEngineProject* project) {
  auto* controller = new RavokEngineController_;
  theController = controller;
  std::string args = "args";
  for (int i = 0; i < project->entry_argument_count; ++i) args += std::string(" [") + project->entry_arguments[i] + "]";
  Log(args);
  Log("project " + ToUtf8(project->assets_path) + " " + ToUtf8(project->icu_data_path) + " " +
      ToUtf8(project->app_library_path));
  Log("controller " + std::to_string(width) + "x" + std::to_string(height));
  if (Env("RAVOK_STANDIN_NO_VIEW") == "1") {
    controller->hasView = false;
    return controller;
  }
  WNDCLASSW cls{};
  cls.lpfnWndProc = ViewProc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = L"RavokStandInView";
  RegisterClassW(&cls);
  controller->view.window = CreateWindowExW(0, L"RavokStandInView", L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                            HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
  // A child window needs a parent to exist; it is re-parented onto the main window by the host.
  return controller;
}

RAVOK_ENGINE_API void RavokEngineControllerDestroy(RavokEngineControllerRef controller) {
  Log("controller-destroyed");
  if (controller->view.window) DestroyWindow(controller->view.window);
  if (theController == controller) theController = nullptr;
  delete controller;
}

RAVOK_ENGINE_API RavokEngineRef RavokEngineControllerGetEngine(RavokEngineControllerRef controller) {
  return &controller->engine;
}

RAVOK_ENGINE_API RavokEngineViewRef RavokEngineControllerGetView(RavokEngineControllerRef controller) {
  return controller->hasView ? &controller->view : nullptr;
}

RAVOK_ENGINE_API void RavokEngineControllerForceRedraw(RavokEngineControllerRef controller) {
  Log("redraw");
  // The engine renders whether or not the window shows; the frame arrives on the message loop.
  PostMessageW(controller->view.window, kRenderMessage, 0, 0);
}

RAVOK_ENGINE_API bool RavokEngineControllerHandleTopLevelWindowProc(RavokEngineControllerRef, HWND, UINT message,
                                                                    WPARAM wparam, LPARAM lparam, LRESULT* result) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (data && data->dwData == kAppLinkCopyDataTag) {
      Log("link " + std::string(static_cast<const char*>(data->lpData), data->cbData));
      *result = TRUE;
      return true;
    }
  }
  if (message == WM_COMMAND && LOWORD(wparam) == kQuitCommand) Log("quit-command-reached-the-engine");
  if (message == WM_FONTCHANGE) Log("toplevel-fontchange");
  return false;
}

RAVOK_ENGINE_API HWND RavokEngineViewGetHwnd(RavokEngineViewRef view) { return view->window; }

RAVOK_ENGINE_API RavokPluginRegistrarRef RavokEngineGetPluginRegistrar(RavokEngineRef engine, const char* name) {
  Log(std::string("registrar ") + name);
  auto& registrar = engine->registrars[name];
  registrar.messenger = &engine->messenger;
  registrar.name = name;
  return &registrar;
}

RAVOK_ENGINE_API RavokMessengerRef RavokEngineGetMessenger(RavokEngineRef engine) { return &engine->messenger; }

RAVOK_ENGINE_API void RavokEngineSetNextFrameCallback(RavokEngineRef engine, RavokVoidCallback callback,
                                                      void* userData) {
  Log("next-frame-callback");
  engine->frameCallback = callback;
  engine->frameUserData = userData;
}

RAVOK_ENGINE_API void RavokEngineReloadSystemFonts(RavokEngineRef) { Log("fonts-reloaded"); }

RAVOK_ENGINE_API UINT RavokEngineGetDpiForMonitor(HMONITOR) {
  const std::string dpi = Env("RAVOK_STANDIN_DPI");
  return dpi.empty() ? 96 : static_cast<UINT>(std::atoi(dpi.c_str()));
}

RAVOK_ENGINE_API RavokMessengerRef RavokPluginRegistrarGetMessenger(RavokPluginRegistrarRef registrar) {
  return registrar->messenger;
}

// What the host sends the app: its events (and calls), logged; the app answers none of them.
RAVOK_ENGINE_API bool RavokMessengerSend(RavokMessengerRef, const char* channel, const uint8_t* message, size_t size,
                                         RavokReplyCallback reply, void* userData) {
  auto call = DecodeMethodCall(std::span<const uint8_t>(message, size));
  if (!call) {
    Log(std::string("event-undecodable ") + channel);
  } else {
    Log(std::string("event ") + channel + " " + call->method +
        (call->arguments.IsNull() ? "" : " " + ValueText(call->arguments)));
    if (std::string(channel) == "ravok/tray" && call->method == "quitPressed" &&
        Env("RAVOK_STANDIN_ON_QUIT") == "close" && theController && theController->view.window) {
      PostMessageW(GetParent(theController->view.window), WM_CLOSE, 0, 0);  // later, as an app quits
    }
  }
  if (reply) reply(nullptr, 0, userData);
  return true;
}

RAVOK_ENGINE_API void RavokMessengerSetCallback(RavokMessengerRef messenger, const char* channel,
                                                RavokMessageCallback callback, void* userData) {
  if (callback) {
    Log(std::string("handler ") + channel);
    messenger->handlers[channel] = {callback, userData};
  } else {
    Log(std::string("handler-cleared ") + channel);
    messenger->handlers.erase(channel);
  }
}

RAVOK_ENGINE_API void RavokMessengerSendResponse(RavokMessengerRef, RavokResponseHandle* response, const uint8_t* reply,
                                                 size_t size) {
  auto* pending = static_cast<PendingResponse*>(response);
  if (pending->reply) pending->reply(reply, size, pending->userData);
  delete pending;
}

}  // extern "C"
