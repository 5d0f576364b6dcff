@echo off
rem Generates MyWidgets.dpk for each Delphi version in a folder of its own
rem (D260, D270, ...) beside this file, from template.dpk beside it. The
rem template names its units as ..\Source\...: from D290\MyWidgets.dpk that is
rem the Source folder beside this file.
rem Stops at the first failure and exits with Vorlex's exit code.
rem
rem Each version is a "call :generate" of its own and is checked at once: an
rem "exit /b" inside a parenthesised for block does not leave the loop on
rem every cmd, so the loop would go on after a failure.
setlocal
set "HERE=%~dp0"

call :generate 260
if errorlevel 1 goto failed
call :generate 270
if errorlevel 1 goto failed
call :generate 280
if errorlevel 1 goto failed
call :generate 290
if errorlevel 1 goto failed
call :generate 370
if errorlevel 1 goto failed
echo All packages generated.
exit /b 0

:failed
echo Generating the package for %VERSION% failed (exit code %CODE%).
exit /b %CODE%

rem Generates the package of version %1; its exit code is Vorlex's.
:generate
set "VERSION=%~1"
"%HERE%vorlex.exe" -t "%HERE%template.dpk" ^
  -o "%HERE%D%VERSION%\MyWidgets.dpk" ^
  -d "Widgets runtime package" -p My -s %VERSION%
set "CODE=%errorlevel%"
exit /b %CODE%
