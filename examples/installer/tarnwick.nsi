; A sample installer of Tarnwick, for NSIS's makensis (Debian's nsis package).
;
; It lays the product into C:\Program Files\Tarnwick (or the folder given with
; /D=), makes the Start Menu shortcut, writes the install record that
; qvdriv.exe /Uninstall reads, and registers that uninstall with Add/Remove
; Programs. docs/integration.md says what each of these must hold and why.
;
; Build it with the files to ship:
;   makensis -DQVDRIV_EXE=qvdriv.exe -DQUARVO_DLL=quarvo.dll -DHOLMEX_DLL=holmex.dll \
;            -DSAMPLE_DIR=sample -DOUTFILE=tarnwick-setup.exe [-DVERSION=1.0.0] tarnwick.nsi
; SAMPLE_DIR holds the product's other files: readme.txt, tarnwick.ini and
; data/tables.dat. Run it with /S for a silent install.

; Windows 95 runs only ANSI installers. qvdriv.exe reads the record in the
; ANSI code page (on NT from its Unicode form, letter by letter), so the
; texts written here are taken as they stand.
Unicode false

!ifndef QVDRIV_EXE | QUARVO_DLL | HOLMEX_DLL | SAMPLE_DIR | OUTFILE
  !error "define QVDRIV_EXE, QUARVO_DLL, HOLMEX_DLL, SAMPLE_DIR and OUTFILE (see the top of this file)"
!endif
!ifndef VERSION
  !define VERSION "1.0.0"
!endif

; The install record: the one key that qvdriv.exe reads, under the installing
; user's HKEY_CURRENT_USER.
!define RECORD_KEY "Software\Belmoria\Quarvo"
; What the uninstall sends to the Recycle Bin, relative to the install
; folder: the data folder whole, so that no empty folder of the list's stays
; behind. The program files qvdriv.exe, quarvo.dll and holmex.dll are not
; listed: the uninstall schedules them for deletion at restart by itself.
!define LISTED_FILES "readme.txt;tarnwick.ini;data"
; The longest name laid below the install folder, data\tables.dat, with its
; separator: the install folder may take at most 259 characters less this,
; so that every path of the installation fits.
!define LONGEST_NAME_ROOM 16
!define SHORTCUT "$SMPROGRAMS\Tarnwick.lnk"
; Add/Remove Programs. The machine's key: every Windows version's list reads
; it, and the uninstall on Windows NT needs an administrator anyway.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnwick"

Name "Tarnwick"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Tarnwick"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show

Page directory
Page instfiles

; $R0 is 1 when the install folder suits the record, and $R1 is then the
; folder in its full form: '..' and '.' resolved as Windows' GetFullPathName
; resolves them, since the uninstall takes no folder with such a part. It
; suits when that form begins with a drive, a colon and a separator, and is
; short enough that every path laid in it stays within 259 characters; else
; $R0 is 0. A network folder (\\server\share) or a device form (\\?\,
; \\.\) does not suit: the uninstall uses no such folder, and Windows'
; restart reaches no share. Nor a drive that is not fixed (removable, CD-ROM,
; network), nor on Windows NT a letter that Windows does not give to a
; device (one made with subst): the restart deletes nothing there, so the
; uninstall would remove nothing of the product. Nor a folder that is, or
; holds, a folder that Windows or a user lives in (ProtectedFolderTest): the
; uninstall never takes such a folder, so the product could not be removed.
Function CheckInstallFolder
  StrCpy $R0 0
  StrCpy $R1 ""
  ; NSIS takes the separator off a drive's root (/D=C:\ gives C:), which
  ; Windows would read as that drive's current folder.
  StrLen $0 $INSTDIR
  StrCpy $2 $INSTDIR 1 1
  StrCmp $0 2 0 +2
  StrCmp $2 ":" done
  StrCpy $3 $INSTDIR
  System::Call 'kernel32::GetFullPathNameA(t r3, i ${NSIS_MAX_STRLEN}, t .R1, i 0) i .r4'
  IntCmp $4 0 done
  IntCmp $4 ${NSIS_MAX_STRLEN} done 0 done
  StrLen $0 $R1
  ; A drive's root (C:\, also written C:\. or C:\sub\..) holds the user's
  ; own files beside the product's: the uninstall removes nothing there.
  IntCmp $0 3 done done
  IntOp $1 259 - ${LONGEST_NAME_ROOM}
  IntCmp $0 $1 0 0 done
  StrCpy $2 $R1 2 1
  StrCmp $2 ":\" 0 done
  StrCpy $2 $R1 3
  System::Call 'kernel32::GetDriveTypeA(t r2) i .r4'
  IntCmp $4 3 0 done done
  ; Windows 95 has no call that names what a letter stands for.
  System::Call 'kernel32::GetVersion() i .r4'
  IntOp $4 $4 & 0x80000000
  IntCmp $4 0 0 suits suits
  StrCpy $2 $R1 2
  System::Call 'kernel32::QueryDosDeviceA(t r2, t .r3, i ${NSIS_MAX_STRLEN}) i .r4'
  IntCmp $4 0 done
  StrCpy $3 $3 8
  StrCmp $3 "\Device\" 0 done
suits:
  StrCpy $R0 1
  Call ProtectedFolderTest
done:
FunctionEnd

; $6 in its long form, where it names a folder that is there: a path
; written with 8.3 names (C:\PROGRA~1) is the same folder. Windows 95 has no
; such call; its System::Call answers "error", and $6 stays as written.
Function LongForm
  System::Call 'kernel32::GetLongPathNameA(t r6, t .r8, i ${NSIS_MAX_STRLEN}) i .r9'
  IntCmp $9 0 +3
  IntCmp $9 ${NSIS_MAX_STRLEN} +2 0 +2
  StrCpy $6 $8
  ; Without the separator at its end, as the folder it names.
  StrCpy $8 $6 1 -1
  StrCmp $8 "\" 0 +2
  StrCpy $6 $6 -1
