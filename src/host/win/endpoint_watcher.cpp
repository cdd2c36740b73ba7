/*
 * Opts this process's audio sessions out of Windows' ducking, endpoint by endpoint. The core is
 * started with a single Watcher, which serves as its EndpointOps for the sweep over active
 * endpoints and for registering with Windows. Device notifications go through events_, whose
 * callback receives an id and starts a detached worker that opts that endpoint out. The workers
 * store their held controls in the shared `controls`, which they reach through TheWatcher(), so
 * the Watcher must outlive them.
 */
#include "win/endpoint_watcher.h"

#include <windows.h>
// clang-format off
#include <mmdeviceapi.h>
#include <audiopolicy.h>
// clang-format on

#include <thread>

#include "core/endpoint_watcher_core.h"

namespace ravok::host {
namespace {

// Takes a reference of its own: the ComRef it is built from in OptOutOfDucking releases its
// reference on return, which would otherwise leave control_ dangling.
class ComControl final : public HeldControl {
 public:
  explicit ComControl(IAudioSessionControl2* control) : control_(control) { control_->AddRef(); }
  ~ComControl() override { control_->Release(); }

 private:
  IAudioSessionControl2* control_;
};

// Releases its pointer at the end of the scope. out() overwrites p without releasing it, so use it
// once per object, and do not copy one, or the pointer is released twice.
template <typename T>
struct ComRef {
  T* p = nullptr;
  ~ComRef() {
    if (p) p->Release();
  }
  T** out() { return &p; }
};

// Opts the process's default session on `device` out of ducking; the id and a held control, or an
// empty control when a step failed.
EndpointOps::OptedOut OptOutOfDucking(IMMDevice* device) {
  EndpointOps::OptedOut opted;
  LPWSTR id = nullptr;
  if (FAILED(device->GetId(&id)) || !id) return opted;
  // The string belongs to COM's allocator, so it is copied before being freed; wchar_t is 16 bits
  // on Windows, as char16_t is.
  opted.id.assign(reinterpret_cast<const char16_t*>(id));
  CoTaskMemFree(id);
  ComRef<IAudioSessionManager2> manager;
  if (FAILED(device->Activate(__uuidof(IAudioSessionManager2), CLSCTX_ALL, nullptr,
                              reinterpret_cast<void**>(manager.out())))) {
    return opted;
  }
  ComRef<IAudioSessionControl> control;
  if (FAILED(manager.p->GetAudioSessionControl(nullptr, 0, control.out()))) return opted;
  ComRef<IAudioSessionControl2> control2;
  if (FAILED(control.p->QueryInterface(__uuidof(IAudioSessionControl2), reinterpret_cast<void**>(control2.out())))) {
    return opted;
  }
  // TRUE means opting out of ducking, not asking for it.
  if (FAILED(control2.p->SetDuckingPreference(TRUE))) return opted;
  opted.control = std::make_unique<ComControl>(control2.p);
  return opted;
}

class Watcher;
Watcher& TheWatcher();

class Watcher final : public IMMNotificationClient, public EndpointOps {
 public:
  Watcher() : events_([](std::u16string id) { OptOutInBackground(std::move(id)); }) {}

  EndpointControls controls;
  EndpointWatcherCore core;

  // IUnknown, without reference counting: the object lives as long as the process.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IMMNotificationClient)) {
      *out = static_cast<IMMNotificationClient*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR id, DWORD state) override {
    events_.OnDeviceStateChanged(AsU16(id), state);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR id) override {
    events_.OnDeviceAdded(AsU16(id));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow, ERole, LPCWSTR id) override {
    events_.OnDefaultDeviceChanged(AsU16(id));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }

  // Needs COM initialised on the calling thread. The list can hold entries with an empty control:
  // of three endpoints, one that Item cannot give is left out, while one whose opt-out fails is
  // still added.
  std::vector<OptedOut> OptOutActiveEndpoints() override {
    std::vector<OptedOut> out;
    ComRef<IMMDeviceEnumerator> enumerator;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void**>(enumerator.out())))) {
      return out;
    }
    ComRef<IMMDeviceCollection> devices;
    UINT count = 0;
    if (FAILED(enumerator.p->EnumAudioEndpoints(eAll, DEVICE_STATE_ACTIVE, devices.out())) ||
        FAILED(devices.p->GetCount(&count))) {
      return out;
    }
    for (UINT i = 0; i < count; ++i) {
      ComRef<IMMDevice> device;
      if (SUCCEEDED(devices.p->Item(i, device.out()))) out.push_back(OptOutOfDucking(device.p));
    }
    return out;
  }

  bool RegisterForNotifications() override {
    IMMDeviceEnumerator* enumerator = nullptr;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void**>(&enumerator)))) {
      return false;
    }
    if (FAILED(enumerator->RegisterEndpointNotificationCallback(this))) {
      enumerator->Release();
      return false;
    }
    // The reference is kept because the callback is registered with this enumerator and has to be
    // removed through it.
    registered_ = enumerator;
    return true;
  }

  void UnregisterFromNotifications() override {
    if (!registered_) return;
    // Unregister before the release; the null afterwards makes a second call do nothing.
    registered_->UnregisterEndpointNotificationCallback(this);
    registered_->Release();
    registered_ = nullptr;
  }

 private:
  static const char16_t* AsU16(LPCWSTR id) { return reinterpret_cast<const char16_t*>(id); }

  // Windows delivers device notifications on its own threads and they must not block, so the work
  // moves to a worker.
  static void OptOutInBackground(std::u16string id) {
    try {
      std::thread([id = std::move(id)] {
        // COM is set up per thread; a worker that cannot do it ends here with nothing to undo.
        if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return;
        {
          // The inner scope releases these COM pointers before CoUninitialize runs on this thread.
          ComRef<IMMDeviceEnumerator> enumerator;
          ComRef<IMMDevice> device;
          if (SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                         __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(enumerator.out()))) &&
              SUCCEEDED(enumerator.p->GetDevice(reinterpret_cast<LPCWSTR>(id.c_str()), device.out()))) {
            auto opted = OptOutOfDucking(device.p);
            if (opted.control) TheWatcher().controls.Store(opted.id, std::move(opted.control));
          }
        }
        CoUninitialize();
      }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: this endpoint stays as it is; the notification still returns at once.
    }
  }

  EndpointEvents events_;
  IMMDeviceEnumerator* registered_ = nullptr;
};

Watcher& TheWatcher() {
  static Watcher* watcher = new Watcher;  // never destroyed: late workers may still reach it at exit
  return *watcher;
}

}  // namespace

void StartEndpointWatcher() { TheWatcher().core.Start(TheWatcher(), TheWatcher().controls); }

bool EndpointWatcherRegistered() { return TheWatcher().core.registered(); }

void StopEndpointWatcher() { TheWatcher().core.Stop(TheWatcher(), TheWatcher().controls); }

}  // namespace ravok::host
