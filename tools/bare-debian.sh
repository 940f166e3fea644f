#!/usr/bin/env bash
# Does what README.md asks of a newcomer, on a bare Debian 12: a minimal
# bookworm (debootstrap --variant=minbase) from the mirror that apt uses here,
# then README.md's package block run as it stands (so only the packages of its
# line are installed), then README.md's commands, once as root and once as an
# ordinary user, each in a fresh copy of the commit (git archive). Any failure
# fails the whole. The system is made anew on every run and removed after it;
# only the downloaded .debs are kept between runs, outside the repository.
# Usage: tools/bare-debian.sh [commit]   (as root; default HEAD)
# The .debs are kept in $LANGSWAP_DEB_CACHE (default /var/cache/langswap-bare);
# an empty or missing cache only makes the run download them again.
set -euo pipefail
cd "$(dirname "$0")/.."
exec 3>&1
cache=${LANGSWAP_DEB_CACHE:-/var/cache/langswap-bare}
fail() { echo "bare Debian: $*" >&2; exit 1; }
commit=$(git rev-parse --verify "${1:-HEAD}^{commit}") || fail "no commit ${1:-HEAD}"

[ "$(id -u)" = 0 ] || fail "needs root (debootstrap, chroot and mounts)"
command -v debootstrap >/dev/null || fail "needs debootstrap (Debian: debootstrap)"

# Every mount below is made in a mount namespace of this script's own, so that
# none outlives it, whatever ends it; the trap undoes them in order too.
if [ -z "${LANGSWAP_BARE_NAMESPACE:-}" ]; then
  LANGSWAP_BARE_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$@"
fi

