# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for quenvaryctl: its commands, each command's options, files where a command
# takes files, and the program names `end` matches. Works with the bash-completion package's
# helpers where they are loaded and with plain bash where they are not.

# The names `end` matches, one a line, from the quenvaryctl being completed: its own names, never
# the kernel's cut ones. A quenvaryctl without `ps --names` gives them in the name column of
# `ps --tsv`, found by its header.
_quenvaryctl_names() {
    "$1" ps --names 2>/dev/null ||
        "$1" ps --tsv 2>/dev/null |
        awk -F '\t' 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "name") c = i; next } c { print $c }'
}

# The names that start with the word being completed, each quoted as the shell reads it back (a
# name may hold blanks).
_quenvaryctl_complete_names() {
    local name
    while IFS= read -r name; do
        [[ -n $name && $name == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$name")")
    done < <(_quenvaryctl_names "$1" | sort -u)
}

_quenvaryctl_files() {
    if declare -F _filedir >/dev/null; then
        _filedir
    else
        compopt -o filenames 2>/dev/null
        local IFS=$'\n'
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}

_quenvaryctl() {
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion || return
    else
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
        cur=${words[cword]}
        prev=${words[cword - 1]}
    fi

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
        COMPREPLY=($(compgen -W "--details --memory --by-app --sample --json --tsv --sort --help" -- "$cur"))
        ;;
    describe)
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--json --tsv --help" -- "$cur"))
        else
            _quenvaryctl_files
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
            _quenvaryctl_complete_names "${words[0]}"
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
            [[ $operands -eq 1 ]] && _quenvaryctl_files
        elif [[ ${words[2]} == import ]]; then
            _quenvaryctl_files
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
