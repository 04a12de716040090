# Builds, tests and packages the till on Windows, from the repository's root or anywhere:
#   powershell -ExecutionPolicy Bypass -File packaging\windows\build.ps1 [-SkipTests]
# Needs Visual Studio 2022 with the C++ workload, CMake 3.25 or newer, Inno Setup 6, and vcpkg
# (VCPKG_ROOT, or VCPKG_INSTALLATION_ROOT as on GitHub's Windows runners). The first run builds
# the libraries of vcpkg.json from source, which takes a long time; later runs reuse them.
# The installer lands in build\windows\installer\POS-4712-Setup-<version>.exe.
param([switch]$SkipTests)
$ErrorActionPreference = 'Stop'
Set-Location (Resolve-Path "$PSScriptRoot\..\..")

if (-not $env:VCPKG_ROOT) {
    if ($env:VCPKG_INSTALLATION_ROOT) {
        $env:VCPKG_ROOT = $env:VCPKG_INSTALLATION_ROOT
    } else {
        throw 'Set VCPKG_ROOT to a vcpkg checkout (git clone https://github.com/microsoft/vcpkg, then run its bootstrap-vcpkg.bat)'
    }
}

function Step([string]$What, [scriptblock]$Do) {
    Write-Host "== $What"
    & $Do
    if ($LASTEXITCODE -ne 0) { throw "$What failed (exit code $LASTEXITCODE)" }
}

Step 'configure (vcpkg installs the libraries)' { cmake --preset windows }
Step 'build' { cmake --build --preset windows }
if (-not $SkipTests) {
    # The tests run from the build folder: Qt's plug-ins (the offscreen platform among them)
    # are where vcpkg put them.
    $env:QT_PLUGIN_PATH = (Resolve-Path 'build\windows\vcpkg_installed\x64-windows\Qt6\plugins').Path
    Step 'test' { ctest --preset windows }
}
Step 'install the till' { cmake --install build\windows --config Release --component till }
Step 'installer' { cmake --build --preset windows --target installer }
Get-ChildItem build\windows\installer\POS-4712-Setup-*.exe | ForEach-Object { Write-Host "installer: $($_.FullName)" }
