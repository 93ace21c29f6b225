/*
 * Keeps a router's port forwarding alive from a detached thread, which asks the ways in turn,
 * sleeps for the renewal time and asks again until told to stop. The thread and the PortMapping
 * object share one Shared block: the status and the two flags are guarded by its mutex, while the
 * ways, port and timing are set before the thread starts. The owner reads copies of the status
 * and, in stop(), waits a limited time for the thread to finish.
 */
#include "net/PortMapping.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace varnok {

// publish() compares this text to notice a change, so whatever should count as one must show in
// the words.
std::string portMapText(PortMapStatus::State state, std::uint16_t port, const std::string& way,
                        const RouterMapping& mapping, const std::string& refusal) {
    const std::string udp = std::to_string(port) + "/UDP";
    switch (state) {
        case PortMapStatus::State::asking:
            return "Asking the router to forward port " + udp + "...";
        case PortMapStatus::State::mapped:
            return "Reachable from the Internet at " + mapping.externalAddress + ":" +
                   std::to_string(mapping.externalPort) + " (" + way + ")";
        case PortMapStatus::State::failed:
            if (refusal.empty())
                return "No router answered: players outside this network cannot join unless "
                       "port " +
                       udp + " is forwarded";
            return "The router would not forward port " + udp + " (" + refusal +
                   "): players outside this network cannot join unless it is forwarded";
    }
    return {};
}

struct PortMapping::Shared {
    std::vector<std::unique_ptr<RouterMapper>> ways;
    std::uint16_t port = 0;
    Timing timing;

    mutable std::mutex mutex;
    // Used both ways: a stop request ends the thread's sleep, and done ends the wait in stop().
    std::condition_variable wake;
    PortMapStatus status;
    bool stopRequested = false;
    bool done = false;

    // Locks the mutex itself, so it must not be called with it held.
    bool stopping() {
        std::lock_guard lock(mutex);
        return stopRequested;
    }
    void publish(PortMapStatus::State state, const std::string& way, const RouterMapping& m,
                 const std::string& refusal) {
        std::string text = portMapText(state, port, way, m, refusal);
        std::lock_guard lock(mutex);
        // The same address, port and way leave serial alone; an external port that moves from
        // 47740 to 50000 raises it.
        if (text == status.text) return;  // a renewal that changed nothing
        status.state = state;
        status.way = way;
        status.mapping = m;
        status.text = std::move(text);
        ++status.serial;
    }
    void run();
};

void PortMapping::Shared::run() {
    int held = -1;  // the way that holds the mapping
    for (;;) {
        // The way that holds the mapping renews it; the others are asked, in their order,
        // only when it fails.
        std::vector<int> order;
        // With three ways and way 1 holding the mapping, the order is 1, 0, 2.
        if (held >= 0) order.push_back(held);
        for (int i = 0; i < static_cast<int>(ways.size()); ++i)
            if (i != held) order.push_back(i);
        std::string refusal;
        bool mapped = false;
        for (int i : order) {
            if (stopping()) break;
            bool answered = false;
            std::string why;
            RouterMapper& way = *ways[static_cast<std::size_t>(i)];
            // No lock is held while the router is asked, so status() does not wait for it. Each
            // way gets its own full attempt time.
            auto m = way.add(port, timing.lease, Clock::now() + timing.attempt, answered, why);
            if (m) {
                // Another way has taken over, so the former holder's mapping is removed.
                if (held >= 0 && held != i)
                    ways[static_cast<std::size_t>(held)]->remove(port,
                                                                 Clock::now() + timing.removal);
                held = i;
                mapped = true;
                publish(PortMapStatus::State::mapped, way.name(), *m, {});
                break;
            }
            // The first refusal is kept for the player; ways that got no answer add nothing to it.
            if (answered && refusal.empty())
                refusal = std::string(way.name()) + (why.empty() ? "" : ": " + why);
        }
        if (!mapped) {
            held = -1;
            if (!stopping()) publish(PortMapStatus::State::failed, {}, {}, refusal);
        }
        std::unique_lock lock(mutex);
        // The flag is tested before sleeping, so a stop requested during an attempt is not missed.
        wake.wait_for(lock, timing.renewal, [this] { return stopRequested; });
        if (stopRequested) break;
    }
    if (held >= 0)
        ways[static_cast<std::size_t>(held)]->remove(port, Clock::now() + timing.removal);
    std::lock_guard lock(mutex);
    // Set after the removal, so stop() returns early only once that is over.
    done = true;
    wake.notify_all();
}

PortMapping::PortMapping(std::vector<std::unique_ptr<RouterMapper>> ways, std::uint16_t port)
    : PortMapping(std::move(ways), port, Timing{}) {}

PortMapping::PortMapping(std::vector<std::unique_ptr<RouterMapper>> ways, std::uint16_t port,
                         Timing timing)
    : shared_(std::make_shared<Shared>()), port_(port) {
    shared_->ways = std::move(ways);
    shared_->port = port;
    shared_->timing = timing;
    // Set before the thread starts, so a reader finds words from the beginning, with serial still
    // 0.
    shared_->status.text = portMapText(PortMapStatus::State::asking, port, {}, {}, {});
    // The thread keeps the shared part alive: one left behind by stop() touches nothing freed.
    std::thread([s = shared_] { s->run(); }).detach();
}

PortMapping::~PortMapping() {
    stop();
}

PortMapStatus PortMapping::status() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->status;
}

void PortMapping::requestStop() {
    std::lock_guard lock(shared_->mutex);
    shared_->stopRequested = true;
    shared_->wake.notify_all();
}

void PortMapping::stop() {
    // Lets the destructor follow an explicit stop() without waiting again.
    if (stopped_) return;
    stopped_ = true;
    requestStop();
    std::unique_lock lock(shared_->mutex);
    shared_->wake.wait_for(lock, shared_->timing.removal, [this] { return shared_->done; });
}

}  // namespace varnok
