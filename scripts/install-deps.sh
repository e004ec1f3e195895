#!/usr/bin/env bash
# Installs the Debian packages that building and testing TOLVAN needs, only
# those that are missing. Usage: scripts/install-deps.sh [GROUP...]
#   base     compilers, CMake, Ninja, GoogleTest, Google Benchmark, the tool's
#            libraries, what the render tests use: libxml2, libpng, xmllint
#            and the SVG rasteriser, the interchange tests' real readers:
#            ezdxf, LibreCAD and pdftoppm, and the JSON Schema validator of
#            the tool's JSON output (python3-jsonschema), the PDF library
#            (libqpdf-dev) and the PDF tests' readers: qpdf, pypdf (default)
#   extra    clang with libFuzzer, clang-format, clang-tidy, Valgrind
#   windows  mingw-w64 cross compilers and Wine (32- and 64-bit)
#   package  what the package checks use (.ci/package.sh): lintian,
#            dpkg-dev (dpkg-shlibdeps), man-db, bash-completion, zsh, fish,
#            unzip, file
set -euo pipefail

groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(base)

packages=()
for group in "${groups[@]}"; do
  case "$group" in
    base)
      packages+=(build-essential g++ cmake ninja-build pkg-config
                 libgtest-dev libgmock-dev googletest libbenchmark-dev
                 libcli11-dev nlohmann-json3-dev libfmt-dev libxml2-dev
                 libpng-dev libxml2-utils librsvg2-bin
                 python3-ezdxf librecad poppler-utils python3-jsonschema
                 python3 libqpdf-dev qpdf python3-pypdf) ;;
    extra)
      packages+=(clang clang-14 clang-format clang-tidy libclang-rt-14-dev llvm
                 valgrind) ;;
    windows)
      packages+=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
                 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
                 wine wine64) ;;
    package)
      packages+=(lintian dpkg-dev man-db bash-completion zsh fish unzip
                 file) ;;
    *) echo "unknown group: $group" >&2; exit 2 ;;
  esac
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

# 32-bit Wine needs the i386 architecture.
for group in "${groups[@]}"; do
  if [ "$group" = windows ]; then
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      "${sudo_cmd[@]}" dpkg --add-architecture i386
      need_update=1
    fi
    packages+=(wine32:i386)
  fi
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ] || [ -n "${need_update:-}" ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
