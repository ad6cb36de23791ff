# Where the product lands for the Wine user, and how to look at it (sourced
# after common.sh, not run).
user=$(whoami)
inst_win="C:\\users\\$user\\AppData\\Local\\Programs\\Lumio"
inst="$WINEPREFIX/drive_c/users/$user/AppData/Local/Programs/Lumio"
startmenu="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Lumio.lnk"
desktop_link="$WINEPREFIX/drive_c/users/$user/Desktop/Lumio.lnk"
settings="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Lumio/settings.json"
log="$WINEPREFIX/drive_c/users/$user/AppData/Local/Lumio/setup-error.log"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\dev.tallow.lumio'
app_running() { pgrep -f 'Programs.Lumio.Lumio\.exe' >/dev/null; }
reg_value() { wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1==n {print $3}'; }

# Removes what an earlier script may have left: the scripts share one Wine
# session, and each starts without the product installed.
product_reset() {
  pkill -f 'Programs.Lumio.Lumio\.exe' >/dev/null 2>&1 || true
  # Only a registered install is uninstalled (an uninstaller left behind by a
  # finished uninstall reports that there is nothing to remove, in a dialog).
  if [[ -f $inst/Uninstall.exe ]] && wine reg query "$key" >/dev/null 2>&1; then
    wine "$inst_win\\Uninstall.exe" /S >/dev/null 2>&1 || true
  fi
  wine reg delete "$key" /f >/dev/null 2>&1 || true
  rm -rf "$inst" "$(dirname "$settings")" "$(dirname "$log")" "$startmenu" "$desktop_link"
}
