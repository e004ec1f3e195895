#!/usr/bin/env bash
# Checks the Debian package as a user gets it.
# Usage: check-deb.sh DEB SOURCE_DIR
#
# Where CI=true (and as root, or with sudo), the package is installed with
# `apt-get install ./DEB` and removed again at the end; elsewhere it is
# unpacked with `dpkg -x` into a temporary folder and nothing on the machine
# changes. Then:
#   - lintian reports no error (overrides in packaging/lintian-overrides);
#   - the package holds the tool, both libraries under the names hosts
#     load, the header, the CMake package, the pkg-config file, the copyright
#     file, the changelog, the man pages and the completions, stripped;
#   - `tolvan --version` names the package's version, and a conversion runs;
#   - a C program builds against the installed header with pkg-config, links
#     the library, and loads both editions by name with dlopen;
#   - the man pages render (tests/package/check-man.sh) and the completions
#     work (tests/package/check-completion.sh);
#   - installed: `man tolvan-export` finds the page, bash-completion loads
#     the completion by itself, and removing the package leaves none of its
#     files behind.
set -uo pipefail
deb=$(realpath "$1")
source_dir=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok    $*"; }

work=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get purge -y -qq tolvan >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo -n)
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$(basename "$deb")" = "tolvan_${version}_${arch}.deb" ] ||
  fail "file name $(basename "$deb"), not tolvan_${version}_${arch}.deb"

# lintian: errors fail, warnings are shown.
if command -v lintian >/dev/null; then
  lintian_out=$(lintian --fail-on error --pedantic "$deb" 2>&1 |
                grep -v 'running with root privileges')
  lintian_rc=${PIPESTATUS[0]}
  echo "lintian says:"
  if [ -n "$lintian_out" ]; then sed 's/^/  /' <<<"$lintian_out"; else echo "  (nothing)"; fi
  if [ "$lintian_rc" -eq 0 ] && ! grep -q '^E:' <<<"$lintian_out"; then
    pass "lintian: no error"
  else
    fail "lintian reports errors"
  fi
else
  fail "lintian is not installed (scripts/install-deps.sh package)"
fi

# Installed for real in CI; unpacked elsewhere.
if [ "${CI:-}" = true ] && { [ "$(id -u)" -eq 0 ] || sudo -n true 2>/dev/null; }; then
  if dpkg -s tolvan >/dev/null 2>&1; then
    fail "a package tolvan is installed already; not touching it"
    exit 1
  fi
  if "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1; then
    installed=1
    root=
    pass "apt-get install ./$(basename "$deb")"
  else
    cat "$work/apt.log"
    fail "apt-get install failed"
    exit 1
  fi
  dpkg -L tolvan | sort >"$work/files"
else
  echo "note: not CI, or not root: the package is unpacked, not installed"
  root=$work/root
  dpkg -x "$deb" "$root"
  (cd "$root" && find . -mindepth 1 | sed 's:^\.::' | sort) >"$work/files"
fi
usr=$root/usr

# What the package holds.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo none)
for file in /usr/bin/tolvan /usr/include/tolvan/tolvan.h \
    /usr/lib/libtolvan.so /usr/lib/libtolvan_legacy.so \
    /usr/lib/pkgconfig/tolvan.pc /usr/lib/cmake/tolvan/tolvanConfig.cmake \
    /usr/share/doc/tolvan/copyright /usr/share/doc/tolvan/changelog.gz \
    /usr/share/doc/tolvan/README.md /usr/share/doc/tolvan/docs/cli.md \
    /usr/share/man/man1/tolvan.1.gz /usr/share/man/man1/tolvan-export.1.gz \
    /usr/share/bash-completion/completions/tolvan \
    /usr/share/zsh/vendor-completions/_tolvan \
    /usr/share/fish/vendor_completions.d/tolvan.fish \
    /usr/share/lintian/overrides/tolvan; do
  grep -qx "$file" "$work/files" || fail "the package has no $file"
done
cmp -s "$root/usr/share/doc/tolvan/copyright" "$source_dir/LICENSE" ||
  fail "copyright is not LICENSE"
zcat "$root/usr/share/doc/tolvan/changelog.gz" | head -1 |
  grep -qx "tolvan ($version) unstable; urgency=medium" ||
  fail "changelog.gz does not start with version $version"
for binary in "$usr/bin/tolvan" "$usr/lib/libtolvan.so" "$usr/lib/libtolvan_legacy.so"; do
  file -L "$binary" | grep -q ", stripped" || fail "$binary is not stripped"
done
for library in libtolvan libtolvan_legacy; do
  soname=$(objdump -p "$usr/lib/$library.so" | awk '$1 == "SONAME" {print $2}')
  [ "$soname" = "$library.so" ] || fail "$library.so has the soname '$soname'"
done
dpkg-deb -f "$deb" Depends | grep -q 'libc6' ||
  fail "Depends (from dpkg-shlibdeps) does not name libc6"
pass "contents, $(wc -l <"$work/files") paths"

# The tool from /usr/bin.
tolvan=$usr/bin/tolvan
if [ "$installed" = 1 ]; then
  tolvan=$(command -v tolvan)
  [ "$tolvan" = /usr/bin/tolvan ] || fail "tolvan on PATH is '$tolvan'"
