# Helpers for end-to-end tests of a host behind a home router, joined from the Internet.
# Source it with the program's path as $1:  . "$(dirname "$0")/router_lib.sh" "$1"
# (net_lib.sh's helpers come with it.)
#
# Three network namespaces of this test's own: the host's home network, the router between
# it and the outside, and a machine outside. The router masquerades the home network with
# nftables and, where asked, runs miniupnpd speaking UPnP IGD or NAT-PMP. The outside range
# 11.0.0.0/24 exists only in these namespaces (miniupnpd refuses documentation ranges).
#
#   router_net upnp|natpmp|none
#                          makes the three namespaces and the router; with upnp or natpmp
#                          starts miniupnpd speaking only that. Exits 77 where namespaces
#                          or the router's tools are not to be had.
#   router_host TAG LOBBY WORDS...
#   router_outside TAG LOBBY WORDS...
#                          net_start in the home network or outside
#   router_mapped PORT     succeeds while the router forwards UDP PORT to the home network
#   router_unmapped PORT   succeeds while it does not
#   router_said TAG TEXT   succeeds once TAG's standard error holds TEXT
#   router_flush           forgets the router's connection tracking, so that each step
#                          starts new flows (a flow begun before a change keeps its verdict)
#   ROUTER_PUBLIC          the router's outside address

. "$(dirname "${BASH_SOURCE[0]}")/net_lib.sh"

ROUTER_TAG=$(printf '%04x%02x' $(($$ % 65536)) $((RANDOM % 256)))
ROUTER_NS_HOME=varnok-rt-$ROUTER_TAG-h
ROUTER_NS_ROUTER=varnok-rt-$ROUTER_TAG-r
ROUTER_NS_OUT=varnok-rt-$ROUTER_TAG-o
ROUTER_LAN="10.$((RANDOM % 250 + 1)).$((RANDOM % 250 + 1))"
ROUTER_PUBLIC=11.0.0.1
ROUTER_MADE=()

router_teardown() {
    local status=$? pid
    [ $status -eq 0 ] || [ $status -eq 77 ] || {
        net_report
        echo "--- miniupnpd:" >&2
        cat "$E2E_TMP/router/miniupnpd.log" >&2 2>/dev/null || true
    }
    pid=$(cat "$E2E_TMP/router/miniupnpd.pid" 2>/dev/null || true)
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    e2e_cleanup
    for ns in "${ROUTER_MADE[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
    exit $status
}
trap router_teardown EXIT

