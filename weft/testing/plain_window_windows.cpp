// The yardstick of window start-up benchmarks: the least a Win32 program does
// to show one 560 × 648 window and paint it (a GDI fill). After its first
// WM_PAINT it creates the file named by its first argument; it closes itself
// after the number of seconds in its second argument (default 10).
// Usage: weft-plain-window MARKER [SECONDS]
#include <windows.h>

#include <cwchar>

namespace {

const wchar_t* marker = nullptr;
bool painted = false;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      HBRUSH b = CreateSolidBrush(RGB(0x09, 0x0b, 0x10));
      FillRect(dc, &ps.rcPaint, b);
      DeleteObject(b);
      EndPaint(hwnd, &ps);
      if (!painted && marker != nullptr) {
        painted = true;
        HANDLE f = CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
      }
      return 0;
    }
    case WM_TIMER:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  marker = argv[1];
  const UINT seconds = argc > 2 ? static_cast<UINT>(std::wcstoul(argv[2], nullptr, 10)) : 10;
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"PlainWindow";
  if (!RegisterClassW(&wc)) return 1;
  HWND hwnd =
      CreateWindowExW(0, wc.lpszClassName, L"Plain window", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                      CW_USEDEFAULT, 560, 648, nullptr, nullptr, wc.hInstance, nullptr);
  if (hwnd == nullptr) return 1;
  SetTimer(hwnd, 1, seconds * 1000, nullptr);
  ShowWindow(hwnd, SW_SHOW);
  UpdateWindow(hwnd);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return 0;
}
