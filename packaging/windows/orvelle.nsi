; The Windows installer of ORVELLE and its uninstaller, for makensis (NSIS
; 3). Built by the `installer` target of the Windows build, in two runs:
; first with REMOVER defined, which makes uninstall.exe, then without, which
; makes the installer that carries it. Both get:
;   VERSION      the version, from project() in CMakeLists.txt, e.g. 1.1
;   VERSION_QUAD the same as four numbers, e.g. 1.1.0.0
;   ICON         app/orvelle.ico
;   HOMEPAGE     the project's web page, empty while it has none (then the
;                installed apps' entry names none)
;   OUTFILE      uninstall.exe, or orvelle-<version>-setup.exe
; and the installer also:
;   EXE          the orvelle.exe to install
;   REMOVER_EXE  the uninstall.exe made by the first run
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
; and uninstall.exe /S. Both end with status 0 when they did their work, and
; 2 when they could not (ORVELLE would not close: it says so, in a box unless
; silent). The uninstaller leaves the settings file, %APPDATA%\orvelle.ini,
; where it is.
;
; The uninstaller is a program of its own rather than NSIS's: NSIS's copies
; itself to %TEMP%, starts the copy and ends at once with status 0, so no
; caller could tell that it failed. Ours does the work where it is and ends
; with its real status once the folder is gone, wherever it was started
; from. Windows keeps a running program's file but lets it move: it moves
; uninstall.exe to %TEMP% and removes the folder itself. Where %TEMP% is
; on another drive, a copy of it there (started with /PID and /FINISH)
; removes uninstall.exe and the folder after it has ended instead. What
; is left in %TEMP% stays there (without administrator rights nothing can
; remove a program's file while it runs, nor after it has ended) until the
; next uninstall, or the system's clean-up of temporary files.

!ifndef VERSION | VERSION_QUAD | ICON | HOMEPAGE | OUTFILE
    !error "orvelle.nsi needs /DVERSION, /DVERSION_QUAD, /DICON, /DHOMEPAGE and /DOUTFILE"
!endif
!ifndef REMOVER
    !ifndef EXE | REMOVER_EXE
        !error "the installer needs /DEXE and /DREMOVER_EXE"
    !endif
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

!ifdef REMOVER
    !define WHAT "uninstaller"
    !define AGAIN "uninstall it again"
!else
    !define WHAT "setup"
    !define AGAIN "run the installer again"
!endif
!define STILL_RUNNING "${NAME} is still running and did not close when asked to. Close it (or end orvelle.exe in the Task Manager), then ${AGAIN}."
!ifndef REMOVER
    ; The installer packs what the build made; make sure it is this version.
    !getdllversion "${EXE}" EXE_VERSION_
    !if "${EXE_VERSION_1}.${EXE_VERSION_2}.${EXE_VERSION_3}.${EXE_VERSION_4}" != "${VERSION_QUAD}"
        !error "${EXE} is version ${EXE_VERSION_1}.${EXE_VERSION_2}.${EXE_VERSION_3}.${EXE_VERSION_4}, not ${VERSION_QUAD}"
    !endif
!endif

Name "${NAME}"
OutFile "${OUTFILE}"
!ifdef REMOVER
    Caption "${NAME} Uninstall"
!else
    InstallDir "$LOCALAPPDATA\Programs\${NAME}"
    ; A new install goes where the last one went.
    InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
!endif
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${NAME} ${VERSION} ${WHAT}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) ${PUBLISHER}"

!define MUI_ICON "${ICON}"
!ifdef REMOVER
    !define MUI_PAGE_HEADER_TEXT "Uninstalling ${NAME}"
    !define MUI_PAGE_HEADER_SUBTEXT "Please wait while ${NAME} is removed from your computer."
    !define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "Uninstall complete"
    !define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "${NAME} was removed from your computer."
    !define MUI_INSTFILESPAGE_ABORTHEADER_TEXT "Not uninstalled"
    !define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "${NAME} was not removed."
    !insertmacro MUI_PAGE_INSTFILES
!else
    !define MUI_COMPONENTSPAGE_NODESC
    !define MUI_FINISHPAGE_RUN "$INSTDIR\orvelle.exe"
    !define MUI_FINISHPAGE_RUN_TEXT "Start ${NAME} now"
    !insertmacro MUI_PAGE_DIRECTORY
    !insertmacro MUI_PAGE_COMPONENTS
    !insertmacro MUI_PAGE_INSTFILES
    !insertmacro MUI_PAGE_FINISH
