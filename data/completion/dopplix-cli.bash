# bash completion for dopplix-cli                                    -*- shell-script -*-
# Every option; folders where a folder is expected, files where a file is.

# The word as the shell will read it, for the usual ways of typing a name: my\ dir, 'my dir, "my dir.
_dopplix_cli_unquote() {
    local word=$1 out= i c
    case $word in
        \'*) printf '%s' "${word#\'}"; return ;;
        \"*) word=${word#\"} ;;
    esac
    for ((i = 0; i < ${#word}; i++)); do
        c=${word:i:1}
        if [[ $c == \\ ]]; then
            ((i++))
            c=${word:i:1}
        fi
        out+=$c
    done
    printf '%s' "$out"
}

_dopplix_cli_paths() {
    local kind=$1 word
    word=$(_dopplix_cli_unquote "$cur")
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen "$kind" -- "$word")
}

_dopplix_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # --option=value: bash splits the word at "=".
    if [[ $cur == = && $prev == --* ]]; then
        cur=
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    COMPREPLY=()

    case $prev in
        -X | --exclude-dir | --new | --reference | --empty-folders | --empty-files)
            _dopplix_cli_paths -d
            return ;;
        -o | --export | --memo-file | --checksum | --check-list | --restore)
            _dopplix_cli_paths -f
            return ;;
        --format)
            mapfile -t COMPREPLY < <(compgen -W 'plain json' -- "$cur")
            return ;;
        --link)
            mapfile -t COMPREPLY < <(compgen -W 'hard reflink' -- "$cur")
            return ;;
        -i | --include | -x | --exclude)
            # A suffix of the form *.ext: nothing to offer.
            return ;;
    esac

    if [[ $cur == -* ]]; then
        local options='--name --size --binary --crc --include --exclude --exclude-dir --no-recursive
            --ignore-type --similar-names --mp3-audio --new --reference --hard-links --memo --memo-file --format --null --export --quiet --link --dry-run
            --checksum --check-list --restore --empty-folders --empty-files --help --version'
        [[ $cur == --* ]] || options+=' -n -s -b -c -i -x -X -R -H -0 -o -q -h'
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi
    _dopplix_cli_paths -d
}

complete -F _dopplix_cli dopplix-cli
