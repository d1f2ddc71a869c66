#!/bin/bash
# Local Firebird 3 server for the server-kind tests.
#
#   firebird-test-server.sh start          set the SYSDBA password and start a
#                                          private server on 127.0.0.1:3050
#   firebird-test-server.sh createdb PATH  create a database at PATH (a path on
#                                          this machine) as its own security
#                                          database, and load our schema and
#                                          the role's grants
#   firebird-test-server.sh dropdb PATH    drop the database at PATH (and with
#                                          it the accounts of its users)
#   firebird-test-server.sh movedb PATH NEW
#                                          move a database createdb made to
#                                          NEW, as the server's operator would
#   firebird-test-server.sh aliasof PATH   the databases.conf alias that
#                                          createdb gives the database at PATH
#   firebird-test-server.sh alone COMMAND...
#                                          run COMMAND while no other
#                                          subcommand changes databases.conf
#   firebird-test-server.sh stop           stop the server that start started
#
# Meant for Debian 12 with firebird3.0-server installed non-interactively:
# such an install starts no server in a container and leaves the SYSDBA
# password of /etc/firebird/3.0/SYSDBA.password out of the security database.
# Every subcommand needs root: createdb and dropdb change the server's
# databases.conf. Every subcommand may be repeated: start on a running server
# and stop on a stopped one do nothing, createdb on an existing database
# replaces it, dropdb on a missing one does nothing.
#
# A database createdb makes is set up as the README tells the server's
# operator to set up a firm's database: a databases.conf entry makes it its
# own security database, so the accounts of its users live in it alone, and
# its own SYSDBA gets the test server's SYSDBA password (the tests' server
# administrator of the first set-up).
#
# Environment:
#   TOBRIX_FB_PASSWORD  SYSDBA password (default masterkey)
#   TOBRIX_FB_SCHEMA    schema script for createdb (default sql/server_schema.sql)

set -euo pipefail

PASSWORD=${TOBRIX_FB_PASSWORD:-masterkey}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SCHEMA=${TOBRIX_FB_SCHEMA:-$HERE/../sql/server_schema.sql}
# The role's grants, run after the schema (only with our own schema: a test's
# older schema has no role to grant to).
RIGHTS=$HERE/../sql/server_rights.sql

FB_USER=firebird
FBGUARD=/usr/sbin/fbguard
ISQL=/usr/bin/isql-fb
CONF=/etc/firebird/3.0/firebird.conf
DATABASES_CONF=/etc/firebird/3.0/databases.conf
# Test programs side by side change databases.conf: one at a time.
DATABASES_CONF_LOCK=/tmp/tobrix-fb-databases-conf.lock
# The time given to the last databases.conf written here.
DATABASES_CONF_STAMP=/tmp/tobrix-fb-databases-conf.stamp
SECURITY_DB=/var/lib/firebird/3.0/system/security3.fdb
RUN_DIR=/run/firebird3.0
LOCK_DIR=/tmp/firebird

# The guardian, which we start and stop, and the server process it spawns,
# whose pid the guardian writes itself.
PID_FILE=/tmp/tobrix-fb.pid
SERVER_PID_FILE=/tmp/tobrix-fb-server.pid

die() {
    echo "firebird-test-server: $*" >&2
    exit 1
}

note() {
    echo "firebird-test-server: $*"
}

# Doubles single quotes for an SQL string literal.
sql_quote() {
    printf '%s' "${1//\'/\'\'}"
}

# Succeeds when PID is alive and runs the program named COMM, so that a pid
# reused by an unrelated process is never taken for ours.
pid_is() {
    local pid=$1 comm=$2
    [[ $pid =~ ^[0-9]+$ ]] || return 1
    [[ -r /proc/$pid/comm ]] || return 1
    [[ $(cat "/proc/$pid/comm" 2>/dev/null) == "$comm" ]]
}

recorded_pid() {
    local file=$1
    if [[ -s $file ]]; then
        tr -dc '0-9' <"$file"
    fi
}

# Waits up to SECONDS for PID to end. Fails when it is still there.
wait_gone() {
    local pid=$1 seconds=$2 i
    for ((i = 0; i < seconds * 10; i++)); do
        [[ -d /proc/$pid ]] || return 0
        sleep 0.1
    done
    [[ ! -d /proc/$pid ]]
}

# Succeeds when something listens on 127.0.0.1:3050 (0BEA in hex).
listening() {
    grep -q '^ *[0-9]*: 0100007F:0BEA 00000000:0000 0A' /proc/net/tcp 2>/dev/null
}

