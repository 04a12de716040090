; The till's Windows installer (Inno Setup 6). build.ps1 compiles it from the till's install
; folder; by hand:
;   iscc /DAppVersion=0.2.29 /DAppFileVersion=0.2.29.31 /DAppVersionFull=0.2.29+31
;        /DSourceDir=<install folder> /DOutputDir=<out> kivora.iss
; The version comes from the build (project(VERSION) in the top CMakeLists.txt); the output is
; POS-4712-Setup-<version>.exe, the name the till gives the installer it downloads.

#ifndef AppVersion
  #error Pass the version: /DAppVersion=a.b.c
#endif
#ifndef AppFileVersion
  #define AppFileVersion AppVersion
#endif
#ifndef AppVersionFull
  #define AppVersionFull AppVersion
#endif
#ifndef SourceDir
  #error Pass the till's install folder: /DSourceDir=...
#endif
#ifndef OutputDir
  #define OutputDir "."
#endif

; The till updates itself by downloading this installer and starting it with exactly these
; switches and no others. Everything below lets such a run finish with no window, no question
; and no restart: a per-user installation (no elevation prompt), a running till closed rather
; than asked about, nothing that needs the machine restarted. An installation started this
; way opens the till again when it is done.
#define UpdaterSwitches "/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /NOCANCEL"

[Setup]
; Never change the AppId: it is how an update finds the installation it replaces.
AppId={{5C0E7A2B-4712-4D6E-9B1F-7A3C2E8D4712}
AppName=kivora POS
AppVersion={#AppVersionFull}
AppVerName=kivora POS {#AppVersion}
AppPublisher=kivora
VersionInfoVersion={#AppFileVersion}
VersionInfoProductVersion={#AppFileVersion}
VersionInfoProductTextVersion={#AppVersionFull}
; Per user, under %LOCALAPPDATA%\Programs: the till's own update runs as the signed-in user
; and cannot answer an elevation prompt.
PrivilegesRequired=lowest
DefaultDirName={autopf}\kivora
DisableDirPage=auto
DisableProgramGroupPage=yes
UsePreviousAppDir=yes
ArchitecturesAllowed=x64
ArchitecturesInstallIn64BitMode=x64
; A till still running is closed, by force if it does not close in time (its invoices are
; journaled and its database survives a stop at any point); it is started again by [Run]
; below, not by the Restart Manager, which the till does not register with.
CloseApplications=force
CloseApplicationsFilter=*.exe,*.dll
RestartApplications=no
AlwaysRestart=no
RestartIfNeededByRun=no
OutputDir={#OutputDir}
OutputBaseFilename=POS-4712-Setup-{#AppVersion}
SetupIconFile={#SourcePath}kivora.ico
UninstallDisplayIcon={app}\kivora_client.exe
UninstallDisplayName=kivora POS
Compression=lzma2
SolidCompression=yes
WizardStyle=modern

[Tasks]
Name: "desktopicon"; Description: "{cm:CreateDesktopIcon}"; GroupDescription: "{cm:AdditionalIcons}"

[Files]
; The install folder of the till (cmake --install --component till): the program, app.dll,
; Qt with its plug-ins and the other libraries.
Source: "{#SourceDir}\*"; DestDir: "{app}"; Flags: ignoreversion recursesubdirs createallsubdirs

; The user's data stays where the till keeps it, outside {app}: the store databases and the
; invoice journal in %APPDATA%\kivora\kivora, the preferences under HKCU\Software\kivora, the
; device token in the Windows credential store. Neither an update nor an uninstall touches
; them, so this script has no [InstallDelete], [UninstallDelete] or [Registry] section.

[Icons]
Name: "{autoprograms}\kivora POS"; Filename: "{app}\kivora_client.exe"
Name: "{autodesktop}\kivora POS"; Filename: "{app}\kivora_client.exe"; Tasks: desktopicon

[Run]
Filename: "{app}\kivora_client.exe"; Description: "{cm:LaunchProgram,kivora POS}"; Flags: nowait postinstall skipifsilent
Filename: "{app}\kivora_client.exe"; Flags: nowait; Check: StartedByTill

[Code]
// True when every switch of the till's own update is on the command line.
function StartedByTill(): Boolean;
var
  Rest, Switch: String;
  I, Space: Integer;
  Found: Boolean;
begin
  Rest := '{#UpdaterSwitches}' + ' ';
  Result := True;
  while Result and (Length(Rest) > 0) do
  begin
    Space := Pos(' ', Rest);
    Switch := Copy(Rest, 1, Space - 1);
    Delete(Rest, 1, Space);
    if Switch <> '' then
    begin
      Found := False;
      for I := 1 to ParamCount do
        if CompareText(ParamStr(I), Switch) = 0 then
          Found := True;
      Result := Found;
    end;
  end;
end;
