; The Windows installer of ORVELLE, for makensis (NSIS 3). Built by the
; `installer` target of the Windows build, which passes:
;   VERSION      the version, from project() in CMakeLists.txt, e.g. 1.1
;   VERSION_QUAD the same as four numbers, e.g. 1.1.0.0
;   EXE          the orvelle.exe to install
;   ICON         app/orvelle.ico
;   HOMEPAGE     the project's web page
;   OUTFILE      orvelle-<version>-setup.exe
;
; It installs for the current user only, with no administrator rights: the
; program goes to the user's own Programs folder (%LOCALAPPDATA%\Programs),
; with a Start-menu shortcut, an entry in the list of installed apps and,
; when chosen, an entry that starts ORVELLE at sign-in. Everything it writes
; is in the user's part of the registry (HKCU) and of the disk.
;
; Silent use: setup.exe /S [/AUTOSTART | /NOAUTOSTART] [/D=folder]
;   /AUTOSTART    start ORVELLE when the user signs in
;   /NOAUTOSTART  do not (the default for a first install; a new install
;                 over an old one keeps the old choice unless told)
;   /D=folder     another folder to install to (last, and unquoted)
; and uninstall.exe /S. The uninstaller leaves the settings file,
; %APPDATA%\orvelle.ini, where it is. Like every NSIS uninstaller it runs
; from a copy of itself in %TEMP% (so that it can remove uninstall.exe),
; and that copy stays there for the system's clean-up of temporary files:
; without administrator rights nothing can remove it once it has ended.

!ifndef VERSION | VERSION_QUAD | EXE | ICON | HOMEPAGE | OUTFILE
    !error "orvelle.nsi needs /DVERSION, /DVERSION_QUAD, /DEXE, /DICON, /DHOMEPAGE and /DOUTFILE"
!endif

Unicode true
; orvelle.exe is a 64-bit program; so is its installer.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include FileFunc.nsh
!include LogicLib.nsh
!include MUI2.nsh
!include Sections.nsh
!include WinMessages.nsh

!define NAME "ORVELLE"
!define PUBLISHER "the ORVELLE developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ORVELLE"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; The program's window: its class and title, to close a running ORVELLE.
!define WINDOW_CLASS "MyWin"
!define WINDOW_TITLE "ORVELLE"

; The installer packs what the build made; make sure it is this version.
!getdllversion "${EXE}" EXE_VERSION_
!if "${EXE_VERSION_1}.${EXE_VERSION_2}.${EXE_VERSION_3}.${EXE_VERSION_4}" != "${VERSION_QUAD}"
    !error "${EXE} is version ${EXE_VERSION_1}.${EXE_VERSION_2}.${EXE_VERSION_3}.${EXE_VERSION_4}, not ${VERSION_QUAD}"
!endif

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
; A new install goes where the last one went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${NAME} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) ${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\orvelle.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${NAME} now"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Asks every running ORVELLE to close, as Quit does (it saves its settings
; then), and waits until its program file can be replaced or removed.
!macro CLOSE_AND_REMOVE_PROGRAM un
Function ${un}CloseAndRemoveProgram
    StrCpy $1 0
    ${Do}
        FindWindow $0 "${WINDOW_CLASS}" "${WINDOW_TITLE}"
        ${If} $0 == 0
            ClearErrors
            Delete "$INSTDIR\orvelle.exe"
            ${IfNot} ${FileExists} "$INSTDIR\orvelle.exe"
                Return
            ${EndIf}
        ${Else}
            SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
        ${EndIf}
        Sleep 100
        IntOp $1 $1 + 1
    ${LoopUntil} $1 >= 100
    MessageBox MB_ICONSTOP "${NAME} is still running: close it, then try again." /SD IDOK
    Abort "${NAME} is still running."
FunctionEnd
!macroend
!insertmacro CLOSE_AND_REMOVE_PROGRAM ""
!insertmacro CLOSE_AND_REMOVE_PROGRAM "un."

Section "${NAME}" SecProgram
    SectionIn RO
    Call CloseAndRemoveProgram
    ; The user's Programs folder may not exist yet: then the uninstaller
    ; removes it again when nothing else is in it.
    ${GetParent} "$INSTDIR" $0
    ${IfNot} ${FileExists} "$0\*.*"
        WriteRegDWORD HKCU "${UNINSTALL_KEY}" "MadeParentFolder" 1
    ${EndIf}
    SetOutPath "$INSTDIR"
    File "/oname=orvelle.exe" "${EXE}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\orvelle.exe" "" \
        "$INSTDIR\orvelle.exe" 0 SW_SHOWNORMAL "" "A star of eight crystals spinning on your desktop"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\orvelle.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "Start ${NAME} when I sign in" SecAutostart
    WriteRegStr HKCU "${RUN_KEY}" "${NAME}" '"$INSTDIR\orvelle.exe"'
SectionEnd

; Not chosen (this time): no longer started at sign-in.
Section "-Autostart off"
    ${IfNot} ${SectionIsSelected} ${SecAutostart}
        DeleteRegValue HKCU "${RUN_KEY}" "${NAME}"
    ${EndIf}
SectionEnd

Function .onInit
    ReadRegStr $0 HKCU "${RUN_KEY}" "${NAME}"
    ${If} $0 != ""
        !insertmacro SelectSection ${SecAutostart}
    ${EndIf}
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/AUTOSTART" $1
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${SecAutostart}
    ${EndIf}
    ClearErrors
    ${GetOptions} $0 "/NOAUTOSTART" $1
    ${IfNot} ${Errors}
        !insertmacro UnselectSection ${SecAutostart}
    ${EndIf}
FunctionEnd

; Removes what the installer made, and nothing else: the settings file
; stays, and so does a folder the user put other files in.
Section "Uninstall"
    Call un.CloseAndRemoveProgram
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${NAME}.lnk"
    ReadRegStr $0 HKCU "${RUN_KEY}" "${NAME}"
    ${If} $0 == '"$INSTDIR\orvelle.exe"'
        DeleteRegValue HKCU "${RUN_KEY}" "${NAME}"
    ${EndIf}
    ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "MadeParentFolder"
    ${If} $0 == 1
        ${GetParent} "$INSTDIR" $0
        RMDir "$0"
    ${EndIf}
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