fi
first=$("$tolvan" --version | head -1)
[ "$first" = "tolvan $version (command-line tool)" ] ||
  fail "tolvan --version says '$first'"
if (cd "$work" && "$tolvan" convert "$source_dir/examples/bodice_front.grd" \
      out.grd >convert.log 2>&1) && [ -s "$work/out.grd" ]; then
  pass "tolvan --version and a conversion"
else
  cat "$work/convert.log"
  fail "tolvan convert failed"
fi

# A client: the header and link flags from pkg-config, both editions loaded
# by name.
cat >"$work/client.c" <<'EOF'
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <tolvan/tolvan.h>

typedef int(TOLVAN_CALL* VersionFunction)(char*);
typedef int(TOLVAN_CALL* MainFunction)(const char*, const char*, int);

static int Load(const char* name, const char* out) {
  void* library = dlopen(name, RTLD_NOW);
  if (library == NULL) {
    fprintf(stderr, "dlopen %s: %s\n", name, dlerror());
    return 1;
  }
  VersionFunction version = (VersionFunction)dlsym(library, "QRVGradeVersion");
  MainFunction run = (MainFunction)dlsym(library, "QRVGradeMain");
  if (version == NULL || run == NULL) return 1;
  char banner[TOLVAN_VERSION_BUFFER_SIZE];
  if (version(banner) != TOLVAN_INTERFACE_LEVEL) return 1;
  const int result = run(EXAMPLE, out, 0);
  printf("%s: %s, result %d\n", name, banner, result);
  dlclose(library);
  return result == TOLVAN_RESULT_CONVERTED ? 0 : 1;
}

int main(void) {
  char banner[TOLVAN_VERSION_BUFFER_SIZE];
  QRVGradeVersion(banner); /* linked with pkg-config --libs */
  printf("linked: %s\n", banner);
  return Load("libtolvan.so", "current.grd") ||
         Load("libtolvan_legacy.so", "legacy.grd");
}
EOF
pc_env=()
if [ "$installed" = 0 ]; then
  pc_env=(PKG_CONFIG_PATH="$usr/lib/pkgconfig" PKG_CONFIG_LIBDIR="$usr/lib/pkgconfig")
fi
if flags=$(env "${pc_env[@]}" pkg-config --cflags --libs tolvan) &&
    cc -Wall -Werror -o "$work/client" "$work/client.c" $flags -ldl \
      "-DEXAMPLE=\"$source_dir/examples/bodice_front.grd\"" 2>"$work/cc.log"; then
  run_env=()
  [ "$installed" = 0 ] && run_env=(LD_LIBRARY_PATH="$usr/lib")
  if (cd "$work" && env "${run_env[@]}" ./client >client.log 2>&1); then
    sed 's/^/  /' "$work/client.log"
    pass "a C client built with pkg-config loads libtolvan.so and libtolvan_legacy.so"
  else
    cat "$work/client.log"
    fail "the client failed"
  fi
else
  cat "$work/cc.log"
  fail "the client does not build with 'pkg-config --cflags --libs tolvan' ($flags)"
fi

# Man pages and completions, as installed.
bash "$here/check-man.sh" "$tolvan" "$usr/share/man/man1" || fail "man pages"
bash "$here/check-completion.sh" "$tolvan" \
  "$usr/share/bash-completion/completions/tolvan" \
  "$usr/share/zsh/vendor-completions/_tolvan" \
  "$usr/share/fish/vendor_completions.d/tolvan.fish" || fail "completions"

if [ "$installed" = 1 ]; then
  [ "$(man -w tolvan-export 2>/dev/null)" = /usr/share/man/man1/tolvan-export.1.gz ] ||
    fail "man -w tolvan-export does not find the page"
  # bash-completion loads a command's completion on first use.
  if [ -r /usr/share/bash-completion/bash_completion ]; then
    got=$(bash --norc -c 'source /usr/share/bash-completion/bash_completion
      __load_completion tolvan && complete -p tolvan')
    [ "$got" = "complete -F _tolvan tolvan" ] ||
      fail "bash-completion does not load the completion: '$got'"
  fi
  pass "installed: man finds the pages, bash-completion the completion"

  # Removal leaves none of the package's files.
  if "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get purge -y -qq tolvan >"$work/apt.log" 2>&1; then
    installed=0
    left=()
    while IFS= read -r path; do
      [ -f "$path" ] || [ -L "$path" ] && left+=("$path")
      # A folder of the package's own is gone too.
      case "$path" in
        /usr/share/doc/tolvan|/usr/include/tolvan|/usr/lib/cmake/tolvan)
          [ -e "$path" ] && left+=("$path") ;;
      esac
    done <"$work/files"
    if [ ${#left[@]} -eq 0 ] && ! dpkg -s tolvan >/dev/null 2>&1; then
      pass "removed: none of its $(wc -l <"$work/files") paths is left"
    else
      fail "left after removal: ${left[*]}"
    fi
  else
    cat "$work/apt.log"
    fail "apt-get purge tolvan failed"
  fi
fi

if [ "$failures" -gt 0 ]; then
  echo "package: $failures check(s) failed"
  exit 1
fi
echo "package: all checks passed"