need_root() {
    [[ $(id -u) -eq 0 ]] || die "$1 must run as root"
}

# Lets the server reach clients on the loopback interface only.
configure_loopback() {
    local want='RemoteBindAddress = 127.0.0.1'
    if grep -Eq '^[[:space:]]*RemoteBindAddress[[:space:]]*=' "$CONF"; then
        if ! grep -Eq '^[[:space:]]*RemoteBindAddress[[:space:]]*=[[:space:]]*127\.0\.0\.1[[:space:]]*$' "$CONF"; then
            sed -i -E "s/^[[:space:]]*RemoteBindAddress[[:space:]]*=.*/$want/" "$CONF"
        fi
    else
        printf '%s\n' "$want" >>"$CONF"
    fi
}

# Files that a root process (the package scripts, an embedded connection
# made as root) left behind would lock out a server that runs as firebird.
fix_ownership() {
    install -d -o "$FB_USER" -g "$FB_USER" -m 0770 "$RUN_DIR"
    chown "$FB_USER:$FB_USER" "$SECURITY_DB"
    if [[ -d $LOCK_DIR ]]; then
        chown -R "$FB_USER:$FB_USER" "$LOCK_DIR"
    fi
}

# The password can only be written while no server runs: a running server
# holds the security database, and an embedded connection then fails. The
# embedded connection runs as firebird so that its lock files stay usable
# for the server started afterwards.
set_password() {
    local script
    script=$(mktemp)
    chown "$FB_USER" "$script"
    {
        echo "CONNECT '$SECURITY_DB' USER SYSDBA;"
        echo "CREATE OR ALTER USER SYSDBA PASSWORD '$(sql_quote "$PASSWORD")' USING PLUGIN Srp;"
        echo "COMMIT;"
    } >"$script"
    if ! (cd / && runuser -u "$FB_USER" -- "$ISQL" -q -bail -i "$script"); then
        rm -f "$script"
        die "could not set the SYSDBA password in $SECURITY_DB"
    fi
    rm -f "$script"
}

cmd_start() {
    need_root start
    local guard
    guard=$(recorded_pid "$PID_FILE")
    if [[ -n $guard ]] && pid_is "$guard" fbguard; then
        note "already running (guardian pid $guard)"
        return 0
    fi
    rm -f "$PID_FILE" "$SERVER_PID_FILE"

    # Never a second server beside one we did not start: it would fight over
    # the port and the lock files, and its password is not ours to change.
    if pgrep -x fbguard >/dev/null || pgrep -x firebird >/dev/null; then
        note "a Firebird server not started by this script is running; left as it is"
        return 0
    fi

    [[ -x $FBGUARD && -x $ISQL ]] || die "firebird3.0-server and firebird3.0-utils must be installed"
    configure_loopback
    fix_ownership
    set_password

    # The guardian forks into the background and writes the pid of the server
    # it spawns, whose parent is the guardian itself.
    (cd / && runuser -u "$FB_USER" -- "$FBGUARD" -daemon -forever -pidfile "$SERVER_PID_FILE")

    local i server=""
    for ((i = 0; i < 150; i++)); do
        server=$(recorded_pid "$SERVER_PID_FILE")
        if [[ -n $server ]] && pid_is "$server" firebird && listening; then
            break
        fi
        sleep 0.1
    done
    if [[ -z $server ]] || ! pid_is "$server" firebird; then
        die "the server did not start"
    fi
    guard=$(awk '{print $4}' "/proc/$server/stat")
    pid_is "$guard" fbguard || die "cannot find the guardian of server pid $server"
    echo "$guard" >"$PID_FILE"
    listening || die "the server does not listen on 127.0.0.1:3050"
    note "started (guardian pid $guard, server pid $server)"
}

cmd_stop() {
    need_root stop
    local guard server
    guard=$(recorded_pid "$PID_FILE")
    server=$(recorded_pid "$SERVER_PID_FILE")
    if ! { [[ -n $guard ]] && pid_is "$guard" fbguard; } &&
        ! { [[ -n $server ]] && pid_is "$server" firebird; }; then
        rm -f "$PID_FILE" "$SERVER_PID_FILE"
        note "not running"
        return 0
    fi
    if [[ -n $guard ]] && pid_is "$guard" fbguard; then
        # The guardian takes its server down with it when terminated.
        kill -TERM "$guard"
        wait_gone "$guard" 30 || die "guardian pid $guard did not stop"
    fi
    if [[ -n $server ]] && pid_is "$server" firebird; then
        kill -TERM "$server"
        wait_gone "$server" 30 || die "server pid $server did not stop"
    fi
    rm -f "$PID_FILE" "$SERVER_PID_FILE"
    note "stopped"
}

