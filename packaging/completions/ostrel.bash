# bash completion for ostrel: its commands and switches, and the groups of the running Ostrel.

# One group name a line, from `ostrel list --json` (group names stand at the first object level).
_ostrel_groups()
{
    ostrel list --json 2>/dev/null |
        sed -n 's/^        "name": "\(.*\)",\{0,1\}$/\1/p' |
        sed 's/\\"/"/g; s/\\\\/\\/g'
}

_ostrel()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    if [[ $prev == --snapshot ]]; then
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return
    fi
    if ((COMP_CWORD == 1)); then
        local words="open hide toggle-hidden quit list show-panel show-editor shortcuts new-group"
        [[ $cur == -* ]] && words="--dark --open-panel --collapse-later --show-editor --keep-open --snapshot --help --version"
        mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
        return
    fi
    case ${COMP_WORDS[1]} in
    open | hide | toggle-hidden | quit)
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "--no-start" -- "$cur")
            return
        fi
        # One group, offered while none is given yet; names may hold spaces, so each is
        # offered quoted for the shell.
        local i name typed
        for ((i = 2; i < COMP_CWORD; i++)); do
            [[ ${COMP_WORDS[i]} == -* ]] || return
        done
        typed=$(eval "printf '%s' $cur" 2>/dev/null) || typed=$cur
        while IFS= read -r name; do
            [[ $name == "$typed"* ]] && COMPREPLY+=("$(printf '%q' "$name")")
        done < <(_ostrel_groups)
        ;;
    list)
        mapfile -t COMPREPLY < <(compgen -W "--json --no-start" -- "$cur")
        ;;
    show-panel | show-editor)
        mapfile -t COMPREPLY < <(compgen -W "--no-start" -- "$cur")
        ;;
    shortcuts)
        ((COMP_CWORD == 2)) && mapfile -t COMPREPLY < <(compgen -W "--sway --hyprland --labwc" -- "$cur")
        ;;
    new-group)
        # The name first, then desktop file IDs of installed apps.
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "--json --no-start" -- "$cur")
        elif ((COMP_CWORD > 2)); then
            local dir file ids=()
            local IFS=$' \t\n:'
            for dir in "${XDG_DATA_HOME:-$HOME/.local/share}" ${XDG_DATA_DIRS:-/usr/local/share:/usr/share}; do
                for file in "$dir"/applications/*.desktop; do
                    [[ -e $file ]] && ids+=("${file##*/}")
                done
            done
            mapfile -t COMPREPLY < <(compgen -W "${ids[*]}" -- "$cur")
        fi
        ;;
    -*)
        mapfile -t COMPREPLY < <(compgen -W "--dark --open-panel --collapse-later --show-editor --keep-open --snapshot" -- "$cur")
        ;;
    esac
}
complete -F _ostrel ostrel
