# cmake -DOUT=<file.cpp> -DSTEPS=<a.sql;b.sql;...> -P EmbedUpgradeSteps.cmake
# Writes the upgrade steps into a source file, one raw string each, numbered by their file names.
set(body "")
set(last 0)
foreach(f IN LISTS STEPS)
  get_filename_component(name "${f}" NAME)
  string(REGEX MATCH "^[0-9]+" n "${name}")
  if(n STREQUAL "")
    message(FATAL_ERROR "Upgrade step ${name} must begin with its number")
  endif()
  math(EXPR n "${n} + 0")
  if(NOT n GREATER last)
    message(FATAL_ERROR "Upgrade step ${name} must have a number above ${last}: each number once, increasing")
  endif()
  set(last ${n})
  file(READ "${f}" sql)
  string(APPEND body "        {${n}, QStringLiteral(\"${name}\"), QString::fromUtf8(R\"naloupgrade(${sql})naloupgrade\")},\n")
endforeach()
file(WRITE "${OUT}.tmp" "// Generated from db/upgrade/*.sql; do not edit.
#include \"db/DbUpgrade.h\"

namespace dbupgrade {

const std::vector<Step> &generatedSteps()
{
    static const std::vector<Step> list = {
${body}    };
    return list;
}

}  // namespace dbupgrade
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