# Runs an isql script over the network connection, stopping at its first
# error. The password goes into the script file, not onto a command line.
run_isql() {
    local script=$1
    "$ISQL" -q -bail -i "$script"
}

# The databases.conf alias of a test database: one per path, the same for
# createdb and dropdb of that path.
alias_of() {
    printf 'tbx_t%s' "$(printf '%s' "$1" | sha256sum | cut -c1-20)"
}

# The line that opens a test database's entry, so that dropdb removes
# exactly the lines createdb wrote.
entry_mark() {
    printf "# Tobrix Pro firm database %s" "$1"
}

# Puts TMP in the place of databases.conf, while holding the lock. The
# server reads the file again only when its time of change, in whole
# seconds, differs from the one it read last, so the clock would give two
# changes within a second one time and the second would go unseen. Each
# new file gets a time of its own instead, counting down a second a change
# from below the clock: never one the server may hold from an earlier file,
# never ahead of the clock (which would make alone wait), and never one the
# clock gives a change made in place later.
install_conf() {
    local tmp=$1 stamp now last
    stamp=$(stat -c %Y -- "$DATABASES_CONF")
    now=$(date +%s)
    ((now >= stamp)) || stamp=$now
    if [[ -s $DATABASES_CONF_STAMP ]]; then
        last=$(<"$DATABASES_CONF_STAMP")
        ((last >= stamp)) || stamp=$last
    fi
    stamp=$((stamp - 1))
    echo "$stamp" >"$DATABASES_CONF_STAMP"
    touch -d "@$stamp" -- "$tmp"
    chmod 0644 "$tmp"
    mv -f -- "$tmp" "$DATABASES_CONF"
}

# Rewrites databases.conf without the entry of ALIAS, while holding the lock.
# A renamed new file rather than a rewrite in place: the server reads the
# file at each attachment and must never see half of it.
remove_entry_locked() {
    local alias=$1 tmp
    has_entry "$alias" || return 0
    tmp=$(mktemp "$DATABASES_CONF.XXXXXX")
    without_entry "$alias" >"$tmp"
    install_conf "$tmp"
}

# databases.conf without the entry of ALIAS, on standard output.
without_entry() {
    awk -v mark="$(entry_mark "$1")" '
        $0 == mark { skip = 1; next }
        skip && $0 == "}" { skip = 0; next }
        !skip { print }' "$DATABASES_CONF"
}

# The entry replaced in one change: every change makes the server read the
# file again.
add_entry() {
    local alias=$1 path=$2 tmp
    {
        flock 8
        tmp=$(mktemp "$DATABASES_CONF.XXXXXX")
        without_entry "$alias" >"$tmp"
        printf '%s\n%s = %s\n{\n\tSecurityDatabase = %s\n}\n' "$(entry_mark "$alias")" "$alias" "$path" "$alias" >>"$tmp"
        install_conf "$tmp"
    } 8>>"$DATABASES_CONF_LOCK"
}

