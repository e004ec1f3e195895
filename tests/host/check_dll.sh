#!/bin/sh
# Checks a Windows DLL's tables with objdump -p:
#   check_dll.sh OBJDUMP DLL ARCHITECTURE
# ARCHITECTURE is "i386" or "x86-64". The DLL must be a PE image of that
# architecture, export exactly QRVGradeMain and QRVGradeVersion under those
# plain names (no leading underscore, no @N: cdecl, undecorated), and import
# only from DLLs that every Windows has (KERNEL32.dll and msvcrt.dll), so
# that no runtime DLL of the compiler needs to travel with it.
set -eu
objdump=$1
dll=$2
arch=$3

dump=$("$objdump" -p "$dll")
status=0

format=$(printf '%s\n' "$dump" | sed -n 's/.*file format \(pei-[a-z0-9-]*\).*/\1/p' | head -n 1)
if [ "$format" != "pei-$arch" ]; then
  echo "FAIL $dll: file format '$format', expected pei-$arch"
  status=1
fi

# Export names: the lines of the name pointer table, "[   0] Name".
exports=$(printf '%s\n' "$dump" |
  sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort | tr '\n' ' ')
if [ "$exports" != "QRVGradeMain QRVGradeVersion " ]; then
  echo "FAIL $dll: exports '$exports', expected 'QRVGradeMain QRVGradeVersion '"
  status=1
fi

imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
if [ -z "$imports" ]; then
  echo "FAIL $dll: no import table found"
  status=1
fi
for name in $imports; do
  case $(printf '%s' "$name" | tr '[:upper:]' '[:lower:]') in
    kernel32.dll | msvcrt.dll) ;;
    *)
      echo "FAIL $dll: imports $name, which not every Windows has"
      status=1
      ;;
  esac
done

if [ $status -eq 0 ]; then
  echo "ok   $dll ($format): exports $exports; imports $(echo $imports)"
fi
exit $status
