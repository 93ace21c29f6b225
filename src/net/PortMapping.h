#pragma once
// Asking the home router to forward the hosted session's port: the order of the ways to ask,
// their deadlines, the lease's renewal, the removal at the end and the words that say how it
// went. The ways themselves (NAT-PMP, UPnP IGD) are adapters behind RouterMapper; the asking
// runs on a thread of its own, so neither the window nor the match ever waits for a router.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnok {

// Where the router forwards from, as it told us.
struct RouterMapping {
    std::string externalAddress;  // dotted IPv4
    std::uint16_t externalPort = 0;
};

// One way of asking the router. Called from the mapping's own thread only.
class RouterMapper {
  public:
    using Clock = std::chrono::steady_clock;
    virtual ~RouterMapper() = default;
    // The way's name as the player reads it: "NAT-PMP", "UPnP".
    virtual const char* name() const = 0;
    // Maps UDP `port` on the router to the same port here for `lease`, or renews that
    // mapping; gives up at `deadline`. Nothing when no router answered in time (`answered`
    // false) or the router refused (`answered` true, `why` says how).
    virtual std::optional<RouterMapping> add(std::uint16_t port, std::chrono::seconds lease,
                                             Clock::time_point deadline, bool& answered,
                                             std::string& why) = 0;
    // Removes the mapping that add made, giving up at `deadline`.
    virtual void remove(std::uint16_t port, Clock::time_point deadline) = 0;
};

struct PortMapStatus {
    enum class State { asking, mapped, failed };
    State state = State::asking;
    std::string way;  // the way that mapped the port
    RouterMapping mapping;
    // What the host's player is told: where the Internet reaches this machine, or why not.
    std::string text;
    // Counts the changes, so that a reader notices a new status.
    unsigned serial = 0;
};

// The words for a status of the session's `port`. `refusal`, for a failure: empty when no
// router answered, else the way and what its router said.
std::string portMapText(PortMapStatus::State state, std::uint16_t port, const std::string& way,
                        const RouterMapping& mapping, const std::string& refusal);

class PortMapping {
  public:
    using Clock = RouterMapper::Clock;
    struct Timing {
        // How long each way may take before the next is tried.
        std::chrono::milliseconds attempt{1000};
        // The lease asked for: finite, since a router may keep a mapping of lease 0 for days
        // after a crash of the host.
        std::chrono::seconds lease{3600};
        // How often the lease is renewed while the session lives; also how soon a router
        // that did not answer is asked again.
        std::chrono::milliseconds renewal{1800 * 1000};
        // How long the removal at the end may hold the program back.
        std::chrono::milliseconds removal{1000};
    };

    // Starts asking at once, the ways in their order, for UDP `port`.
    PortMapping(std::vector<std::unique_ptr<RouterMapper>> ways, std::uint16_t port);
    PortMapping(std::vector<std::unique_ptr<RouterMapper>> ways, std::uint16_t port, Timing timing);
    ~PortMapping();  // stop()
    PortMapping(const PortMapping&) = delete;
    PortMapping& operator=(const PortMapping&) = delete;

    std::uint16_t port() const { return port_; }
    // Never blocks for the router: the status as it stands.
    PortMapStatus status() const;
    // Asks the thread to remove the mapping and end, without waiting.
    void requestStop();
    // Removes the mapping: waits for it at most the removal time (plus an attempt under way,
    // up to the same bound); a router slower than that is left to the lease.
    void stop();

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::uint16_t port_;
    bool stopped_ = false;
};

}  // namespace varnok
