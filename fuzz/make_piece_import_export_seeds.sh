#!/usr/bin/env bash
# Writes the seeds of the piece_import fuzz target that `tolvan export`
# makes: fuzz/corpus/piece_import/export_<piece>_<variant>.txt (the DXF, the
# marker line "====RUL====" and the RUL) or .dxf (a nest, which has no RUL),
# for a few pieces in each flavour, grading and RUL layout. Run it again when
# the export's output changes.
#
#   fuzz/make_piece_import_export_seeds.sh [TOOL]   (default: build/default/tools/tolvan)
set -euo pipefail
cd "$(dirname "$0")/.."

tool="$(realpath "${1:-build/default/tools/tolvan}")"
out="$PWD/fuzz/corpus/piece_import"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=1766563200

pieces=(
  "bodice_front examples/bodice_front.grd"
  "as_loaded tests/pieces/export_pieces/as_loaded.grd"
  "one_size tests/pieces/export_pieces/one_size.grd"
)
variants=(
  "astm_rul --flavour astm"
  "aama_rul --flavour aama"
  "astm_nest --flavour astm --grading nest"
  "aama_both --flavour aama --grading both"
  "astm_all_rule_line --grade-all --rul-layout rule-line --layer G=7"
  "aama_inch_next_line --flavour aama --units 0.001in --rul-layout next-line"
)

rm -f "$out"/export_*
for piece in "${pieces[@]}"; do
  read -r name path <<<"$piece"
  for variant in "${variants[@]}"; do
    read -r label flags <<<"$variant"
    units=(--units 0.1mm)
    case "$flags" in *--units*) units=() ;; esac
    rm -f "$work"/piece.*
    # shellcheck disable=SC2086 # the flags are words
    "$tool" export "$path" -o "$work/piece.dxf" "${units[@]}" $flags -q
    if [ -f "$work/piece.rul" ]; then
      { cat "$work/piece.dxf"; printf '\n====RUL====\n'; cat "$work/piece.rul"; } \
        >"$out/export_${name}_${label}.txt"
    else
      cp "$work/piece.dxf" "$out/export_${name}_${label}.dxf"
    fi
  done
done
wc -c "$out"/export_* | sort -n | tail -3
