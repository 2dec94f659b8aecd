#!/usr/bin/env bash
# Runs gcrprobe and gcrmend from the build directory given as $1 in hostile
# surroundings: closed standard streams, standard output that cannot be written, images
# that are not regular files, track dump names that are links, output targets that are
# links, directories, unwritable or of the longest legal name, and termination signals
# while unzip runs. The disk is an all-zero D64 whose error table gives track 1
# sector 0 a wrong data checksum, so gcrmend has one question to ask.
set -u

build_dir=${1:?usage: hostile_env.sh BUILD_DIR}
gcrprobe="$build_dir/gcrprobe"
gcrmend="$build_dir/gcrmend"
. "$(dirname "$0")/lib.sh"
chmod 755 "$work"
cd "$work" || exit 1

contains() { [[ "$1" == *"$2"* ]]; }
lines_of() { printf '%s' "$1" | grep -c ''; }

# A G64 of 84 entries of 7930 bytes after the 684-byte header and tables.
whole_track_g64_size=333744

# 683 sectors of 256 zero bytes, then one error byte per sector: 5 for T1S0, 1 for the rest.
make_d64() {
    { head -c 174848 /dev/zero; printf '\005'; head -c 682 /dev/zero | tr '\0' '\001'; } > "$1"
}
make_d64 disk.d64

probe_ok() {  # probe_ok FILE: gcrprobe loads it with status 0
    "$gcrprobe" "$1" < /dev/null > probe.txt 2>&1 && grep -q "^BAM/DIR MD5:" probe.txt
}

# --- closed standard streams ------------------------------------------------------
for closed in '>&-' '2>&-' '<&-' '>&- 2>&-'; do
    check_name="gcrmend with $closed: the image holds no console text"
    rm -f disk_repaired.g64
    eval "\"\$gcrmend\" disk.d64 < /dev/null > /dev/null 2> /dev/null $closed"
    status=$?
    check [ "$status" -eq 0 ]
    check [ "$(stat -c %s disk_repaired.g64)" -eq "$whole_track_g64_size" ]
    check probe_ok disk_repaired.g64
done

check_name="gcrprobe with standard output closed still writes its dumps"
mkdir raw
"$gcrprobe" disk.d64 >&- 2> err.txt
check [ $? -eq 0 ]
check [ -s raw/tr18.0d2 ]
check [ "$(head -c 1 raw/tr18.0d2 | od -An -tx1 | tr -d ' ')" = ff ]
rm -rf raw

# --- standard output that cannot be written -----------------------------------------
check_name="gcrprobe > /dev/full: status 2 and one line"
"$gcrprobe" disk.d64 > /dev/full 2> err.txt
check [ $? -eq 2 ]
check [ "$(cat err.txt)" = "Cannot write to standard output." ]

check_name="gcrmend > /dev/full: status 2 and one line"
"$gcrmend" disk.d64 < /dev/null > /dev/full 2> err.txt
check [ $? -eq 2 ]
check [ "$(cat err.txt)" = "Cannot write to standard output." ]

# --- images that are not regular files ----------------------------------------------
cp disk_repaired.g64 good.g64
for kind in g64 zub zu2 d64; do
    check_name="a FIFO named x.$kind is refused"
    mkfifo "pipe.$kind"
    exec 3<> "pipe.$kind"
    head -c 4096 good.g64 >&3
    timeout 20 "$gcrprobe" "pipe.$kind" > out.txt 2> err.txt
    check [ $? -eq 2 ]
    check [ "$(cat err.txt)" = "Cannot read pipe.$kind: not a regular file." ]
    check eval '! grep -q "total bytes\|file size" out.txt'
    exec 3>&-
    check_name="a directory named x.$kind is refused"
    mkdir "folder.$kind"
    timeout 20 "$gcrprobe" "folder.$kind" > out.txt 2> err.txt
    check [ $? -eq 2 ]
    check [ "$(cat err.txt)" = "Cannot read folder.$kind: not a regular file." ]
done

check_name="gcrmend refuses a FIFO image too"
timeout 20 "$gcrmend" pipe.g64 < /dev/null > out.txt 2> err.txt
check [ $? -eq 2 ]
check [ "$(cat err.txt)" = "Cannot read pipe.g64: not a regular file." ]

# --- track dumps ----------------------------------------------------------------------
check_name="a dump name that is a link is skipped, its target untouched"
mkdir raw
printf 'precious\n' > victim.txt
ln -s ../victim.txt raw/tr18.0d2
"$gcrprobe" disk.d64 < /dev/null > out.txt 2> err.txt
check [ $? -eq 0 ]
check [ "$(cat victim.txt)" = precious ]
check [ -L raw/tr18.0d2 ]
check [ "$(cat err.txt)" = "Track dump raw/tr18.0d2 not written: it is a symbolic link." ]
check [ -s raw/tr19.0d2 ]
check [ "$(find raw -name '.*' | wc -l)" -eq 0 ]
rm -rf raw

