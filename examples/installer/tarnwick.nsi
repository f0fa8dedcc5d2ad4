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
; uninstall would remove nothing of the product.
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
done:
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
  MessageBox MB_OK|MB_ICONSTOP "The folder $INSTDIR cannot hold Tarnwick: choose a full path of at most 243 characters." /SD IDOK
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
