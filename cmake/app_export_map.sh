#!/usr/bin/env bash
# Writes the linker version script of the app library from its inputs (objects and room archives):
#   app_export_map.sh OUT NM CXXFILT INPUT...
# What stays exported is what another program or library can name and needs to find here: every
# strong definition (the functions and data a header declares and one file defines), the vtable
# and type information of every class that is not a template's (weak, but only the file of a
# class's first virtual function defines them) and every unique definition of our own (a static
# inside an inline function, an inline variable, a template's static member), which must stay one
# object in the process: g++ marks those unique ("u"), clang only weak ("V"), so a weak object of
# ours stays too; left local, a test that provides a QML singleton would fill its own copy of the
# slot that the library never reads. The rest goes local: the weak copies of inline functions and
# templates, which whoever calls them compiles in itself; the compiled QML units, which only the
# library's own loader reads; and Qt's per-type meta-type records, which Qt matches by the type's
# name wherever a library keeps its own copy. The loader then neither sorts nor looks up tens of
# thousands of names at each start, and their tables shrink to what is named from outside.
set -euo pipefail
out=$1
nm=$2
cxxfilt=$3
shift 3
"$nm" --defined-only --extern-only --format=posix "$@" 2>/dev/null |
  awk '($2 ~ /^[TDBRGSiu]$/ || $1 ~ /^_ZT[VISTC]/ || ($2 == "V" && $1 ~ /^_Z(GV)?Z*N?K?5ravok/)) &&
       $1 !~ /21QmlCacheGeneratedCode/ &&
       !($2 == "u" && $1 ~ /^_Z(GV)?Z*N?K?(9QtPrivate|18QMetaTypeIdQObject|11QMetaTypeId)/) { print $1 }' |
  sort -u >"$out.names"
"$cxxfilt" <"$out.names" | paste "$out.names" - |
  awk -F'\t' '!($1 ~ /^_ZT[VISTC]/ && $2 ~ /</) { print "    \"" $1 "\";" }' >"$out.global"
{
  echo "{"
  echo "  global:"
  cat "$out.global"
  echo "  local: *;"
  echo "};"
} >"$out.tmp"
rm -f "$out.names" "$out.global"
mv "$out.tmp" "$out"