!endif
!insertmacro MUI_LANGUAGE "English"

; Asks every running ORVELLE to close, as Quit does (it saves its settings
; then), and waits until its program file can be replaced or removed; after
; ten seconds it says so and aborts, which ends the installer or the
; uninstaller with status 2. A menu open in ORVELLE runs a loop of its own,
; which would take the WM_CLOSE and, under Wine, lose the quit that follows
; it, leaving the program running without a window: WM_CANCELMODE ends the
; menu first, and the pause lets its loop unwind. Asked again every second
; (a program that was busy may take the next request), each request bounded.
Function CloseAndRemoveProgram
    System::Call "kernel32::GetTickCount() i .r1"
    StrCpy $3 -1000 ; when the last request went, in ms since the start
    ${Do}
        System::Call "kernel32::GetTickCount() i .r2"
        IntOp $2 $2 - $1 ; ms since the start (the tick count may wrap)
        FindWindow $0 "${WINDOW_CLASS}" "${WINDOW_TITLE}"
        IntOp $4 $2 - $3
        ${If} $0 == 0
            ClearErrors
            Delete "$INSTDIR\orvelle.exe"
            ${IfNot} ${FileExists} "$INSTDIR\orvelle.exe"
                Return
            ${EndIf}
        ${ElseIf} $4 >= 1000
            StrCpy $3 $2
            SendMessage $0 ${WM_CANCELMODE} 0 0 /TIMEOUT=1000
            Sleep 100
            SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=1000
        ${EndIf}
        Sleep 100
    ${LoopUntil} $2 >= 10000
    MessageBox MB_ICONSTOP "${STILL_RUNNING}" /SD IDOK
    Abort "${NAME} is still running and did not close."
FunctionEnd

!ifndef REMOVER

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
    File "/oname=uninstall.exe" "${REMOVER_EXE}"
    CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\orvelle.exe" "" \
        "$INSTDIR\orvelle.exe" 0 SW_SHOWNORMAL "" "A star of eight crystals spinning on your desktop"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    !if "${HOMEPAGE}" != ""
        WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
    !endif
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

!else ; REMOVER

; The name of the copy that finishes the removal, in %TEMP%, before its
; number.
!define FINISHER "orvelle-uninstall-"

; Removes what the installer made, and nothing else: the settings file
; stays, and so does a folder the user put other files in.
Section "-Remove"
    Call CloseAndRemoveProgram
    Delete "$SMPROGRAMS\${NAME}.lnk"
    ReadRegStr $0 HKCU "${RUN_KEY}" "${NAME}"
    ${If} $0 == '"$INSTDIR\orvelle.exe"'
        DeleteRegValue HKCU "${RUN_KEY}" "${NAME}"
    ${EndIf}
    ReadRegDWORD $5 HKCU "${UNINSTALL_KEY}" "MadeParentFolder"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    StrCpy $6 ""
    ${If} $5 == 1
        StrCpy $6 "/PARENT "
    ${EndIf}
    ; The folder cannot go while it is this program's current folder (as
    ; it is when the uninstaller was started from it), nor while the copy
    ; below would run in it.
    SetOutPath "$TEMP"
    Delete "$TEMP\${FINISHER}*.exe" ; the copies earlier uninstalls left
    Delete "$INSTDIR\uninstall.exe"
    ${If} ${FileExists} "$INSTDIR\uninstall.exe"
        ; This program's own file, which Windows keeps while it runs but
        ; lets move on the same drive: it goes to the temporary folder, so
        ; the folder goes now and the uninstaller ends once all is done.
        System::Call "kernel32::GetCurrentProcessId() i .r7"
        StrCpy $1 "$TEMP\${FINISHER}$7.exe"
        Call LetGoOfOwnFile
        ClearErrors
        Rename "$INSTDIR\uninstall.exe" "$1"
        ${If} ${Errors}
            ; Another drive: a copy of it removes the file and the folder
            ; once this one has ended (when not silent, once the user has
            ; closed its window).
            CopyFiles /SILENT "$EXEPATH" "$1"
            Exec '"$1" /PID=$7 $6/FINISH="$INSTDIR"'
            Return
        ${EndIf}
    ${EndIf}
    StrCpy $1 $INSTDIR
    Call RemoveFolders
