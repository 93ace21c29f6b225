#include "platform/RouterMappers.h"

#include <arpa/inet.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>
// Debian's libnatpmp has the error texts; its header declares them only on request.
#define ENABLE_STRNATPMPERR
#include <natpmp.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace varnok {

namespace {

using Clock = RouterMapper::Clock;

// libnatpmp's own retries go on for two minutes; this waits for one answer until the
// deadline, resending on the library's schedule.
int natPmpAnswer(natpmp_t& n, natpmpresp_t& response, Clock::time_point deadline) {
    for (;;) {
        const int r = readnatpmpresponseorretry(&n, &response);
        if (r != NATPMP_TRYAGAIN) return r;
        const auto now = Clock::now();
        if (now >= deadline) return NATPMP_TRYAGAIN;
        timeval wait{};
        getnatpmprequesttimeout(&n, &wait);
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
        auto retry = std::chrono::seconds(wait.tv_sec) + std::chrono::microseconds(wait.tv_usec);
        auto step = std::max(std::chrono::microseconds(0), std::min(left, retry));
        timeval tv{static_cast<time_t>(step.count() / 1000000),
                   static_cast<suseconds_t>(step.count() % 1000000)};
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(n.s, &fds);
        select(n.s + 1, &fds, nullptr, nullptr, &tv);
    }
}

class NatPmp : public RouterMapper {
  public:
    const char* name() const override { return "NAT-PMP"; }

    std::optional<RouterMapping> add(std::uint16_t port, std::chrono::seconds lease,
                                     Clock::time_point deadline, bool& answered,
                                     std::string& why) override {
        answered = false;
        natpmp_t n;
        if (initnatpmp(&n, 0, 0) < 0) return std::nullopt;  // no default gateway
        std::optional<RouterMapping> result;
        natpmpresp_t r{};
        int status = sendpublicaddressrequest(&n);
        if (status >= 0) status = natPmpAnswer(n, r, deadline);
        if (status >= 0 && r.type == NATPMP_RESPTYPE_PUBLICADDRESS) {
            answered = true;
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &r.pnu.publicaddress.addr, text, sizeof text);
            RouterMapping m{text, 0};
            status = sendnewportmappingrequest(&n, NATPMP_PROTOCOL_UDP, port, port,
                                               static_cast<std::uint32_t>(lease.count()));
            if (status >= 0) status = natPmpAnswer(n, r, deadline);
            if (status >= 0 && r.type == NATPMP_RESPTYPE_UDPPORTMAPPING) {
                m.externalPort = r.pnu.newportmapping.mappedpublicport;
                result = m;
            } else if (status != NATPMP_TRYAGAIN) {
                why = strnatpmperr(status);
            } else {
                why = "no answer to the mapping request";
            }
        } else if (status <= NATPMP_ERR_UNSUPPORTEDVERSION && status != NATPMP_TRYAGAIN) {
            // An error result from the router itself; the others are silence (a time-out, or
            // no NAT-PMP server: the port is unreachable).
            answered = true;
            why = strnatpmperr(status);
        }
        closenatpmp(&n);
        return result;
    }

    void remove(std::uint16_t port, Clock::time_point deadline) override {
        // A mapping request of lifetime 0 (and no suggested outside port) removes the
        // mapping of this machine's port.
        natpmp_t n;
        if (initnatpmp(&n, 0, 0) < 0) return;
        natpmpresp_t r{};
        if (sendnewportmappingrequest(&n, NATPMP_PROTOCOL_UDP, port, 0, 0) >= 0)
            natPmpAnswer(n, r, deadline);
        closenatpmp(&n);
    }
};

// miniupnpc's discovery waits its whole delay even when the router answers, once for each
// device type it looks for: one type and a short delay keep it within the attempt.
constexpr const char* gatewayType = "urn:schemas-upnp-org:device:InternetGatewayDevice:1";

// Whether a route reaches SSDP's multicast group. Without one there is no router to find,
// and miniupnpc would print its failed send on standard error.
bool ssdpRouted() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(1900);
    inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
    const bool routed = connect(fd, reinterpret_cast<sockaddr*>(&group), sizeof group) == 0;
    close(fd);
    return routed;
}

class Upnp : public RouterMapper {
  public:
    ~Upnp() override { forget(); }
    const char* name() const override { return "UPnP"; }

    std::optional<RouterMapping> add(std::uint16_t port, std::chrono::seconds lease,
                                     Clock::time_point deadline, bool& answered,
                                     std::string& why) override {
        answered = false;
        if (!found_ && !find(deadline)) return std::nullopt;
        answered = true;
        // The HTTP calls below keep miniupnpc's own socket time-outs (3 s); they run on the
        // mapping's thread, which nothing waits for longer than the removal time.
        const std::string portText = std::to_string(port);
        const std::string leaseText = std::to_string(lease.count());
        int r = UPNP_AddPortMapping(urls_.controlURL, data_.first.servicetype, portText.c_str(),
                                    portText.c_str(), lanAddress_, "Varnok", "UDP", nullptr,
                                    leaseText.c_str());
        if (r != UPNPCOMMAND_SUCCESS) {
            why = strupnperror(r) ? strupnperror(r) : "error " + std::to_string(r);
            // The router may have gone or changed: look for it again next time.
            forget();
            return std::nullopt;
        }
        char external[40] = {};
        r = UPNP_GetExternalIPAddress(urls_.controlURL, data_.first.servicetype, external);
        if (r != UPNPCOMMAND_SUCCESS || external[0] == '\0') {
            why = "it names no outside address";
            return std::nullopt;
        }
        return RouterMapping{external, port};
    }

    void remove(std::uint16_t port, Clock::time_point /*deadline*/) override {
        if (!found_) return;
        const std::string portText = std::to_string(port);
        UPNP_DeletePortMapping(urls_.controlURL, data_.first.servicetype, portText.c_str(), "UDP",
                               nullptr);
    }

  private:
    bool find(Clock::time_point deadline) {
        if (!ssdpRouted()) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The search's answers come within its delay; leave time for the description.
        const int delay = static_cast<int>(std::clamp<long long>(left.count() * 6 / 10, 100, 800));
        int error = 0;
        // An empty path: no minissdpd socket, whose file another network may share.
        UPNPDev* devices =
            upnpDiscoverDevice(gatewayType, delay, nullptr, "", UPNP_LOCAL_PORT_ANY, 0, 2, &error);
        if (!devices) return false;
#if MINIUPNPC_API_VERSION >= 18
        char wan[40] = {};
        const int valid = UPNP_GetValidIGD(devices, &urls_, &data_, lanAddress_, sizeof lanAddress_,
                                           wan, sizeof wan);
#else
        const int valid =
            UPNP_GetValidIGD(devices, &urls_, &data_, lanAddress_, sizeof lanAddress_);
#endif
        freeUPNPDevlist(devices);
        // 1: a connected gateway, in both numberings of the results.
        if (valid != 1) {
            FreeUPNPUrls(&urls_);  // safe on what the search left empty
            return false;
        }
        found_ = true;
        return true;
    }
    void forget() {
        if (found_) FreeUPNPUrls(&urls_);
        found_ = false;
    }

    bool found_ = false;
    UPNPUrls urls_{};
    IGDdatas data_{};
    char lanAddress_[64] = {};
};

}  // namespace

std::unique_ptr<RouterMapper> natPmpMapper() {
    return std::make_unique<NatPmp>();
}

std::unique_ptr<RouterMapper> upnpMapper() {
    return std::make_unique<Upnp>();
}

}  // namespace varnok
