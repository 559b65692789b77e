# bash completion for velmora-stitch: its options, the lens kinds, folders for the tour and
# files elsewhere.
_velmora_stitch() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  COMPREPLY=()
  case $prev in
    --lens)
      mapfile -t COMPREPLY < <(compgen -W 'normal circular fullframe drum' -- "$cur")
      return ;;
    --hfov|--width|--quality|--seed|--max-photos)
      return ;;
    --publish)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return ;;
  esac
  if [[ $cur == -?* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '--lens --hfov --width --full-size --quality --cube --crop --no-crop --keep-marks --cross-fade
      --publish --report --seed --max-photos --output --quiet --verbose --help --version
      -o -q -v -h' -- "$cur")
    return
  fi
  # Photos, their folders, the output and the report.
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -o filenames -F _velmora_stitch velmora-stitch
