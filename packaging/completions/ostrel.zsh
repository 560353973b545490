#compdef ostrel
# zsh completion for ostrel: its commands and switches, and the groups of the running Ostrel.

_ostrel_groups() {
    ostrel list --json 2>/dev/null |
        sed -n 's/^        "name": "\(.*\)",\{0,1\}$/\1/p' |
        sed 's/\\"/"/g; s/\\\\/\\/g'
}

_ostrel() {
    local -a commands groups
    commands=(
        'open:open a group'\''s apps'
        'hide:hide a group'\''s apps'
        'toggle-hidden:hide a group'\''s apps, or show them when all are hidden'
        'quit:quit a group'\''s apps'
        'list:the groups, their shortcuts and how many apps run'
        'show-panel:show the panel'
        'show-editor:show the editor'
        'shortcuts:the lines that bind the groups'\''s shortcuts in Sway, Hyprland or labwc'
        'new-group:make a group with the first default shortcuts the desktop leaves free'
    )
    if [[ $words[CURRENT-1] == --snapshot ]]; then
        _files -/
        return
    fi
    if (( CURRENT == 2 )); then
        if [[ $PREFIX == -* ]]; then
            compadd -- --dark --open-panel --collapse-later --show-editor --keep-open --snapshot --help --version
        else
            _describe -t commands 'ostrel command' commands
        fi
        return
    fi
    case $words[2] in
    open|hide|toggle-hidden|quit)
        if [[ $PREFIX == -* ]]; then
            compadd -- --no-start
            return
        fi
        # One group, offered while none is given yet.
        local word
        for word in ${words[3,CURRENT-1]}; do
            [[ $word == -* ]] || return 1
        done
        groups=(${(f)"$(_ostrel_groups)"})
        compadd -a groups
        ;;
    list)
        compadd -- --json --no-start
        ;;
    show-panel|show-editor)
        compadd -- --no-start
        ;;
    shortcuts)
        (( CURRENT == 3 )) && compadd -- --sway --hyprland --labwc
        ;;
    new-group)
        # The name first, then desktop file IDs of installed apps.
        if [[ $PREFIX == -* ]]; then
            compadd -- --json --no-start
        elif (( CURRENT > 3 )); then
            local -a ids
            local dir
            for dir in ${XDG_DATA_HOME:-$HOME/.local/share} ${(s.:.)XDG_DATA_DIRS:-/usr/local/share:/usr/share}; do
                ids+=($dir/applications/*.desktop(N:t))
            done
            compadd -a ids
        fi
        ;;
    esac
}

_ostrel "$@"