SectionEnd

; NSIS reads the uninstaller's data from its own file through a handle it
; keeps open all the while, shared for reading only, which stops the file
; from moving although Windows would let a running program's file move.
; Nothing is read from it once the removal has begun (no file is unpacked,
; and the plugin this calls is unpacked already), so the handle is closed:
; found among the process's handles as the one on the same file (volume and
; file index) as a look of our own at $EXEPATH. Uses $R0-$R9.
Function LetGoOfOwnFile
    ; OPEN_EXISTING, no access asked and every share left, so it is allowed
    ; beside NSIS's own handle.
    System::Call 'kernel32::CreateFileW(w "$EXEPATH", i 0, i 7, p 0, i 3, i 0, p 0) p .R2'
    ${If} $R2 == -1
        Return
    ${EndIf}
    ; BY_HANDLE_FILE_INFORMATION: the volume at 28, the file index at 44 and 48.
    System::Alloc 52
    Pop $R9
    System::Call 'kernel32::GetFileInformationByHandle(p R2, p R9) i .R3'
    System::Call '*$R9(i, l, l, l, i .R3, i, i, i, i .R4, i .R5)'
    StrCpy $R8 4 ; handles are multiples of four
    ${Do}
        ${If} $R8 != $R2
            System::Call 'kernel32::GetFileInformationByHandle(p R8, p R9) i .R0'
            ${If} $R0 != 0
                System::Call '*$R9(i, l, l, l, i .R0, i, i, i, i .R1, i .R6)'
                ${If} "$R0.$R1.$R6" == "$R3.$R4.$R5"
                    System::Call 'kernel32::CloseHandle(p R8)'
                    ${Break}
                ${EndIf}
            ${EndIf}
        ${EndIf}
        IntOp $R8 $R8 + 4
    ${LoopUntil} $R8 > 4096
    System::Free $R9
    System::Call 'kernel32::CloseHandle(p R2)'
FunctionEnd

; $1 the program's folder, $6 "/PARENT " when the installer made the folder
; above it: each goes when empty.
Function RemoveFolders
    RMDir "$1"
    ${If} $6 != ""
        ${GetParent} "$1" $2
        RMDir "$2"
    ${EndIf}
FunctionEnd

; /PID=n /FINISH="folder": the copy that waits for the uninstaller
; (process n) to end, then removes its file and the folders. A file still
; held then (a virus scanner reading it) is tried for ten seconds more.
Function FinishRemoval
    ; SYNCHRONIZE: enough to wait for it.
    System::Call "kernel32::OpenProcess(i 0x00100000, i 0, i r7) p .r8"
    ${If} $8 != 0
        System::Call "kernel32::WaitForSingleObject(p r8, i -1) i"
        System::Call "kernel32::CloseHandle(p r8)"
    ${EndIf}
    StrCpy $2 0
    ${Do}
        Delete "$1\uninstall.exe"
        ${IfNot} ${FileExists} "$1\uninstall.exe"
            ${Break}
        ${EndIf}
        Sleep 100
        IntOp $2 $2 + 1
    ${LoopUntil} $2 >= 100
    Call RemoveFolders
    ; The copies earlier uninstalls left (this one's own is still running).
    Delete "$TEMP\${FINISHER}*.exe"
FunctionEnd

Function .onInit
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/FINISH=" $1
    ${IfNot} ${Errors}
        StrCpy $6 ""
        ClearErrors
        ${GetOptions} $0 "/PARENT" $2
        ${IfNot} ${Errors}
            StrCpy $6 "/PARENT "
        ${EndIf}
        ${GetOptions} $0 "/PID=" $7
        Call FinishRemoval
        Quit
    ${EndIf}
    ; Where the installer put it.
    StrCpy $INSTDIR $EXEDIR
    MessageBox MB_OKCANCEL|MB_ICONQUESTION "Remove ${NAME} from your computer?$\r$\nYour settings stay, for a later install." /SD IDOK IDOK remove
    SetErrorLevel 1 ; as when the user cancels
    Quit
    remove:
FunctionEnd

!endif