router_net() {
    local mode=$1 tool dir="$E2E_TMP/router"
    for tool in nft miniupnpd conntrack; do
        command -v "$tool" >/dev/null || skip "$tool is not installed (tools/deps.sh test installs it)"
    done
    mkdir -p "$dir"
    if ! ip netns add "$ROUTER_NS_HOME" 2>"$dir/netns.err"; then
        skip "network namespaces cannot be created here: $(cat "$dir/netns.err")"
    fi
    ROUTER_MADE+=("$ROUTER_NS_HOME")
    ip netns add "$ROUTER_NS_ROUTER" || fail "cannot add a second network namespace"
    ROUTER_MADE+=("$ROUTER_NS_ROUTER")
    ip netns add "$ROUTER_NS_OUT" || fail "cannot add a third network namespace"
    ROUTER_MADE+=("$ROUTER_NS_OUT")
    local ns
    for ns in "${ROUTER_MADE[@]}"; do ip -n "$ns" link set lo up; done
    ip -n "$ROUTER_NS_ROUTER" link add lan type veth peer name eth0 netns "$ROUTER_NS_HOME"
    ip -n "$ROUTER_NS_ROUTER" link add wan type veth peer name eth0 netns "$ROUTER_NS_OUT"
    ip -n "$ROUTER_NS_ROUTER" addr add "$ROUTER_LAN.1/24" dev lan
    ip -n "$ROUTER_NS_ROUTER" addr add "$ROUTER_PUBLIC/24" dev wan
    ip -n "$ROUTER_NS_HOME" addr add "$ROUTER_LAN.2/24" dev eth0
    ip -n "$ROUTER_NS_OUT" addr add 11.0.0.2/24 dev eth0
    for ns in "${ROUTER_MADE[@]}"; do
        ip -n "$ns" link set eth0 up 2>/dev/null || true
    done
    ip -n "$ROUTER_NS_ROUTER" link set lan up
    ip -n "$ROUTER_NS_ROUTER" link set wan up
    # The home network's default route also covers SSDP's multicast group.
    ip -n "$ROUTER_NS_HOME" route add default via "$ROUTER_LAN.1"
    ip netns exec "$ROUTER_NS_ROUTER" sysctl -qw net.ipv4.ip_forward=1

    # miniupnpd adds its rules to the empty chains named in its settings; it makes none.
    ip netns exec "$ROUTER_NS_ROUTER" nft -f - <<NFT || fail "nftables refuses the router's rules"
table inet varnok {
    chain forward {
        type filter hook forward priority 0; policy drop;
        ct state established,related accept
        iifname "lan" accept
        jump miniupnpd
    }
    chain miniupnpd {
    }
    chain prerouting {
        type nat hook prerouting priority -100; policy accept;
        jump prerouting_miniupnpd
    }
    chain prerouting_miniupnpd {
    }
    chain postrouting {
        type nat hook postrouting priority 100; policy accept;
        jump postrouting_miniupnpd
        oifname "wan" masquerade
    }
    chain postrouting_miniupnpd {
    }
}
NFT
    [ "$mode" != none ] || return 0
    local upnp=no natpmp=no
    [ "$mode" = upnp ] && upnp=yes
    [ "$mode" = natpmp ] && natpmp=yes
    cat >"$dir/miniupnpd.conf" <<CONF
ext_ifname=wan
listening_ip=lan
http_port=0
enable_upnp=$upnp
enable_natpmp=$natpmp
secure_mode=yes
system_uptime=no
upnp_table_name=varnok
upnp_nat_table_name=varnok
upnp_forward_chain=miniupnpd
upnp_nat_chain=prerouting_miniupnpd
upnp_nat_postrouting_chain=postrouting_miniupnpd
lease_file=$dir/leases
uuid=3a1f0c1e-6c1e-4c5e-9f43-0d7a2b5c$ROUTER_TAG
allow 1024-65535 $ROUTER_LAN.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
    # Its own pid file: a second miniupnpd on the default one would end at once.
    ip netns exec "$ROUTER_NS_ROUTER" miniupnpd -f "$dir/miniupnpd.conf" -P "$dir/miniupnpd.pid" \
        -d </dev/null >"$dir/miniupnpd.log" 2>&1 &
    track_pid $!
    local port=1900
    [ "$mode" = natpmp ] && port=5351
    # The listing is read whole first: grep -q ending early would fail the pipe (pipefail).
    listening() {
        local out
        out=$(ip netns exec "$ROUTER_NS_ROUTER" ss -uln) && grep -q ":$port " <<<"$out"
    }
    wait_until 10 listening || fail "miniupnpd does not listen: $(cat "$dir/miniupnpd.log")"
}

router_host() {
    local tag=$1
    shift
    NET_WRAP="ip netns exec $ROUTER_NS_HOME" net_start "$tag" "$@"
}

router_outside() {
    local tag=$1
    shift
    NET_WRAP="ip netns exec $ROUTER_NS_OUT" net_start "$tag" "$@"
}

router_mapped() {
    local rules
    rules=$(ip netns exec "$ROUTER_NS_ROUTER" nft list chain inet varnok prerouting_miniupnpd) ||
        fail "the router's rules cannot be read"
    grep -qE "(@nh,72,8 0x11|udp).* dport $1 .*dnat" <<<"$rules"
}

router_unmapped() { ! router_mapped "$1"; }

router_said() { grep -qF "$2" "$E2E_TMP/$1/out.txt"; }

router_flush() { ip netns exec "$ROUTER_NS_ROUTER" conntrack -F >/dev/null 2>&1 || true; }
