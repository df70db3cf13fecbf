; The Windows installer: for the user alone (no administrator rights), into
; %LOCALAPPDATA%\Programs\Dimmelborg, with a Start-menu entry and an uninstaller that takes away
; all it put there. makensis is given VERSION, STAGE (the folder with the files) and OUTFILE.
; 64-bit, as the program is (and so it runs where only 64-bit programs can).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
!include "MUI2.nsh"

Name "Dimmelborg"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Dimmelborg"
InstallDirRegKey HKCU "Software\dimmelborg" "InstallDir"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\dimmelborg"
!define MUI_ICON "${STAGE}\dimmelborg.ico"
!define MUI_UNICON "${STAGE}\dimmelborg.ico"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Dimmelborg"
VIAddVersionKey "FileDescription" "Dimmelborg installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "MIT licence"

!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Swedish"
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Dimmelborg"
  SetOutPath "$INSTDIR"
  File "${STAGE}\dimmelborg.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; Not minimised: Windows would start the game's own window so too, not only the console it
  ; opens for the program (which the program lets go before its window opens).
  CreateShortCut "$SMPROGRAMS\Dimmelborg.lnk" "$INSTDIR\dimmelborg.exe" "" "$INSTDIR\dimmelborg.exe" 0 \
    SW_SHOWNORMAL "" "A small Swedish text adventure from the days of DOS"
  WriteRegStr HKCU "Software\dimmelborg" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Dimmelborg"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The dimmelborg project"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\dimmelborg.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Dimmelborg.lnk"
  Delete "$INSTDIR\dimmelborg.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"  ; only if nothing else is left in it: the player's own files stay
  RMDir "$LOCALAPPDATA\Programs"  ; made by the install where no other program had it
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey /ifempty HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall"
  DeleteRegKey HKCU "Software\dimmelborg"
SectionEnd
