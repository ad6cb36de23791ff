/*
 * Encodes scripts for PowerShell's -EncodedCommand, reads a running script's output and holds the
 * HEVC provisioning scripts. PowerShellOutput is fed raw chunks, splits them at line feeds into
 * trimmed lines, passes progress percentages to the callback and keeps the latest other non-empty
 * line as the result. Finish must come last so an unterminated final line still counts.
 */
#include "internal/media/powershell.h"

#include <charconv>

#include "base/utf.h"
#include "internal/media/base64.h"

namespace lumio::media {

// Each UTF-16 code unit becomes two bytes, low byte first, so 'A' (0x0041) gives 41 00 and Base64
// "QQA=". A character outside the basic plane contributes both of its surrogate units.
std::string encodePowerShell(std::string_view script) {
  const std::u16string wide = base::Utf8ToUtf16(script);
  std::string bytes;
  bytes.reserve(wide.size() * 2);
  for (char16_t c : wide) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return base64Encode(bytes);
}

bool PowerShellOutput::Feed(std::string_view data) {
  if (stopped_) return false;
  for (;;) {
    size_t nl = data.find('\n');
    if (nl == std::string_view::npos) break;
    // This is checked before appending, so a line of exactly kMaxLine bytes still passes (0 +
    // 65536 is not over the limit), while one more byte stops the reading for good.
    if (pending_.size() + nl > kMaxLine) {
      stopped_ = true;
      return false;
    }
    pending_.append(data.substr(0, nl));
    line(pending_);
    pending_.clear();
    data.remove_prefix(nl + 1);
  }
  // A trailing partial line waits in pending_ for the next chunk or for Finish; the limit is
  // checked here too, so a line that never ends cannot grow without bound.
  pending_.append(data);
  if (pending_.size() > kMaxLine) {
    stopped_ = true;
    pending_.clear();
    return false;
  }
  return true;
}

void PowerShellOutput::Finish() {
  // Setting stopped_ makes any later Feed return false without reading.
  if (!stopped_ && !pending_.empty()) line(pending_);
  pending_.clear();
  stopped_ = true;
}

void PowerShellOutput::line(std::string_view raw) {
  std::string_view l = base::TrimSpace(raw);
  if (l.starts_with("progress ")) {
    // Nine bytes skip "progress ". The number must fill the rest exactly, so "12x" and "abc" are
    // dropped, and a progress line never becomes the result, even when malformed.
    std::string_view rest = l.substr(9);
    int pct = 0;
    auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pct);
    if (ec == std::errc() && ptr == rest.data() + rest.size() && percent_) percent_(pct);
    return;
  }
  // PowerShell serialises error and progress records as CLIXML on its own
  // lines; they are never the script's answer.
  if (l.empty() || l.starts_with("#< CLIXML") || l.starts_with("<Objs")) return;
  // Each later answer line replaces the earlier one, so the last wins.
  result_ = std::string(l);
}

const std::string& hevcPresenceScript() {
  static const std::string s =
      "if (Get-AppxPackage -Name 'Microsoft.HEVCVideoExtension') { 'installed' } else { 'missing' "
      "}";
  return s;
}

const std::string& hevcSideloadScript() {
  // Stop turns errors into terminating ones that reach catch, which prints the HRESULT as eight
  // hex digits; silencing progress keeps progress records out of the output.
  static const std::string s =
      "$ErrorActionPreference = 'Stop'\n"
      "$ProgressPreference = 'SilentlyContinue'\n"
      "try {\n"
      "\tAdd-AppxPackage -Path $env:LUMIO_HEVC_PATH\n"
      "\t'done'\n"
      "} catch {\n"
      "\t'error 0x{0:X8}' -f $_.Exception.HResult\n"
      "}";
  return s;
}

