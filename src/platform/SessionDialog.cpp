/*
 * Lets a dialog drive one session without meeting exceptions: hosting and joining report a text,
 * and an empty text means success. A search runs in steps: startSearch sends it off, repeated
 * pollSearch calls collect the answers, and joinSession takes an index into the list of the last
 * poll. That list is kept here as shown_, so the caller passes back a position and no address.
 */
#include <memory>

#include "net/DialogPages.h"
#include "platform/SessionImpl.h"

namespace varnok {

// The dialog's view of the session: its choices become creates, searches and joins.
struct Session::Impl::DialogAdapter : DialogBackend {
    explicit DialogAdapter(Session::Impl& impl) : impl_(impl) {}

    std::string createSession(const std::string& session, const std::string& player) override {
        return attempt([&] {
            impl_.create(session, player, proto::defaultSessionPort, proto::defaultDiscoveryPort);
        });
    }
    std::string startSearch(const std::string& address) override {
        std::vector<std::uint32_t> targets;
        if (address.empty()) {
            targets = interfaceBroadcasts();
            if (targets.empty()) return "This machine has no local network to search";
        } else {
            auto ip = resolveIpv4(address);
            if (!ip) return "The address " + address + " cannot be found";
            targets.push_back(*ip);
        }
        // Old results go before the new search starts, so an index from the earlier list is
        // refused by joinSession.
        search_.clearFound();
        shown_.clear();
        if (!search_.start(targets, proto::defaultDiscoveryPort))
            return "The local network cannot be searched";
        return {};
    }
    bool pollSearch(std::vector<DialogSession>& found) override {
        bool running = search_.poll(0);
        shown_.clear();
        found.clear();
        for (const FoundSession& f : search_.found()) {
            if (!f.info.joinable) continue;
            // Both lists grow together, past the skipped sessions. With a full session A and a
            // joinable B, B is index 0 in each.
            shown_.push_back(f);
            found.push_back({f.info.sessionName, toString(f.source), f.info.players});
        }
        return running;
    }
    std::string joinSession(std::size_t index, const std::string& player) override {
        if (index >= shown_.size()) return "That session is no longer offered";
        FoundSession f = shown_[index];
        return attempt(
            [&] { impl_.join(f.sessionAddress(), f.info.instance, player, std::string()); });
    }

    // Turns a SessionError into its text. Other exceptions pass through to the caller.
    template <class F>
    std::string attempt(F&& f) {
        try {
            f();
            return {};
        } catch (const SessionError& e) {
            return e.what();
        }
    }

    Session::Impl& impl_;
    DiscoverySearch search_;
    std::vector<FoundSession> shown_;
};

// The adapter keeps a reference to this Impl, so it must not be used after the Impl is gone.
std::unique_ptr<DialogBackend> Session::Impl::dialogBackend() {
    return std::make_unique<DialogAdapter>(*this);
}

}  // namespace varnok
