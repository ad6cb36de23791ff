/*
 * Shows the shell's modal open dialog for files or folders and reports the chosen file-system
 * paths through a callback. ShowOpenDialog creates an IFileOpenDialog and turns the options into
 * dialog flags, a title, a button label, a start folder, a file name and file-type filters. The
 * filters draw file extensions from the registry's MIME database. In folder mode, a folderCheck
 * event sink refuses confirmations of items that itemPath cannot resolve, and shows a warning in
 * the backend's texts. After Show returns, every result is resolved through itemPath, and
 * unresolvable items are dropped. comPtr releases each interface when its scope ends.
 */
#include "weft/internal/win32/dialog_windows.h"

#include <windows.h>
// After windows.h:
#include <commctrl.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "base/utf.h"
#include "weft/internal/platform/open_dialog_plan.h"
#include "weft/internal/win32/backend_windows.h"

namespace weft::win32 {
namespace {

// Holds one COM reference and releases it on destruction. Copying is deleted, so no pointer is
// released twice. out() passes the slot to COM functions that return an interface.
template <typename T>
struct comPtr {
  T* p = nullptr;
  comPtr() = default;
  comPtr(const comPtr&) = delete;
  comPtr& operator=(const comPtr&) = delete;
  ~comPtr() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  T** out() { return &p; }
  explicit operator bool() const { return p != nullptr; }
};

// Prints the HRESULT's bit pattern as eight hex digits after "0x". Eleven characters including the
// terminator fit in the 16-byte buffer.
std::string hresultText(HRESULT hr) {
  char buf[16];
  snprintf(buf, sizeof buf, "0x%08lx", static_cast<unsigned long>(hr));
  return buf;
}

// The item's file-system path; a library (the Documents collection) yields
// its default save folder. Empty for virtual locations.
std::string itemPath(IShellItem* item) {
  PWSTR raw = nullptr;
  // First try: the item's plain file-system path. The shell allocates the string, so CoTaskMemFree
  // must free it after conversion.
  if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &raw)) && raw) {
    std::string s = base::WideToUtf8(raw);
    CoTaskMemFree(raw);
    return s;
  }
  // Second try: treat the item as a shell library and use its default save folder. Any failing
  // step yields an empty string, which callers read as "virtual".
  comPtr<IShellLibrary> lib;
  if (FAILED(CoCreateInstance(__uuidof(ShellLibrary), nullptr, CLSCTX_INPROC_SERVER,
                              __uuidof(IShellLibrary), reinterpret_cast<void**>(lib.out())))) {
    return {};
  }
  if (FAILED(lib->LoadLibraryFromItem(item, STGM_READ))) return {};
  comPtr<IShellItem> folder;
  if (FAILED(lib->GetDefaultSaveFolder(DSFT_DETECT, __uuidof(IShellItem),
                                       reinterpret_cast<void**>(folder.out())))) {
    return {};
  }
  raw = nullptr;
  if (FAILED(folder->GetDisplayName(SIGDN_FILESYSPATH, &raw)) || !raw) return {};
  std::string s = base::WideToUtf8(raw);
  CoTaskMemFree(raw);
  return s;
}

std::vector<std::string> mimeExtensions(std::string_view mime) {
  // Reads the registry value `Extension` under HKEY_CLASSES_ROOT\MIME\Database\Content
  // Type\<mime>. The result holds at most one extension.
  std::wstring key = L"MIME\\Database\\Content Type\\" + base::Utf8ToWide(mime);
  wchar_t buf[64];
  // RegGetValueW counts in bytes, so this is 128 for 64 wide characters. A missing value, or one
  // too long for the buffer, gives an empty list.
  DWORD size = sizeof buf;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), L"Extension", RRF_RT_REG_SZ, nullptr, buf,
                   &size) != ERROR_SUCCESS) {
    return {};
  }
  return {base::WideToUtf8(buf)};
}