# README.md's two blocks, as the commit has it: the one with the package line,
# and the commands of the block that follows it.
block() {  # block <n>: the lines of README.md's n-th sh block from the one with apt-get install
  awk -v want="$1" '/^```sh$/ { inside = 1; lines = ""; next }
    inside && /^```$/ { inside = 0; if (lines ~ /\napt-get install -y /) found = 1; if (found && ++seen == want) { printf "%s", substr(lines, 2); exit } next }
    inside { lines = lines "\n" $0 }' <<<"$readme"
}
readme=$(git show "$commit:README.md")
setup=$(block 1)
mapfile -t commands < <(block 2 | grep -v -e '^#' -e '^$')
packages=$(sed -n 's/^apt-get install -y //p' <<<"$setup")
[ -n "$packages" ] && [ "$(wc -l <<<"$packages")" = 1 ] || fail "README.md has no one package line"
[ "${#commands[@]}" -gt 0 ] || fail "README.md has no commands after its package line"
echo "bare Debian: README.md's packages: $packages"

# The mirror of bookworm that apt is configured with.
mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' |
         awk '$2 == "bookworm" { print $1; exit }')
[ -n "$mirror" ] || fail "apt has no source for bookworm"

root=$(mktemp -d /var/tmp/langswap-bare.XXXXXX)
chmod 755 "$root"  # the system's /, which its users must be able to enter
# Every mount in the system, ours and any that a test left, the deepest first;
# the system is removed only once none is left.
cleanup() {
  findmnt -rn -o TARGET | grep -F "$root/" | sort -r | xargs -r -n 1 umount -l || true
  if findmnt -rn -o TARGET | grep -qF "$root/"; then
    echo "bare Debian: $root still has mounts, left in place" >&3
  else
    rm -rf --one-file-system "$root" "$root.debootstrap.log"
  fi
}
trap 'cleanup 2>&3' EXIT
trap 'exit 1' HUP INT TERM
mountIn() {  # mountIn <path in the system> <mount's arguments...>
  mkdir -p "$root$1"
  mount "${@:2}" "$root$1"
}
inRoot() { chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb /bin/bash -l -c "$1"; }

# timed <what> <command...>: runs it and says how long it took, on the
# standard output that the script started with (3).
timed() {
  local what=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  echo "bare Debian: $what: $((SECONDS - start)) s" >&3
  return "$status"
}

mkdir -p "$cache/debootstrap" "$cache/apt"
timed "debootstrap --variant=minbase bookworm" \
  debootstrap --variant=minbase --cache-dir="$cache/debootstrap" bookworm "$root" "$mirror" \
  >"$root.debootstrap.log" 2>&1 || { tail -20 "$root.debootstrap.log"; fail "debootstrap failed"; }

# The same sources as here (the release, its updates and security), and what
# apt here needs to reach them; dpkg need not sync a system that is thrown
# away.
rm -f "$root/etc/apt/sources.list"
cp -a /etc/apt/sources.list.d/. "$root/etc/apt/sources.list.d/"
[ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$root/etc/apt/"
apt-config dump Acquire | grep -E '^Acquire::(Check-Valid-Until|Check-Date|https?::Proxy) ' \
  >"$root/etc/apt/apt.conf.d/00reach-the-mirror" || true
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
cp /etc/resolv.conf "$root/etc/resolv.conf"

mountIn /proc -t proc proc
mountIn /sys -t sysfs sysfs
mountIn /dev --bind /dev
mountIn /dev/pts -t devpts -o newinstance,ptmxmode=0666 devpts
mountIn /dev/shm -t tmpfs -o mode=1777 shm

cp "$cache"/apt/*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true
timed "README.md's package block" \
  inRoot "set -e; export DEBIAN_FRONTEND=noninteractive; $setup" >"$root/setup.log" 2>&1 ||
  { tail -30 "$root/setup.log"; fail "README.md's package block failed"; }
grep -E '^(Need to get|After this operation)' "$root/setup.log" | sed 's/^/bare Debian: /'
cp -n "$root"/var/cache/apt/archives/*.deb "$cache/apt/" 2>/dev/null || true
echo "bare Debian: the system takes $(du -smx "$root" | cut -f1) MB on disk"

# runAs <who> <folder> <command...>: README.md's commands, one by one, each
# timed, in a fresh copy of the commit at <folder> in the system, with its
# output in <who>.log; then the tests that did not run ($skipped), and why
# ($reasons).
runAs() {
  local who=$1 folder=$2 line log=$root/$1.log
  shift 2
  git archive --prefix=langswap/ "$commit" | tar -x -C "$root$folder"
  chroot "$root" chown -R "$who:" "$folder/langswap"
  for line in "${commands[@]}"; do
    timed "$who: $line" "$@" "set -e; cd $folder/langswap; $line" >>"$log" 2>&1 ||
      { cat "$log"; fail "'$line' failed as $who"; }
  done
  skipped=$(sed -n '/^The following tests did not run:/,/^$/s/^\t *[0-9]* - \(.*\) (Skipped)$/\1/p' "$log" |
            sort | tr '\n' ' ')
  echo "bare Debian: $who: skipped: ${skipped:-none}"
  # GoogleTest prints a skip's reason on the line after "FILE:LINE: Skipped".
  reasons=$(grep -h -A1 ': Skipped$' "$root$folder/langswap/build/test/Testing/Temporary/LastTest.log" |
            grep -v -e ': Skipped$' -e '^--$' | sort | uniq -c) || true
  [ -z "$reasons" ] || sed "s/^ */bare Debian: $who: why: /" <<<"$reasons"
}

# As root, every test runs; as an ordinary user, only those that need root
# skip, for that reason alone, as README.md says.
runAs root /root inRoot
[ -z "$skipped" ] || fail "as root, these tests did not run: $skipped"

chroot "$root" useradd -m -s /bin/bash player
runAs player /home/player chroot "$root" runuser -l player -c
[ -n "$skipped" ] || fail "as an ordinary user, no test skipped"
others=$(sed 's/^ *[0-9]* //' <<<"$reasons" |
         grep -vx -e 'mounting a loop device needs root' -e 'giving a file to another user needs root') || true
[ -z "$others" ] || fail "as an ordinary user, tests skipped for other reasons: $others"
echo "bare Debian: README.md's package line and commands pass as root and as an ordinary user"

# Then, as the user, docs/install.md's commands in the order written: the
# install for oneself, the every-file recipe on a game folder of samples,
# the man page, and the removal, which must leave none of the install's files
# or folders.
install=$(git show "$commit:docs/install.md")
later=()
while IFS= read -r -d '' body; do later+=("$body"); done < <(
  awk '/^```sh$/ { inside = 1; lines = ""; next }
       inside && /^```$/ { inside = 0; printf "%s%c", substr(lines, 2), 0; next }
       inside { lines = lines "\n" $0 }' <<<"$install")
[ "${#later[@]}" -ge 3 ] || fail "docs/install.md has no install, recipe and removal blocks"
asPlayer() { chroot "$root" runuser -l player -c "set -e; cd /home/player/langswap; $1"; }
for body in "${later[@]}"; do
  if grep -q '^find ' <<<"$body"; then
    # The recipe, on a game folder of two samples: each file's line.
    asPlayer 'mkdir -p ~/Games/MyGame/text && for n in a b; do build/release/langswap-sample make ~/Games/MyGame/text/$n.dat; done' >/dev/null
    out=$(timed "player: the recipe" asPlayer "$body" 2>&1) || { echo "$out"; fail "the recipe failed"; }
    [ "$(grep -c ': Done!$' <<<"$out")" = 2 ] || fail "the recipe printed: $out"
    asPlayer 'man -w langswap && man langswap | grep -q "switch the language"' >/dev/null ||
      fail "man langswap does not show the page after the install"
  else
    timed "player: $(head -n 1 <<<"$body")" asPlayer "$body" >>"$root/player.log" 2>&1 ||
      { tail -20 "$root/player.log"; fail "docs/install.md's block failed: $body"; }
  fi
done
left=$(chroot "$root" find /home/player/.local/bin /home/player/.local/share -path '*langswap*' 2>/dev/null) || true
[ -z "$left" ] || fail "the removal left: $left"
echo "bare Debian: docs/install.md's install, recipe, man page and removal work as written"
