# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for quenvaryctl: its commands, each command's options, and files where a
# command takes files.
_quenvaryctl() {
    local cur prev words cword
    _init_completion || return

    local commands="ps describe optimize end history reg"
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
            COMPREPLY=($(compgen -W "--json --tsv --help" -- "$cur"))
        else
            _filedir
        fi
        ;;
    optimize)
        [[ $prev == --limit ]] && return
        COMPREPLY=($(compgen -W "--limit --follow --help" -- "$cur"))
        ;;
    end)
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--yes --kernel-name --help" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$(ps -e -o comm= 2>/dev/null | sort -u)" -- "$cur"))
        fi
        ;;
    history)
        COMPREPLY=($(compgen -W "--json --help" -- "$cur"))
        ;;
    reg)
        if [[ $cword -eq 2 ]]; then
            COMPREPLY=($(compgen -W "export import get set --help" -- "$cur"))
        elif [[ ${words[2]} == set && $prev == --type ]]; then
            COMPREPLY=($(compgen -W "sz expand_sz dword binary multi_sz" -- "$cur"))
        elif [[ ${words[2]} == export && $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--version5 --help" -- "$cur"))
        elif [[ ${words[2]} == export ]]; then
            # FILE follows KEY, wherever --version5 stands.
            local i operands=0
            for ((i = 3; i < cword; i++)); do
                [[ ${words[i]} == -* ]] || operands=$((operands + 1))
            done
            [[ $operands -eq 1 ]] && _filedir
        elif [[ ${words[2]} == import ]]; then
            _filedir
        else
            COMPREPLY=($(compgen -W "--help" -- "$cur"))
        fi
        ;;
    *)
        COMPREPLY=($(compgen -W "--help" -- "$cur"))
        ;;
    esac
} &&
    complete -F _quenvaryctl quenvaryctl
