// HEVC decoder detection through Media Foundation. Every entry point is
// resolved at run time from the system folder, so that a Windows edition
// without the media components answers "no decoder" instead of failing to
// start. Media Foundation wants the multithreaded apartment; the queries run
// on threads of their own that join it, so callers in a single-threaded
// apartment (the UI thread) can ask too.
#include <windows.h>

#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#include "internal/media/hevc.h"

namespace lumio::media {
namespace {

constexpr GUID kVideoDecoderCategory = {
    0xD6C02D4B, 0x6833, 0x45B4, {0x97, 0x1A, 0x05, 0xA4, 0xB0, 0x4B, 0xAB, 0x91}};
constexpr GUID kMediaTypeVideo = {
    0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr ULONG kMFVersion = 0x00020070;
constexpr DWORD kMFStartupFull = 0;
// SYNCMFT | ASYNCMFT | HARDWARE | SORTANDFILTER
constexpr UINT32 kEnumFlags = 0x47;

// MFT_REGISTER_TYPE_INFO: major type, subtype.
struct TypeInfo {
  GUID major;
  GUID subtype;
};

using CoInitializeExFn = HRESULT(WINAPI*)(void*, DWORD);
using CoUninitializeFn = void(WINAPI*)();
using CoTaskMemFreeFn = void(WINAPI*)(void*);
using MFStartupFn = HRESULT(WINAPI*)(ULONG, DWORD);
using MFTEnumExFn = HRESULT(WINAPI*)(GUID, UINT32, const TypeInfo*, const TypeInfo*, IUnknown***,
                                     UINT32*);

HMODULE systemLibrary(const wchar_t* name) {
  // Only the system folder: never a copy that was dropped next to the setup.
  return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

FARPROC entry(const wchar_t* dll, const char* name) {
  HMODULE m = systemLibrary(dll);
  return m == nullptr ? nullptr : GetProcAddress(m, name);
}

template <typename Fn>
Fn resolve(const wchar_t* dll, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(entry(dll, name)));
}

std::atomic<int> g_startAttempts{0};

void ensureMTAAnchor() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    // Keeps the multithreaded apartment alive for the life of the process,
    // so it is not torn down and rebuilt between queries.
    std::thread([ready = std::move(ready)]() mutable {
      if (auto init = resolve<CoInitializeExFn>(L"ole32.dll", "CoInitializeEx")) {
        init(nullptr, COINIT_MULTITHREADED);
      }
      ready.set_value();
      for (;;) Sleep(INFINITE);
    }).detach();
    started.wait();
  });
}

void mfRelease(IUnknown*& p) {
  if (p != nullptr) {
    p->Release();
    p = nullptr;
  }
}

}  // namespace

void runInMTA(const std::function<void()>& fn) {
  ensureMTAAnchor();
  static const auto init = resolve<CoInitializeExFn>(L"ole32.dll", "CoInitializeEx");
  static const auto uninit = resolve<CoUninitializeFn>(L"ole32.dll", "CoUninitialize");
  std::thread([&fn] {
    bool joined = false;
    if (init != nullptr) {
      HRESULT hr = init(nullptr, COINIT_MULTITHREADED);
      joined = hr == S_OK || hr == S_FALSE;
    }
    fn();
    if (joined && uninit != nullptr) uninit();
  }).join();
}

base::Status ensureMF() {
  static std::once_flag once;
  static base::Status outcome;
  std::call_once(once, [] {
    ++g_startAttempts;
    struct Need {
      const wchar_t* dll;
      const char* name;
    };
    for (Need n : {Need{L"ole32.dll", "CoInitializeEx"}, Need{L"ole32.dll", "PropVariantClear"},
                   Need{L"mfplat.dll", "MFStartup"}, Need{L"mfplat.dll", "MFCreateAttributes"},
                   Need{L"mfplat.dll", "MFCreateMediaType"},
                   Need{L"mfreadwrite.dll", "MFCreateSourceReaderFromURL"}}) {
      if (entry(n.dll, n.name) == nullptr) {
        outcome = base::Fail("media: Media Foundation is not available (" + std::string(n.name) +
                             " not found)");
        return;
      }
    }
    auto startup = resolve<MFStartupFn>(L"mfplat.dll", "MFStartup");
    if (HRESULT hr = startup(kMFVersion, kMFStartupFull); FAILED(hr)) {
      char msg[64];
      std::snprintf(msg, sizeof msg, "media: MFStartup failed: 0x%08lX",
                    static_cast<unsigned long>(hr));
      outcome = base::Fail(msg);
    }
  });
  return outcome;
}

int mfStartAttempts() { return g_startAttempts; }

bool mfDecoderInstalled(const mfGUID& subtype) {
  if (!ensureMF()) return false;
  static const auto enumEx = resolve<MFTEnumExFn>(L"mfplat.dll", "MFTEnumEx");
  static const auto memFree = resolve<CoTaskMemFreeFn>(L"ole32.dll", "CoTaskMemFree");
  if (enumEx == nullptr || memFree == nullptr) return false;
  TypeInfo input{kMediaTypeVideo, {}};
  input.subtype.Data1 = subtype.Data1;
  input.subtype.Data2 = subtype.Data2;
  input.subtype.Data3 = subtype.Data3;
  for (int i = 0; i < 8; ++i) input.subtype.Data4[i] = subtype.Data4[i];
  IUnknown** activates = nullptr;
  UINT32 count = 0;
  HRESULT hr = enumEx(kVideoDecoderCategory, kEnumFlags, &input, nullptr, &activates, &count);
  if (FAILED(hr) || activates == nullptr) return false;
  for (UINT32 i = 0; i < count; ++i) mfRelease(activates[i]);
  memFree(activates);
  return count > 0;
}

bool HasHEVCDecoder() {
  bool found = false;
  runInMTA([&found] { found = mfDecoderInstalled(kMFVideoFormatHEVC); });
  return found;
}

}  // namespace lumio::media
