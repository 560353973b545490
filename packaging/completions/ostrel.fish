# fish completion for ostrel: its commands and switches, and the groups of the running Ostrel.

function __ostrel_groups
    ostrel list --json 2>/dev/null | string match -r -g '^        "name": "(.*)",?$' | string replace -a '\\"' '"' | string replace -a '\\\\' '\\'
end

# The desktop file IDs of installed apps (those at the top of the applications folders).
function __ostrel_apps
    set -l data_dirs (string split : -- $XDG_DATA_DIRS)
    set -q data_dirs[1]; or set data_dirs /usr/local/share /usr/share
    set -l home_data $XDG_DATA_HOME
    set -q home_data[1]; or set home_data $HOME/.local/share
    for dir in $home_data $data_dirs
        for file in $dir/applications/*.desktop
            string replace -r '.*/' '' -- $file
        end
    end
end

set -l commands open hide toggle-hidden quit list show-panel show-editor shortcuts new-group
complete -c ostrel -f
complete -c ostrel -n "not __fish_seen_subcommand_from $commands" -a open -d "open a group's apps"
complete -c ostrel -n "not __fish_seen_subcommand_from $commands" -a hide -d "hide a group's apps"
complete -c ostrel -n "not __fish_seen_subcommand_from $commands" -a toggle-hidden -d "hide a group's apps, or show them"
complete -c ostrel -n "not __fish_seen_subcommand_from $commands" -a quit -d "quit a group's apps"
complete -c ostrel -n "not __fish_seen_subcommand_from $commands" -a list -d "the groups and their running apps"
complete -c ostrel -n "not __fish_seen_subcommand_from $commands" -a show-panel -d "show the panel"
complete -c ostrel -n "not __fish_seen_subcommand_from $commands" -a show-editor -d "show the editor"
complete -c ostrel -n "not __fish_seen_subcommand_from $commands" -a shortcuts -d "bindings for Sway, Hyprland or labwc"
complete -c ostrel -n "not __fish_seen_subcommand_from $commands" -a new-group -d "make a group with free default shortcuts"
complete -c ostrel -n "__fish_seen_subcommand_from new-group; and test (count (string match -v -- '-*' (commandline -opc))) -ge 3" -a "(__ostrel_apps)" -d app
complete -c ostrel -n "__fish_seen_subcommand_from open hide toggle-hidden quit; and test (count (string match -v -- '-*' (commandline -opc))) -eq 2" -a "(__ostrel_groups)" -d group
complete -c ostrel -n "__fish_seen_subcommand_from list new-group" -l json -d "as JSON"
complete -c ostrel -n "__fish_seen_subcommand_from open hide toggle-hidden quit list show-panel show-editor new-group" -l no-start -d "fail when Ostrel is not running"
complete -c ostrel -n "__fish_seen_subcommand_from shortcuts" -l sway -d "lines for Sway's config"
complete -c ostrel -n "__fish_seen_subcommand_from shortcuts" -l hyprland -d "lines for Hyprland's config"
complete -c ostrel -n "__fish_seen_subcommand_from shortcuts" -l labwc -d "<keybind> elements for labwc's rc.xml"
complete -c ostrel -n "not __fish_seen_subcommand_from $commands" -l dark -d "dark appearance"
complete -c ostrel -n "not __fish_seen_subcommand_from $commands" -l open-panel -d "open the panel at start"
complete -c ostrel -n "not __fish_seen_subcommand_from $commands" -l collapse-later -d "collapse the expanded group after 3 s"
complete -c ostrel -n "not __fish_seen_subcommand_from $commands" -l show-editor -d "open the editor at start"
complete -c ostrel -n "not __fish_seen_subcommand_from $commands" -l keep-open -d "keep the panel open"
complete -c ostrel -n "not __fish_seen_subcommand_from $commands" -l snapshot -r -F -d "write panel.png and editor.png to a folder"
complete -c ostrel -n "not __fish_seen_subcommand_from $commands" -s h -l help -d "the usage"
complete -c ostrel -n "not __fish_seen_subcommand_from $commands" -s v -l version -d "the version"