# Runs a command as the server's operator would, alone with databases.conf:
# under the lock of the changes above, once the clock has passed the time
# of the last change, so that a change the command makes in place (stamped
# by the clock) differs in time from every earlier one. Only a change made
# in place within this second is that recent: the script's own are dated
# in the past.
cmd_alone() {
    need_root alone
    (($# > 0)) || die "usage: $0 alone COMMAND [ARG...]"
    {
        flock 8
        local i
        for ((i = 0; ; i++)); do
            (($(date +%s) > $(stat -c %Y -- "$DATABASES_CONF"))) && break
            ((i < 100)) || die "$DATABASES_CONF is dated ahead of the clock"
            sleep 0.1
        done
        "$@"
    } 8>>"$DATABASES_CONF_LOCK"
}

remove_entry() {
    {
        flock 8
        remove_entry_locked "$1"
    } 8>>"$DATABASES_CONF_LOCK"
}

has_entry() {
    grep -qxF -- "$(entry_mark "$1")" "$DATABASES_CONF"
}

# Drops the database at PATH through the server, writing the isql script to
# SCRIPT. A database that is its own security database goes as its own
# SYSDBA, once the attachments left on it are ended: the server's own
# attachment to it as a security database would hold the drop. The
# accounts of its users go with the file.
drop_own_security_database() {
    local path=$1 script=$2
    {
        echo "CONNECT 'localhost:$path' USER 'SYSDBA' PASSWORD '$(sql_quote "$PASSWORD")';"
        echo "DELETE FROM MON\$ATTACHMENTS WHERE MON\$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON\$SYSTEM_FLAG = 0;"
        echo "COMMIT;"
        echo "DROP DATABASE;"
    } >"$script"
    run_isql "$script"
}

# A database whose users' accounts live in the server's security database
# (made as an earlier release's README said): those accounts (OUSER.SRVUSER,
# the program's names alone) go first.
drop_shared_security_database() {
    local path=$1 script=$2
    {
        echo "CONNECT 'localhost:$path' USER 'SYSDBA' PASSWORD '$(sql_quote "$PASSWORD")';"
        echo "SET TERM ^ ;"
        echo "EXECUTE BLOCK AS"
        echo "  DECLARE N VARCHAR(31);"
        echo "BEGIN"
        echo "  IF (EXISTS (SELECT 1 FROM RDB\$RELATION_FIELDS WHERE RDB\$RELATION_NAME = 'OUSER'"
        echo "              AND RDB\$FIELD_NAME = 'SRVUSER')) THEN"
        echo "    FOR EXECUTE STATEMENT 'SELECT TRIM(SRVUSER) FROM OUSER WHERE SRVUSER STARTING WITH ''TBX_''' INTO :N DO"
        echo "      IF (EXISTS (SELECT 1 FROM SEC\$USERS WHERE SEC\$USER_NAME = :N)) THEN"
        echo "        EXECUTE STATEMENT 'DROP USER ' || N || ' USING PLUGIN Srp';"
        echo "END^"
        echo "SET TERM ; ^"
        echo "COMMIT;"
        echo "DROP DATABASE;"
    } >"$script"
    # Dropping an account of the server's administrator role at the same
    # moment as another such change meets an update conflict in the security
    # database: take the turn the test programs take for theirs.
    {
        flock 9
        run_isql "$script"
    } 9>>"${TMPDIR:-/tmp}/tobrix-fb-accounts.lock"
}

# Drops the database at PATH, whichever way it was made.
drop_database() {
    local path=$1 script=$2 alias
    alias=$(alias_of "$path")
    if has_entry "$alias"; then
        if [[ -e $path ]]; then
            drop_own_security_database "$path" "$script" || return 1
        fi
        remove_entry "$alias"
    else
        drop_shared_security_database "$path" "$script"
    fi
}

cmd_createdb() {
    need_root createdb
    local path=${1:-}
    [[ -n $path ]] || die "usage: $0 createdb PATH"
    [[ -r $SCHEMA ]] || die "cannot read $SCHEMA"
    path=$(realpath -m -- "$path")
    [[ $path != *"'"* ]] || die "a database path may not hold a quote"
    local dir
    dir=$(dirname -- "$path")

    # The server process creates the file, so the folder must let the
    # firebird user write. A folder made here gets the mode of /tmp.
    if [[ ! -d $dir ]]; then
        mkdir -p -- "$dir"
        chmod 1777 -- "$dir"
    fi
    if ! runuser -u "$FB_USER" -- test -w "$dir" -a -x "$dir"; then
        die "$dir is not writable by the $FB_USER user"
    fi

    WORK=$(mktemp -d)
    trap 'rm -rf -- "$WORK"' EXIT
    chmod 0755 "$WORK"
    local work=$WORK alias pw
    alias=$(alias_of "$path")
    pw=$(sql_quote "$PASSWORD")

    # Dropping through the server rather than deleting the file makes sure
    # that only a Firebird database we can log into is ever replaced.
    if [[ -e $path ]]; then
        drop_database "$path" "$work/drop.sql" || die "cannot replace $path"
    fi

    add_entry "$alias" "$path"
    # The file and its own SYSDBA are made by the engine itself (no server in
    # between), as the server's user so that the server can open the file
    # and share the lock files: nobody can log in over the network before
    # the database holds its SYSDBA. The schema then goes through the server
    # as that SYSDBA. UTF8 both as the default of the database and as the
    # connection character set, so the Cyrillic literals of the schema
    # arrive as written.
    {
        echo "CREATE DATABASE '$alias' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;"
        echo "CREATE USER SYSDBA PASSWORD '$pw' USING PLUGIN Srp;"
        # The account the program asks first whether the server opens the
        # database as one of its own: no privilege, a password known to all.
        echo "CREATE USER TOBRIX_PROBE PASSWORD 'tobrix-probe' USING PLUGIN Srp;"
        echo "COMMIT;"
    } >"$work/file.sql"
    {
        echo "SET NAMES UTF8;"
        echo "CONNECT 'localhost:$path' USER 'SYSDBA' PASSWORD '$pw';"
        cat -- "$SCHEMA"
        if [[ -z ${TOBRIX_FB_SCHEMA:-} && -r $RIGHTS ]]; then
            cat -- "$RIGHTS"
        fi
    } >"$work/create.sql"
    chmod 0644 "$work/file.sql"
    if ! (cd / && runuser -u "$FB_USER" -- "$ISQL" -q -bail -i "$work/file.sql") ||
        ! run_isql "$work/create.sql"; then
        # A half-loaded database must not pass for a good one later.
        if [[ -e $path ]]; then
            drop_database "$path" "$work/drop.sql" >/dev/null 2>&1 || rm -f -- "$path"
        fi
        remove_entry "$alias"
        die "cannot create $path"
    fi
    note "created $path"
}

cmd_dropdb() {
    need_root dropdb
    local path=${1:-}
    [[ -n $path ]] || die "usage: $0 dropdb PATH"
    path=$(realpath -m -- "$path")
    [[ $path != *"'"* ]] || die "a database path may not hold a quote"
    if [[ ! -e $path ]]; then
        # An entry whose file is gone (a createdb cut short) goes too.
        remove_entry "$(alias_of "$path")"
        return 0
    fi
    WORK=$(mktemp -d)
    trap 'rm -rf -- "$WORK"' EXIT
    drop_database "$path" "$WORK/drop.sql" || die "cannot drop $path"
    note "dropped $path"
}

# Waits up to SECONDS until no server process holds the file at PATH open.
wait_closed_by_server() {
    local path=$1 seconds=$2 i pid held
    for ((i = 0; i < seconds * 10; i++)); do
        held=0
        for pid in $(pgrep -x firebird); do
            if find "/proc/$pid/fd" -lname "$path" 2>/dev/null | grep -q .; then
                held=1
                break
            fi
        done
        ((held)) || return 0
        sleep 0.1
    done
    return 1
}

cmd_movedb() {
    need_root movedb
    local from=${1:-} to=${2:-}
    [[ -n $from && -n $to ]] || die "usage: $0 movedb PATH NEW"
    from=$(realpath -m -- "$from")
    to=$(realpath -m -- "$to")
    [[ $to != *"'"* ]] || die "a database path may not hold a quote"
    has_entry "$(alias_of "$from")" || die "$from was not made by createdb"
    [[ ! -e $to ]] || die "$to exists"
    WORK=$(mktemp -d)
    trap 'rm -rf -- "$WORK"' EXIT
    # Nobody may be attached while the file moves; the server's own
    # attachment to it as its security database is ended too.
    {
        echo "CONNECT 'localhost:$from' USER 'SYSDBA' PASSWORD '$(sql_quote "$PASSWORD")';"
        echo "DELETE FROM MON\$ATTACHMENTS WHERE MON\$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON\$SYSTEM_FLAG = 0;"
        echo "COMMIT;"
    } >"$WORK/end.sql"
    run_isql "$WORK/end.sql" || die "cannot end the attachments to $from"
    # The server keeps a database it checks logins against open for a while
    # after the last detach, with the entry it was opened by: a login by the
    # new path would reach that open file and look for the old entry's
    # security database. The file moves once the server has let it go.
    wait_closed_by_server "$from" 60 || die "the server still holds $from open"
    remove_entry "$(alias_of "$from")"
    mv -- "$from" "$to" || die "cannot move $from"
    add_entry "$(alias_of "$to")" "$to"
    note "moved $from to $to"
}

case "${1:-}" in
start) cmd_start ;;
stop) cmd_stop ;;
createdb)
    shift
    cmd_createdb "$@"
    ;;
dropdb)
    shift
    cmd_dropdb "$@"
    ;;
movedb)
    shift
    cmd_movedb "$@"
    ;;
alone)
    shift
    cmd_alone "$@"
    ;;
aliasof)
    alias_of "$(realpath -m -- "${2:?usage: $0 aliasof PATH}")"
    echo
    ;;
*)
    echo "usage: $0 start | createdb PATH | dropdb PATH | movedb PATH NEW | aliasof PATH | alone COMMAND... | stop" >&2
    exit 2
    ;;
esac