FunctionEnd

; $6 without its last part: the folder that holds it ("" for a root's).
Function ParentFolder
  StrLen $9 $6
parent_loop:
  IntOp $9 $9 - 1
  IntCmp $9 0 parent_none parent_none
  StrCpy $8 $6 1 $9
  StrCmp $8 "\" 0 parent_loop
  StrCpy $6 $6 $9
  Return
parent_none:
  StrCpy $6 ""
FunctionEnd

; $R0 becomes 0 when the install folder ($5, its long form, $7 letters)
; is, or holds, the folder $6 (which may be "", naming none).
Function RefuseHolder
  StrCmp $6 "" holder_end
  Call LongForm
  StrCpy $8 $6 $7
  StrCmp $8 $5 0 holder_end
  StrCpy $8 $6 1 $7
  StrCmp $8 "" +2
  StrCmp $8 "\" 0 holder_end
  StrCpy $R0 0
holder_end:
FunctionEnd

!macro REFUSE_HOLDER FOLDER
  StrCpy $6 "${FOLDER}"
  Call RefuseHolder
!macroend

; The folders that the uninstall protects, as NSIS names them: Windows' own
; and its programs folders, the user's and all users' shell folders, the
; folder that holds the profiles, and every folder directly inside that
; one (a profile, the user's home among them). $R1 is the install folder's
; full form; $R0 becomes 0 when it is, or holds, one of them. The letter
; case is not looked at, as Windows does not.
Function ProtectedFolderTest
  StrCpy $6 $R1
  Call LongForm
  StrCpy $5 $6
  StrLen $7 $5
  !insertmacro REFUSE_HOLDER $WINDIR
  !insertmacro REFUSE_HOLDER $SYSDIR
  !insertmacro REFUSE_HOLDER $PROGRAMFILES
  !insertmacro REFUSE_HOLDER $PROGRAMFILES64
  !insertmacro REFUSE_HOLDER $COMMONFILES
  !insertmacro REFUSE_HOLDER $COMMONFILES64
  !insertmacro REFUSE_HOLDER $PROFILE
  SetShellVarContext all
  Call RefuseShellFolders
  SetShellVarContext current
  Call RefuseShellFolders
  ; Windows 95 keeps no profiles in a folder of their own: only a profile
  ; two levels or more below a drive's root tells where they lie.
  StrCpy $6 $PROFILE
  Call LongForm
  Call ParentFolder
  StrLen $8 $6
  IntCmp $8 3 protected_end protected_end
  StrCpy $4 $6
  Call RefuseHolder
  StrCpy $6 $5
  Call ParentFolder
  StrCmp $6 $4 0 protected_end
  StrCpy $R0 0
protected_end:
FunctionEnd

; The shell folders of the context set: the user's, or all users'.
Function RefuseShellFolders
  !insertmacro REFUSE_HOLDER $DESKTOP
  !insertmacro REFUSE_HOLDER $DOCUMENTS
  !insertmacro REFUSE_HOLDER $STARTMENU
  !insertmacro REFUSE_HOLDER $SMPROGRAMS
  !insertmacro REFUSE_HOLDER $SMSTARTUP
  !insertmacro REFUSE_HOLDER $APPDATA
  !insertmacro REFUSE_HOLDER $LOCALAPPDATA
  !insertmacro REFUSE_HOLDER $TEMPLATES
  !insertmacro REFUSE_HOLDER $FAVORITES
  !insertmacro REFUSE_HOLDER $MUSIC
  !insertmacro REFUSE_HOLDER $PICTURES
  !insertmacro REFUSE_HOLDER $VIDEOS
  !insertmacro REFUSE_HOLDER $FONTS
FunctionEnd

; The directory page offers Next only for a folder that suits.
Function .onVerifyInstDir
  Call CheckInstallFolder
  IntCmp $R0 1 +2
  Abort
FunctionEnd

Section "Tarnwick"
  ; A silent install shows no directory page: the folder is checked here
  ; too, before anything is laid.
  Call CheckInstallFolder
  IntCmp $R0 1 folder_ok
  MessageBox MB_OK|MB_ICONSTOP "The folder $INSTDIR cannot hold Tarnwick: choose a folder of its own on a fixed drive, a full path of at most 243 characters." /SD IDOK
  SetErrorLevel 2
  Quit
folder_ok:
  ; The record names the folder as Windows resolves it.
  StrCpy $INSTDIR $R1

  SetOutPath "$INSTDIR"
  File "/oname=qvdriv.exe" "${QVDRIV_EXE}"
  File "/oname=quarvo.dll" "${QUARVO_DLL}"
  File "/oname=holmex.dll" "${HOLMEX_DLL}"
  File "${SAMPLE_DIR}/readme.txt"
  File "${SAMPLE_DIR}/tarnwick.ini"
  SetOutPath "$INSTDIR\data"
  File "${SAMPLE_DIR}/data/tables.dat"

  ; The shortcut starts the product in its own folder.
  SetOutPath "$INSTDIR"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\qvdriv.exe"

  WriteRegStr HKCU "${RECORD_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${RECORD_KEY}" "InstallFiles" "${LISTED_FILES}"
  WriteRegStr HKCU "${RECORD_KEY}" "InstallShortcut" "${SHORTCUT}"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tarnwick"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\qvdriv.exe" /Uninstall'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\qvdriv.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Belmoria"
  ; qvdriv.exe only uninstalls.
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd
