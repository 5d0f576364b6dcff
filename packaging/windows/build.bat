@echo off
rem Generates MyWidgets.dpk for each Delphi version in a folder of its own
rem (packages\250, packages\260, ...), from template.dpk beside this file.
rem Stops at the first failure with Vorlex's exit code.
setlocal
set "HERE=%~dp0"
for %%V in (250 260 270 280 290) do (
  "%HERE%vorlex.exe" -t "%HERE%template.dpk" -o "%HERE%packages\%%V\MyWidgets.dpk" -d "Widgets runtime package" -p My -s %%V
  if errorlevel 1 (
    echo Generating the package for %%V failed.
    exit /b 1
  )
)
echo All packages generated.
