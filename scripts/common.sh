# shellcheck shell=sh
# Sourced from the project's root. Nothing here reads standard input or writes to standard
# output, because under scripts/run those belong to the program.

# need PACKAGE CHECK...: installs PACKAGE unless the command CHECK succeeds.
need() {
    package=$1
    shift
    "$@" </dev/null >/dev/null 2>&1 && return
    echo "$0: $package is missing" >&2
    if command -v apt-get >/dev/null; then
        echo "$0: installing $package with apt" >&2
        sudo=
        [ "$(id -u)" -eq 0 ] || sudo=sudo
        # One unreachable source fails the update, yet the install may well work.
        $sudo apt-get update -qq || true
        $sudo env DEBIAN_FRONTEND=noninteractive \
            apt-get install -qq --no-install-recommends "$package" && "$@" >/dev/null && return
    fi </dev/null >&2
    echo "$0: cannot go on without $package; install it and try again" >&2
    exit 1
}

# quietly COMMAND...: shows what COMMAND printed only if it fails.
quietly() {
    log=$("$@" </dev/null 2>&1) && return
    printf '%s\n' "$log" >&2
    exit 1
}

# CXX may hold several words, as in "ccache g++".
compiler() {
    ${CXX:-c++} "$@"
}

need g++ compiler --version
need make make --version
need cmake cmake --version
