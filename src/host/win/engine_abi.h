#pragma once
// The seam between the host program and the UI engine that runs the app, as a C ABI so the engine
// library can be built apart from the host. The host makes a view controller from a width, a
// height and a project; the controller yields the engine and its view (a child window). Of the
// engine the host uses a plug-in registrar by name, the messenger, a next-frame callback and a
// reload of the system fonts; of the controller a forced redraw and its handling of top-level
// window messages (which is where a later start's link arrives, as a tagged WM_COPYDATA).
//
// Messages on the messenger are the host's byte form (core/method_codec.h): a method call one way,
// a reply envelope back. Everything here is called on the main thread, and the engine calls back on
// it. A response handle is answered exactly once with RavokMessengerSendResponse.

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#ifdef RAVOK_ENGINE_IMPLEMENTATION
#define RAVOK_ENGINE_API __declspec(dllexport)
#else
#define RAVOK_ENGINE_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RavokEngineProject {
  size_t struct_size;
  const wchar_t* assets_path;
  const wchar_t* icu_data_path;
  const wchar_t* app_library_path;
  int entry_argument_count;
  const char** entry_arguments;  // UTF-8
} RavokEngineProject;

typedef struct RavokEngineController_* RavokEngineControllerRef;
typedef struct RavokEngine_* RavokEngineRef;
typedef struct RavokEngineView_* RavokEngineViewRef;
typedef struct RavokMessenger_* RavokMessengerRef;
typedef struct RavokPluginRegistrar_* RavokPluginRegistrarRef;
typedef struct RavokResponseHandle_ RavokResponseHandle;

typedef void (*RavokMessageCallback)(RavokMessengerRef messenger, const char* channel, const uint8_t* message,
                                     size_t size, RavokResponseHandle* response, void* user_data);
typedef void (*RavokReplyCallback)(const uint8_t* reply, size_t size, void* user_data);
typedef void (*RavokVoidCallback)(void* user_data);

// Null when the engine could not start; a controller whose engine or view is null is unusable.
RAVOK_ENGINE_API RavokEngineControllerRef RavokEngineControllerCreate(int width, int height,
                                                                      const RavokEngineProject* project);
RAVOK_ENGINE_API void RavokEngineControllerDestroy(RavokEngineControllerRef controller);
RAVOK_ENGINE_API RavokEngineRef RavokEngineControllerGetEngine(RavokEngineControllerRef controller);
RAVOK_ENGINE_API RavokEngineViewRef RavokEngineControllerGetView(RavokEngineControllerRef controller);
RAVOK_ENGINE_API void RavokEngineControllerForceRedraw(RavokEngineControllerRef controller);
// True when the engine consumed the message; *result is then the window procedure's result.
RAVOK_ENGINE_API bool RavokEngineControllerHandleTopLevelWindowProc(RavokEngineControllerRef controller, HWND window,
                                                                    UINT message, WPARAM wparam, LPARAM lparam,
                                                                    LRESULT* result);
RAVOK_ENGINE_API HWND RavokEngineViewGetHwnd(RavokEngineViewRef view);

RAVOK_ENGINE_API RavokPluginRegistrarRef RavokEngineGetPluginRegistrar(RavokEngineRef engine, const char* plugin_name);
RAVOK_ENGINE_API RavokMessengerRef RavokEngineGetMessenger(RavokEngineRef engine);
RAVOK_ENGINE_API void RavokEngineSetNextFrameCallback(RavokEngineRef engine, RavokVoidCallback callback,
                                                      void* user_data);
RAVOK_ENGINE_API void RavokEngineReloadSystemFonts(RavokEngineRef engine);
// The DPI the engine renders at on `monitor`.
RAVOK_ENGINE_API UINT RavokEngineGetDpiForMonitor(HMONITOR monitor);

RAVOK_ENGINE_API RavokMessengerRef RavokPluginRegistrarGetMessenger(RavokPluginRegistrarRef registrar);
// `reply` (may be null) gets the other end's reply bytes; false when the message could not be sent.
RAVOK_ENGINE_API bool RavokMessengerSend(RavokMessengerRef messenger, const char* channel, const uint8_t* message,
                                         size_t size, RavokReplyCallback reply, void* user_data);
// Sets, or with a null callback clears, the handler of `channel`.
RAVOK_ENGINE_API void RavokMessengerSetCallback(RavokMessengerRef messenger, const char* channel,
                                                RavokMessageCallback callback, void* user_data);
RAVOK_ENGINE_API void RavokMessengerSendResponse(RavokMessengerRef messenger, RavokResponseHandle* response,
                                                 const uint8_t* reply, size_t size);

#ifdef __cplusplus
}
#endif