# --- output targets -------------------------------------------------------------------
check_name="a target that is a link is written through and stays a link"
mkdir store
printf 'old' > store/real.g64
ln -sf store/real.g64 disk_repaired.g64
"$gcrmend" disk.d64 < /dev/null > out.txt 2> err.txt
check [ $? -eq 0 ]
check [ -L disk_repaired.g64 ]
check [ "$(stat -c %s store/real.g64)" -eq "$whole_track_g64_size" ]
check [ "$(ls -A store | wc -l)" -eq 1 ]
rm -f disk_repaired.g64

check_name="a target that is a directory: Cannot open G64 image"
mkdir disk_repaired.g64
"$gcrmend" disk.d64 < /dev/null > out.txt 2> err.txt
check [ $? -eq 2 ]
check [ "$(cat err.txt)" = "Cannot open G64 image disk_repaired.g64." ]
check [ -d disk_repaired.g64 ]
rmdir disk_repaired.g64

check_name="a target name of 255 characters"
long=$(printf 'L%.0s' $(seq 1 242))
cp disk.d64 "$long.d64"
"$gcrmend" "$long.d64" < /dev/null > out.txt 2> err.txt
check [ $? -eq 0 ]
check [ "${#long}" -eq 242 ]
check [ "$(stat -c %s "${long}_repaired.g64")" -eq "$whole_track_g64_size" ]
rm -f "$long.d64" "${long}_repaired.g64"

# As root permissions do not stop a write, so the unwritable target is tried as the
# user nobody, when setpriv can switch to it.
if [ "$(id -u)" -eq 0 ] && command -v setpriv > /dev/null; then
    check_name="an unwritable target is refused (as nobody)"
    mkdir users
    cp disk.d64 users/disk.d64
    printf 'keep' > users/disk_repaired.g64
    chmod 444 users/disk_repaired.g64
    chown -R 65534:65534 users
    (cd users && setpriv --reuid=65534 --regid=65534 --clear-groups "$gcrmend" disk.d64 \
        < /dev/null > ../out.txt 2> ../err.txt)
    check [ $? -eq 2 ]
    check [ "$(cat err.txt)" = "Cannot open G64 image disk_repaired.g64." ]
    check [ "$(cat users/disk_repaired.g64)" = keep ]
    check [ "$(ls -A users | wc -l)" -eq 2 ]
    check_name="root still replaces it"
    (cd users && "$gcrmend" disk.d64 < /dev/null > ../out.txt 2> ../err.txt)
    check [ $? -eq 0 ]
    check [ "$(stat -c %s users/disk_repaired.g64)" -eq "$whole_track_g64_size" ]
fi

# --- unzip: its own session, and termination signals while it runs -----------------
# A stand-in unzip records whether it leads a session of its own (so it has no
# controlling terminal to ask for a password on), writes a file into the directory
# it was given, then waits to be killed.
mkdir bin tmp
cat > bin/unzip <<'SCRIPT'
#!/bin/sh
for last; do :; done
mkdir -p "$last"
echo partial > "$last/partial.d64"
echo $$ > "$MARKER.pid"
# Field 6 of /proc/PID/stat is the session ID (the command name in field 2 is "sh").
if [ "$(cut -d' ' -f6 /proc/$$/stat)" = "$$" ]; then echo own > "$MARKER"; else echo shared > "$MARKER"; fi
exec sleep 60
SCRIPT
chmod 755 bin/unzip
cp disk.d64 inner.d64
printf 'not really a zip' > inner.d64.zip
# Job control, so that the background run does not start with SIGINT ignored.
set -m
for sig in TERM INT HUP; do
    check_name="SIG$sig while unzip runs: the private directory is removed"
    rm -f marker
    MARKER=$work/marker TMPDIR=$work/tmp PATH=$work/bin:$PATH "$gcrprobe" inner.d64.zip \
        < /dev/null > out.txt 2> err.txt &
    pid=$!
    for _ in $(seq 1 200); do [ -s marker ] && break; sleep 0.05; done
    check [ "$(cat marker 2> /dev/null)" = own ]
    kill -s "$sig" "$pid"
    wait "$pid"
    status=$?
    check [ "$status" -eq $((128 + $(kill -l "$sig"))) ]
    check [ "$(ls -A tmp | wc -l)" -eq 0 ]
    # unzip was killed with its parent, not left running.
    check eval '! kill -0 "$(cat marker.pid)" 2> /dev/null'
done
set +m

finish "hostile_env"