// A warning with one button in the given text; TaskDialogIndirect where
// Common Controls 6 is active, else a message box.
void warn(HWND owner, const std::wstring& message, const std::wstring& ok) {
  using taskDialog = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  // TaskDialogIndirect is looked up at run time in the comctl32.dll that is already loaded. If
  // that module or export is missing, or the call fails, the message box below is shown instead.
  auto td = reinterpret_cast<taskDialog>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"comctl32.dll"), "TaskDialogIndirect")));
  if (td) {
    TASKDIALOG_BUTTON button{IDOK, ok.c_str()};
    TASKDIALOGCONFIG c{};
    c.cbSize = sizeof c;
    c.hwndParent = owner;
    c.pszMainIcon = TD_WARNING_ICON;
    c.pszContent = message.c_str();
    c.pszWindowTitle = L"";
    c.cButtons = 1;
    c.pButtons = &button;
    if (SUCCEEDED(td(&c, nullptr, nullptr, nullptr))) return;
  }
  MessageBoxW(owner, message.c_str(), L"", MB_OK | MB_ICONWARNING);
}

// Keeps a folder dialog open when the user confirms a virtual location
// (one without a file-system path).
class folderCheck final : public IFileDialogEvents {
 public:
  // The backend supplies the localised warning and button texts at confirmation time.
  explicit folderCheck(Backend* b) : backend_(b) {}
  virtual ~folderCheck() = default;

  // Answers only IUnknown and IFileDialogEvents. Each successful query adds a reference the caller
  // must release.
  IFACEMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IFileDialogEvents)) {
      *out = static_cast<IFileDialogEvents*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  IFACEMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  // Deletes the object when the last reference goes. refs_ starts at 1, so the creator holds a
  // reference until it calls Release.
  IFACEMETHODIMP_(ULONG) Release() override {
    ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
  }

  // Returning S_FALSE keeps the dialog open after the warning. S_OK lets the confirmation through.
  IFACEMETHODIMP OnFileOk(IFileDialog* dialog) override {
    comPtr<IFileOpenDialog> open;
    std::vector<bool> virtualItems;
    bool anyVirtual = false;
    if (SUCCEEDED(dialog->QueryInterface(__uuidof(IFileOpenDialog),
                                         reinterpret_cast<void**>(open.out())))) {
      comPtr<IShellItemArray> items;
      if (SUCCEEDED(open->GetSelectedItems(items.out()))) {
        DWORD n = 0;
        items->GetCount(&n);
        for (DWORD i = 0; i < n; ++i) {
          comPtr<IShellItem> item;
          // A selected item counts as virtual when itemPath finds neither a path nor a library
          // save folder.
          if (SUCCEEDED(items->GetItemAt(i, item.out())) && itemPath(item.p).empty()) {
            anyVirtual = true;
          }
        }
      }
    }
    if (!anyVirtual) return S_OK;
    HWND owner = nullptr;
    comPtr<IOleWindow> ole;
    if (SUCCEEDED(
            dialog->QueryInterface(__uuidof(IOleWindow), reinterpret_cast<void**>(ole.out())))) {
      // The dialog's own window owns the warning, so the warning appears above the dialog.
      ole->GetWindow(&owner);
    }
    auto texts = backend_->Texts();
    warn(owner, base::Utf8ToWide(texts.NotAFolder), base::Utf8ToWide(texts.Ok));
    return S_FALSE;
  }
  // The remaining events are accepted without action.
  IFACEMETHODIMP OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
  IFACEMETHODIMP OnFolderChange(IFileDialog*) override { return S_OK; }
  IFACEMETHODIMP OnSelectionChange(IFileDialog*) override { return S_OK; }
  IFACEMETHODIMP OnShareViolation(IFileDialog*, IShellItem*,
                                  FDE_SHAREVIOLATION_RESPONSE*) override {
    return S_OK;
  }
  IFACEMETHODIMP OnTypeChange(IFileDialog*) override { return S_OK; }
  IFACEMETHODIMP OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override {
    return S_OK;
  }

 private:
  Backend* backend_;
  ULONG refs_ = 1;
};

}  // namespace

