# Makes the README.txt of the Windows zip from the README's sections that a Delphi
# developer needs: what Vorlex does, its options, Windows and the Delphi guide. The
# build and benchmark material stays in the main README.
# Usage: include() with VORLEX_README (the README.md) and VORLEX_WINDOWS_README (the output).

file(READ ${VORLEX_README} readme)

# The text of section `heading` ("## Options"), up to the next "## " heading.
function(vorlex_readme_section heading out)
  string(FIND "${readme}" "\n${heading}\n" begin)
  if(begin EQUAL -1)
    message(FATAL_ERROR "README.md has no section ${heading}")
  endif()
  math(EXPR begin "${begin} + 1")
  string(SUBSTRING "${readme}" ${begin} -1 rest)
  string(LENGTH "${heading}" skip)
  string(SUBSTRING "${rest}" ${skip} -1 after)
  string(FIND "${after}" "\n## " end)
  if(end EQUAL -1)
    set(${out} "${rest}" PARENT_SCOPE)
  else()
    math(EXPR end "${end} + ${skip} + 1")
    string(SUBSTRING "${rest}" 0 ${end} section)
    set(${out} "${section}" PARENT_SCOPE)
  endif()
endfunction()

# The first two paragraphs: what Vorlex does and what build scripts do with it.
string(FIND "${readme}" "\nUnder the tool sits" intro_end)
string(SUBSTRING "${readme}" 0 ${intro_end} intro)
set(text "${intro}\nThis folder holds vorlex.exe, LICENSE (MIT), this file, an example template\n(template.dpk) and an example build.bat that generates MyWidgets.dpk for five\nDelphi versions into packages\\250 to packages\\290. Run build.bat to try it.\n\n")
foreach(heading "## Options" "## On Windows" "## Delphi builds" "## Exit codes and messages")
  vorlex_readme_section("${heading}" section)
  string(APPEND text "${section}")
endforeach()
# Notepad and the console both take CR LF.
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${VORLEX_WINDOWS_README} "${text}")
