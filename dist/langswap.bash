# bash completion for langswap: a language tag, then a file.
_langswap() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  if [[ $COMP_CWORD -eq 1 ]]; then
    mapfile -t COMPREPLY < <(compgen -W 'en-US fr it de es pt-BR es-419 ko zh-Hant' -- "$cur")
  fi
}
# Past the tag, bash completes file names.
complete -o default -o bashdefault -F _langswap langswap