void Dialogs::ShowOpenDialog(platform::Window* owner, const platform::OpenDialogOptions& o,
                             platform::OpenDialogCallback done) {
  comPtr<IFileOpenDialog> dlg;
  HRESULT hr = CoCreateInstance(__uuidof(FileOpenDialog), nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(IFileOpenDialog), reinterpret_cast<void**>(dlg.out()));
  if (FAILED(hr)) {
    done({}, base::Error::Os(base::OsCodeKind::kWin32, hr,
                             "weft: cannot create the open dialog: " + hresultText(hr)));
    return;
  }
  FILEOPENDIALOGOPTIONS fos = 0;
  // Starts from the dialog's default flags and adds or removes only the ones below.
  dlg->GetOptions(&fos);
  if (o.OpenDirectories) {
    // Folder mode drops FOS_FORCEFILESYSTEM, so the dialog itself allows non-file-system
    // locations. folderCheck then catches those when the user confirms.
    fos &= ~static_cast<FILEOPENDIALOGOPTIONS>(FOS_FORCEFILESYSTEM);
    fos |= FOS_PATHMUSTEXIST | FOS_PICKFOLDERS;
  } else {
    fos |= FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST | FOS_FORCEFILESYSTEM;
  }
  if (o.Multiple) fos |= FOS_ALLOWMULTISELECT;
  if (o.ShowHiddenFiles) fos |= FOS_FORCESHOWHIDDEN;
  dlg->SetOptions(fos);
  if (!o.Title.empty()) dlg->SetTitle(base::Utf8ToWide(o.Title).c_str());
  if (!o.ButtonLabel.empty()) {
    dlg->SetOkButtonLabel(base::Utf8ToWide(platform::DialogOkLabel(o.ButtonLabel)).c_str());
  }
  if (!o.DefaultPath.empty()) {
    // A path that does not exist, or is not readable, counts as not being a directory.
    DWORD attrs = GetFileAttributesW(base::Utf8ToWide(o.DefaultPath).c_str());
    bool isDir = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
    auto start = platform::PlanDialogStart(o.DefaultPath, isDir, base::path::Style::kWindows);
    // Each part of the plan is applied only if it is non-empty. A folder that cannot be parsed
    // into a shell item is skipped silently.
    if (!start.Folder.empty()) {
      comPtr<IShellItem> folder;
      if (SUCCEEDED(SHCreateItemFromParsingName(base::Utf8ToWide(start.Folder).c_str(), nullptr,
                                                __uuidof(IShellItem),
                                                reinterpret_cast<void**>(folder.out())))) {
        dlg->SetFolder(folder.p);
      }
    }
    if (!start.FileName.empty()) dlg->SetFileName(base::Utf8ToWide(start.FileName).c_str());
  }
  auto types = platform::DialogFileTypes(o.Filters, mimeExtensions);
  // All wide strings are stored before any COMDLG_FILTERSPEC takes pointers into them. Pushing
  // into `names` or `patterns` can reallocate and move strings, which would leave earlier c_str()
  // pointers dangling.
  std::vector<std::wstring> names, patterns;
  std::vector<COMDLG_FILTERSPEC> specs;
  for (const auto& t : types) {
    names.push_back(base::Utf8ToWide(t.Name));
    patterns.push_back(base::Utf8ToWide(t.Pattern));
  }
  for (size_t i = 0; i < types.size(); ++i)
    specs.push_back({names[i].c_str(), patterns[i].c_str()});
  // With no filters, the dialog keeps its default file-type behaviour.
  if (!specs.empty()) dlg->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());

  // A cookie of 0 means the sink is not advised. Unadvise then runs only after a successful
  // Advise.
  DWORD cookie = 0;
  folderCheck* sink = nullptr;
  if (o.OpenDirectories) {
    sink = new folderCheck(backend_);
    if (FAILED(dlg->Advise(sink, &cookie))) cookie = 0;
  }
  HWND ownerHwnd = owner ? static_cast<HWND>(owner->Native()) : nullptr;
  // Blocks until the dialog closes. Cancelling also returns a failure HRESULT.
  hr = dlg->Show(ownerHwnd);
  if (cookie) dlg->Unadvise(cookie);
  // Drops the creator's reference after Unadvise. If Advise failed, this deletes the sink.
  if (sink) sink->Release();
  if (FAILED(hr)) {
    done({}, base::Error());  // cancelled (or could not show): no choice
    return;
  }
  std::vector<std::string> paths;
  comPtr<IShellItemArray> items;
  // Successful results can still give an empty list when no item resolves to a path.
  if (SUCCEEDED(dlg->GetResults(items.out()))) {
    DWORD n = 0;
    items->GetCount(&n);
    for (DWORD i = 0; i < n; ++i) {
      comPtr<IShellItem> item;
      if (FAILED(items->GetItemAt(i, item.out()))) continue;
      std::string p = itemPath(item.p);
      if (!p.empty()) paths.push_back(std::move(p));
    }
  }
  done(std::move(paths), base::Error());
}

}  // namespace weft::win32
