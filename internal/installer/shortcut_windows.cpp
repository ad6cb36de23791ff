/*
 * Creates and removes shell shortcuts. CreateShortcut makes the link's folder, splits the icon
 * location into path and index, rejects any argument holding a NUL, converts everything to UTF-16,
 * and hands the COM work to SaveShortcut on a new thread that it joins at once. SaveShortcut
 * initialises COM in the single-threaded apartment on that thread, fills an IShellLinkW and saves
 * it through IPersistFile, turning every failing HRESULT into an error through HrErr.
 * RemoveShortcut retries the deletion and treats a missing link as success.
 */
#include "internal/installer/shortcut_windows.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <thread>

#include "base/file.h"
#include "base/path.h"
#include "base/utf.h"
#include "internal/installer/icon_location.h"

namespace lumio::installer::win {

namespace {

// Prints the HRESULT through its unsigned 32-bit value as eight hex digits, so E_FAIL shows as
// 0x80004005 rather than as a negative number. The same value is kept as a Win32-kind OS code.
base::Error HrErr(const char* what, HRESULT hr) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s failed: 0x%08lx", what,
                static_cast<unsigned long>(static_cast<uint32_t>(hr)));
  return base::Error::Os(base::OsCodeKind::kWin32, static_cast<uint32_t>(hr), buf);
}

// Releases the held interface when it leaves scope; the COM call fills it through &p.
template <typename T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
};

base::Status SaveShortcut(const std::wstring& link, const std::wstring& target,
                          const std::wstring* work_dir, const std::wstring& icon, int icon_index,
                          const std::wstring* description) {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // S_FALSE means COM was already initialised on this thread and still needs a matching
  // CoUninitialize. RPC_E_CHANGED_MODE means another apartment model is active: COM can be used,
  // but this code must not uninitialise it.
  bool uninit = hr == S_OK || hr == S_FALSE;
  if (!uninit && hr != RPC_E_CHANGED_MODE) return base::Fail(HrErr("CoInitializeEx", hr));
  struct Uninit {
    bool on;
    ~Uninit() {
      if (on) CoUninitialize();
    }
  } guard{uninit};

  // Released before COM is uninitialised (declared after the guard).
  ComPtr<IShellLinkW> sl;
  hr = CoCreateInstance(__uuidof(ShellLink), nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkW),
                        reinterpret_cast<void**>(&sl.p));
  if (FAILED(hr) || !sl.p) return base::Fail(HrErr("CoCreateInstance(IShellLinkW)", hr));
  if (hr = sl.p->SetPath(target.c_str()); FAILED(hr)) {
    return base::Fail(HrErr("IShellLinkW::SetPath", hr));
  }
  if (work_dir) {
    if (hr = sl.p->SetWorkingDirectory(work_dir->c_str()); FAILED(hr)) {
      return base::Fail(HrErr("IShellLinkW::SetWorkingDirectory", hr));
    }
  }
  if (hr = sl.p->SetIconLocation(icon.c_str(), icon_index); FAILED(hr)) {
    return base::Fail(HrErr("IShellLinkW::SetIconLocation", hr));
  }
  if (description) {
    if (hr = sl.p->SetDescription(description->c_str()); FAILED(hr)) {
      return base::Fail(HrErr("IShellLinkW::SetDescription", hr));
    }
  }
  // The persistence interface comes from the same ShellLink object, so Save writes everything set
  // above.
  ComPtr<IPersistFile> pf;
  hr = sl.p->QueryInterface(__uuidof(IPersistFile), reinterpret_cast<void**>(&pf.p));
  if (FAILED(hr) || !pf.p) return base::Fail(HrErr("QueryInterface(IPersistFile)", hr));
  if (hr = pf.p->Save(link.c_str(), TRUE); FAILED(hr)) {
    return base::Fail(HrErr("IPersistFile::Save", hr));
  }
  return {};
}

}  // namespace

base::Status CreateShortcut(const std::string& link_path, const std::string& target,
                            const std::string& work_dir, const std::string& icon_location,
                            const std::string& description) {
  if (auto st = base::MkdirAll(base::path::Dir(link_path), 0755); !st) return st;
  IconLocation icon = parseIconLocation(icon_location, target);
  for (const std::string* s : std::initializer_list<const std::string*>{
           &link_path, &target, &icon.path, &work_dir, &description}) {
    if (s->find('\0') != std::string::npos) return base::Fail("invalid argument (NUL character)");
  }
  const std::wstring wlink = base::Utf8ToWide(link_path);
  const std::wstring wtarget = base::Utf8ToWide(target);
  const std::wstring wicon = base::Utf8ToWide(icon.path);
  // A working directory or description that is empty or only whitespace is left unset instead of
  // being written as empty.
  const bool has_dir = !base::TrimSpace(work_dir).empty();
  const bool has_desc = !base::TrimSpace(description).empty();
  const std::wstring wdir = base::Utf8ToWide(work_dir);
  const std::wstring wdesc = base::Utf8ToWide(description);

  // A thread of our own: its apartment is ours to choose and to undo.
  base::Status result;
  // The lambda captures by reference; the join below returns only after the thread has finished,
  // so the captured strings and result outlive it.
  std::thread t([&] {
    result = SaveShortcut(wlink, wtarget, has_dir ? &wdir : nullptr, wicon, icon.index,
                          has_desc ? &wdesc : nullptr);
  });
  t.join();
  return result;
}

base::Status RemoveShortcut(const std::string& link_path) {
  base::Status st;
  // Makes up to 51 attempts with 100 ms pauses between them and none after the last, about 5 s in
  // all. It returns the last failure.
  for (int attempt = 0; attempt <= 50; ++attempt) {
    st = base::Remove(link_path);
    if (st || base::IsNotExist(st.error())) return {};
    if (attempt < 50) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return st;
}

}  // namespace lumio::installer::win
