#!/bin/sh
# Checks that every include of the program's own headers points one way:
# the start-up above the uninstall, the uninstall above the boxes, the
# protected folders and the restart (which know nothing of each other), and
# those above the path rules, the Windows version and the command line; the
# resource ids are for all.
#   check_includes.sh SOURCE_FOLDER   (the src/ folder)
set -u
src=$1
level() {
    case $1 in
        startup) echo 4 ;; uninstall) echo 3 ;; messages | protection | restart) echo 2 ;;
        cmdline | osdep) echo 1 ;; resources) echo 0 ;; *) echo "" ;;
    esac
}
failed=0
for file in "$src"/*/*.h "$src"/*/*.cpp "$src"/*/*.rc; do
    [ -f "$file" ] || continue
    module=$(basename "$(dirname "$file")")
    from=$(level "$module")
    for target in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*\)\/.*/\1/p' "$file"); do
        [ "$target" = "$module" ] && continue
        to=$(level "$target")
        if [ -z "$from" ] || [ -z "$to" ] || [ "$to" -ge "$from" ]; then
            echo "FAIL: ${file#"$src"/} includes from $target/"
            failed=1
        fi
    done
done
[ $failed = 0 ] && echo "ok: every include points down"
exit $failed
