# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for quenvaryctl: its commands, each command's options, and files where a
# command takes files.
_quenvaryctl() {
    local cur prev words cword
    _init_completion || return

    local commands="ps describe"
    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi

    case ${words[1]} in
    ps)
        if [[ $prev == --sort ]]; then
            COMPREPLY=($(compgen -W "name memory workingset pid threads path" -- "$cur"))
            return
        fi
        COMPREPLY=($(compgen -W "--details --json --tsv --sort --help" -- "$cur"))
        ;;
    describe)
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--json --help" -- "$cur"))
        else
            _filedir
        fi
        ;;
    *)
        COMPREPLY=($(compgen -W "--help" -- "$cur"))
        ;;
    esac
} &&
    complete -F _quenvaryctl quenvaryctl
