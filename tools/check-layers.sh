#!/usr/bin/env bash
# Checks that every include in src/ points down the rooms, never up or across:
#
#   ids      the numbers of commands, controls and resources      (nothing)
#   image    the image buffer and its helpers                     (nothing)
#   compose  the composition engine                               image
#   history  the edit history                                     image
#   files    image/files: decoding and encoding                   image
#   display  image/display: drawing an image for the screen       image
#   settings the settings file                                     (nothing)
#   platform our layer in place of the original window system     ids
#   view     the view and its commands                            all of the above
#   app      the application, the frame and its bars              all of the above and view
#
# The core rooms (ids, image, compose, history) include nothing of Qt.
# Prints each include that breaks a rule and exits 1 when there is one.
set -euo pipefail
src="${1:-$(dirname "${BASH_SOURCE[0]}")/../src}"

declare -A allowed=(
    [ids]="ids"
    [image]="image"
    [compose]="image compose"
    [history]="image history"
    [files]="image files"
    [display]="image display"
    [settings]="settings"
    [platform]="ids platform"
    [view]="ids image compose history files display settings platform view"
    [app]="ids image compose history files display settings platform view app"
)
core_rooms=" ids image compose history "

# The room of a path under src/ (a file, or what an include names).
room_of() {
    case "$1" in
    image/files/*) echo files ;;
    image/display/*) echo display ;;
    image/*) echo image ;;
    */*) echo "${1%%/*}" ;;
    *) echo "" ;;
    esac
}

faults=0
while IFS= read -r -d '' file; do
    relative="${file#"$src"/}"
    room=$(room_of "$relative")
    [[ -n "$room" && -n "${allowed[$room]+x}" ]] || continue
    line_number=0
    while IFS= read -r line; do
        line_number=$((line_number + 1))
        if [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
            target=$(room_of "${BASH_REMATCH[1]}")
            [[ -z "$target" ]] && continue
            if [[ " ${allowed[$room]} " != *" $target "* ]]; then
                echo "$relative:$line_number: the $room room includes ${BASH_REMATCH[1]} ($target)"
                faults=$((faults + 1))
            fi
        elif [[ "$core_rooms" == *" $room "* && "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(Q[^>]*)\> ]]; then
            echo "$relative:$line_number: the $room room is core and includes <${BASH_REMATCH[1]}>"
            faults=$((faults + 1))
        fi
    done <"$file"
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

if ((faults > 0)); then
    echo "$faults include(s) against the rooms' order" >&2
    exit 1
fi
echo "every include points down the rooms"