const std::string& hevcStoreInstallScript() {
  // Awaits store operations through the one-argument AsTask overload for IAsyncOperation`1, then
  // polls every item every 500 ms for up to ten minutes, reporting the highest percentage among
  // active items. Once no item is active, it prints done if any item completed, and otherwise the
  // last error code or canceled.
  static const std::string s =
      "$ErrorActionPreference = 'Stop'\n"
      "$ProgressPreference = 'SilentlyContinue'\n"
      "try {\n"
      "\t$id = '9N4WGH0Z6VHQ'\n"
      "\tAdd-Type -AssemblyName System.Runtime.WindowsRuntime\n"
      "\t$asTask = ([System.WindowsRuntimeSystemExtensions].GetMethods() | Where-Object {\n"
      "\t\t$_.Name -eq 'AsTask' -and $_.GetParameters().Count -eq 1 -and\n"
      "\t\t$_.GetParameters()[0].ParameterType.Name -eq 'IAsyncOperation`1'\n"
      "\t})[0]\n"
      "\tfunction Await($op, [Type]$t) {\n"
      "\t\t$task = $asTask.MakeGenericMethod($t).Invoke($null, @($op))\n"
      "\t\t$null = $task.Wait(-1)\n"
      "\t\t$task.Result\n"
      "\t}\n"
      "\t$null = [Windows.ApplicationModel.Store.Preview.InstallControl.AppInstallManager, "
      "Windows.ApplicationModel.Store.Preview, ContentType = WindowsRuntime]\n"
      "\t$manager = New-Object Windows.ApplicationModel.Store.Preview.InstallControl."
      "AppInstallManager\n"
      "\tif (-not (Await ($manager.GetIsAppAllowedToInstallAsync($id)) ([bool]))) {\n"
      "\t\t'error notallowed'\n"
      "\t\texit 1\n"
      "\t}\n"
      "\t$items = Await ($manager.StartProductInstallAsync($id, '', 'Lumio', '', $null)) "
      "([System.Collections.Generic.IReadOnlyList[Windows.ApplicationModel.Store.Preview."
      "InstallControl.AppInstallItem]])\n"
      "\tif ($null -eq $items -or $items.Count -eq 0) {\n"
      "\t\t'error noitems'\n"
      "\t\texit 1\n"
      "\t}\n"
      "\t$deadline = (Get-Date).AddMinutes(10)\n"
      "\twhile ((Get-Date) -lt $deadline) {\n"
      "\t\t$active = $false\n"
      "\t\t$completed = $false\n"
      "\t\t$last = ''\n"
      "\t\t$pct = 0\n"
      "\t\tforeach ($item in $items) {\n"
      "\t\t\t$status = $item.GetCurrentStatus()\n"
      "\t\t\tswitch ($status.InstallState.ToString()) {\n"
      "\t\t\t\t'Completed' { $completed = $true }\n"
      "\t\t\t\t'Error' { $last = '0x{0:X8}' -f $status.ErrorCode.HResult }\n"
      "\t\t\t\t'Canceled' { $last = 'canceled' }\n"
      "\t\t\t\tdefault {\n"
      "\t\t\t\t\t$active = $true\n"
      "\t\t\t\t\t$p = [int][Math]::Floor($status.PercentComplete)\n"
      "\t\t\t\t\tif ($p -gt $pct) { $pct = $p }\n"
      "\t\t\t\t}\n"
      "\t\t\t}\n"
      "\t\t}\n"
      "\t\tif (-not $active) {\n"
      "\t\t\tif ($completed) {\n"
      "\t\t\t\t'done'\n"
      "\t\t\t\texit 0\n"
      "\t\t\t}\n"
      "\t\t\t\"error $last\"\n"
      "\t\t\texit 1\n"
      "\t\t}\n"
      "\t\t\"progress $pct\"\n"
      "\t\tStart-Sleep -Milliseconds 500\n"
      "\t}\n"
      "\t'error timeout'\n"
      "\texit 1\n"
      "} catch {\n"
      "\t'error 0x{0:X8}' -f $_.Exception.HResult\n"
      "\texit 1\n"
      "}";
  return s;
}

}  // namespace lumio::media
