# bash completion for quenrift-cli: its commands, each command's options and
# the values those options take.

_quenrift_cli() {
  local cur prev words cword split
  _init_completion -s || return

  if ((cword == 1)); then
    mapfile -t COMPREPLY < <(compgen -W 'probe rescue view backup --help --version' -- "$cur")
    return
  fi

  case $prev in
    --reason)
      mapfile -t COMPREPLY < <(compgen -W 'deleted formatted repartitioned' -- "$cur")
      return ;;
    --fs)
      mapfile -t COMPREPLY < <(compgen -W 'FAT FAT32 NTFS OTHER' -- "$cur")
      return ;;
    --cluster)
      mapfile -t COMPREPLY < <(compgen -W '512 1K 2K 4K 8K 16K 32K' -- "$cur")
      return ;;
    --out)
      _filedir -d
      return ;;
    --report | --dfxml)
      _filedir
      return ;;
    --first | --last | --rebuild-effort | --password)
      # A number or a secret: nothing to offer.
      return ;;
  esac
  $split && return

  local options
  case ${words[1]} in
    probe) options='--json' ;;
    rescue)
      options='--out --first --last --reason --fs --cluster --report --dfxml --rebuild-effort
               --password --partition --quiet --no-rebuild --no-check --no-fs --no-salvage --overwrite
               --resume' ;;
    view) options='' ;;
    backup) options='--first --last' ;;
    *) return ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options --help" -- "$cur")
    return
  fi
  # SOURCE, an IMAGE to create, or view's SECTOR: files and devices are the likely words.
  _filedir
}
complete -F _quenrift_cli quenrift-cli
