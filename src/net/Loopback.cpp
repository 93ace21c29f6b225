/*
 * Links pretend machines inside one process: a sender pushes straight into the receiver's inbox,
 * and the receiver takes from it when it asks. LoopbackWire::State is shared by both kinds of end
 * and holds raw pointers to the living ones, which enter it in their constructors and leave it in
 * their destructors. One mutex guards that state together with the links and inboxes, so an end
 * may change another end under its own lock. A LoopNetwork makes the ends with the lock already
 * held, while their public calls take it themselves. State is held by shared_ptr, so it outlives
 * the LoopbackWire for as long as an end still uses it.
 */
#include "net/Loopback.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace varnok {

namespace {

class LoopTransport;
class LoopSocket;

}  // namespace

struct LoopbackWire::State {
    std::mutex mutex;
    // One condition serves every inbox, so it is signalled with notify_all: each waiter looks at
    // its own inbox again and sleeps on if nothing came for it.
    std::condition_variable arrived;
    // Not owned. A pointer stays valid while listed, because the destructor removes it under the
    // mutex.
    std::vector<LoopTransport*> transports;
    std::vector<LoopSocket*> sockets;
    // Addresses are only added, and a second entry for the same address changes nothing, since
    // plugged() asks just whether one is there.
    std::vector<std::uint32_t> unplugged;
    std::uint16_t nextPort = 40000;

    bool plugged(std::uint32_t ip) const {
        return std::find(unplugged.begin(), unplugged.end(), ip) == unplugged.end();
    }
    // The caller holds the mutex. The first port drawn is 40000, the next 40001.
    std::uint16_t freshPort() { return nextPort++; }
};

namespace {

using State = LoopbackWire::State;
using Lock = std::unique_lock<std::mutex>;

// Waits on the wire until `ready` holds or waitMs have passed.
template <class Ready>
bool waitOn(State& state, Lock& lock, int waitMs, Ready ready) {
    // Sleeping releases the lock, which lets a sender fill the inbox. A negative wait counts as 0
    // and only tests the condition; the result is whether it held at the end.
    return state.arrived.wait_for(lock, std::chrono::milliseconds(std::max(waitMs, 0)), ready);
}

// One connection is two Link records, one in each transport, that name each other through other
// and otherId. Ids are counted per transport, so the two sides usually know the same connection by
// different numbers.
class LoopTransport : public Transport {
  public:
    LoopTransport(std::shared_ptr<State> state, Endpoint self, bool hosting, std::size_t slots,
                  std::size_t perAddress)
        : state_(std::move(state)),
          self_(self),
          hosting_(hosting),
          slots_(slots),
          perAddress_(perAddress) {
        // Takes no lock: host() and client() already hold it, and std::mutex cannot be locked
        // twice by one thread.
        state_->transports.push_back(this);
    }
    ~LoopTransport() override {
        // Locks the wire, so a transport must not be destroyed by code that holds that lock.
        Lock lock(state_->mutex);
        // Destroyed without a word: the other ends lose their link.
        for (Link& l : links_) cut(l);
        // The links are cut first, so no other transport still points here once the entry is gone.
        std::erase(state_->transports, this);
    }

    struct Queued {
        TransportEvent::Type type;
        PeerId peer;
        // The tag for a connect on the host's side, the reason for a disconnect.
        std::uint32_t data;
        std::vector<std::uint8_t> bytes;
        Delivery how = Delivery::reliable;
    };
    struct Link {
        PeerId id;
        Endpoint address;
        LoopTransport* other;  // null once cut
        // The id under which the other transport knows this link; events pushed into its inbox
        // must carry this one, not id.
        PeerId otherId;
        bool gone = false;  // its disconnect event is queued or it was dropped
    };

    // Gives an id even when nothing will answer: the link then keeps a null other and no event
    // follows, so the caller needs its own time limit. Example: if this side's next id is 1 and
    // the host's is 3, this side stores {1, other = host, otherId 3} and the host stores {3, other
    // = this, otherId 1}.
    PeerId connect(Endpoint to, std::uint32_t tag) override {
        Lock lock(state_->mutex);
        PeerId id = nextId_++;
        links_.push_back({id, to, nullptr, 0});
        if (!state_->plugged(self_.ip) || !state_->plugged(to.ip)) return id;
        // Leaving out this transport also means that the host's push below goes into another
        // vector, so links_.back() is still the link added above.
        auto host = std::find_if(
            state_->transports.begin(), state_->transports.end(),
            [&](LoopTransport* t) { return t->hosting_ && t->self_ == to && t != this; });
        if (host == state_->transports.end() || !(*host)->accepts(self_.ip)) return id;
        LoopTransport& h = **host;
        PeerId hostSide = h.nextId_++;
        h.links_.push_back({hostSide, self_, this, id});
        links_.back().other = &h;
        links_.back().otherId = hostSide;
        // The tag reaches the host only; the connecting side's own event carries 0.
        h.inbox_.push_back({TransportEvent::Type::connect, hostSide, tag, {}});
        inbox_.push_back({TransportEvent::Type::connect, id, 0, {}});
        state_->arrived.notify_all();
        return id;
    }

    // Returns 1 with an event or 0 after the wait, and has no failure value.
    int service(TransportEvent& event, int waitMs) override {
        Lock lock(state_->mutex);
        waitOn(*state_, lock, waitMs, [this] { return !inbox_.empty(); });
        return take(event) ? 1 : 0;
    }
    bool nextEvent(TransportEvent& event) override {
        Lock lock(state_->mutex);
        return take(event);
    }
    // nextEvent() takes all that came, however much.
    bool readLimited() const override { return false; }
    std::uint32_t datagramsReceived() const override {
        Lock lock(state_->mutex);
        return packets_;
    }

    // The wire loses nothing, so a newest-only packet arrives as a reliable one does.
    void send(PeerId to, std::span<const std::uint8_t> bytes, Delivery how) override {
        Lock lock(state_->mutex);
        Link* l = live(to);
        // A packet for an unknown, ended or never answered link is dropped without notice, as is
        // one from an unplugged machine.
        if (!l || !l->other || !state_->plugged(self_.ip)) return;
        sent_ += static_cast<std::uint32_t>(bytes.size());
        // Counted when sent, before the receiver has taken the packet; packets_ counts only when
        // it is taken.
        l->other->received_ += static_cast<std::uint32_t>(bytes.size());
        l->other->inbox_.push_back({TransportEvent::Type::receive, l->otherId, 0,
                                    std::vector<std::uint8_t>(bytes.begin(), bytes.end()), how});
        state_->arrived.notify_all();
    }
    // The other end hears the reason, this end gets its own event with 0. Marking the link gone
    // makes a second call for the same peer do nothing, so the event is queued once.
    void disconnect(PeerId peer, std::uint32_t reason) override {
        Lock lock(state_->mutex);
        Link* l = live(peer);
        if (!l) return;
        tell(*l, reason);
        l->gone = true;
        inbox_.push_back({TransportEvent::Type::disconnect, peer, 0, {}});
        state_->arrived.notify_all();
    }
    // What was sent before is queued before the disconnect: it arrives first.
    void disconnectLater(PeerId peer, std::uint32_t reason) override { disconnect(peer, reason); }
    // Unlike disconnect(), this queues no event here and forgets the link at once. Events from
    // that peer already in the inbox are still handed out.
    void disconnectNow(PeerId peer, std::uint32_t reason) override {
        Lock lock(state_->mutex);
        Link* l = live(peer);
        if (!l) return;
        tell(*l, reason);
        std::erase_if(links_, [peer](const Link& k) { return k.id == peer; });
    }
    void setTimeout(PeerId, std::chrono::milliseconds, std::chrono::milliseconds) override {}
    Endpoint address(PeerId peer) const override {
        Lock lock(state_->mutex);
        // Finds a link that is already gone too, until its disconnect event has been taken; after
        // that the result is an empty Endpoint.
        auto l = std::find_if(links_.begin(), links_.end(),
                              [peer](const Link& k) { return k.id == peer; });
        return l == links_.end() ? Endpoint{} : l->address;
    }
    std::uint16_t port() const override { return self_.port; }
    int fd() const override { return -1; }
    void wakeFor(int) override {}
    std::uint32_t bytesSent() const override {
        Lock lock(state_->mutex);
        return sent_;
    }
    std::uint32_t bytesReceived() const override {
        Lock lock(state_->mutex);
        return received_;
    }

    // With the wire's lock held from here on.
    bool hosts(Endpoint at) const { return hosting_ && self_ == at; }
    Endpoint self() const { return self_; }
    // Called with the lock held. A connect that was never answered also gets its disconnect event
    // here, though there is no other end to tell.
    void cutAll() {
        for (Link& l : links_)
            if (!l.gone) {
                cut(l);
                l.gone = true;
                inbox_.push_back({TransportEvent::Type::disconnect, l.id, 0, {}});
            }
    }

  private:
    // Both limits are strict: with slots 4 and perAddress 2, a third link from one address is
    // refused although two slots are free. A link that is gone counts until its disconnect event
    // is taken.
    bool accepts(std::uint32_t ip) const {
        std::size_t taken = 0, fromThere = 0;
        for (const Link& l : links_) {
            ++taken;
            if (l.address.ip == ip) ++fromThere;
        }
        return taken < slots_ && fromThere < perAddress_;
    }
    // The pointer leads into links_, so it must not be used after a link is added or erased.
    Link* live(PeerId id) {
        auto l = std::find_if(links_.begin(), links_.end(),
                              [id](const Link& k) { return k.id == id && !k.gone; });
        return l == links_.end() ? nullptr : &*l;
    }
    // Queues `reason` for the other end and unties the link from there.
    void tell(Link& l, std::uint32_t reason) {
        // Null for a connect that was never answered and for a link already cut, which makes a
        // second call harmless.
        if (!l.other) return;
        if (Link* back = l.other->live(l.otherId)) {
            // Marked before its owner has read the event, so the other end can no longer send on
            // the link or end it a second time.
            back->gone = true;
            back->other = nullptr;
            l.other->inbox_.push_back({TransportEvent::Type::disconnect, l.otherId, reason, {}});
        }
        l.other = nullptr;
        state_->arrived.notify_all();
    }
    void cut(Link& l) { tell(l, 0); }
    bool take(TransportEvent& event) {
        if (inbox_.empty()) return false;
        Queued q = std::move(inbox_.front());
        inbox_.pop_front();
        // The packet's bytes stay in current_ until the next event is taken and replaces them.
        current_ = std::move(q.bytes);
        event = TransportEvent{};
        event.type = q.type;
        event.peer = q.peer;
        event.data = q.data;
        event.packet = current_;
        event.delivery = q.how;
        if (q.type == TransportEvent::Type::receive) ++packets_;  // read as a socket is
        // The link is dropped only now, not when the event was queued, so its slot stays taken
        // until the owner has heard of the end.
        if (q.type == TransportEvent::Type::disconnect)
            std::erase_if(links_, [&](const Link& k) { return k.id == q.peer; });
        return true;
    }

    std::shared_ptr<State> state_;
    Endpoint self_;
    bool hosting_;
    std::size_t slots_;
    std::size_t perAddress_;
    std::vector<Link> links_;
    std::deque<Queued> inbox_;
    std::vector<std::uint8_t> current_;
    // Starts at 1, which leaves 0 free to mean no peer.
    PeerId nextId_ = 1;
    std::uint32_t sent_ = 0;
    std::uint32_t received_ = 0;
    std::uint32_t packets_ = 0;
};

class LoopSocket : public DatagramSocket {
  public:
    LoopSocket(std::shared_ptr<State> state, Endpoint self)
        : state_(std::move(state)), self_(self) {
        // As with transports, the maker holds the lock.
        state_->sockets.push_back(this);
    }
    ~LoopSocket() override {
        Lock lock(state_->mutex);
        std::erase(state_->sockets, this);
    }

    void sendTo(Endpoint to, std::span<const std::uint8_t> bytes) override {
        Lock lock(state_->mutex);
        if (!state_->plugged(self_.ip)) return;
        for (LoopSocket* s : state_->sockets) {
            // A broadcast reaches every listed socket on that port, the sender's own included;
            // otherwise address and port must both match.
            bool there =
                to.ip == LoopbackWire::broadcast ? s->self_.port == to.port : s->self_ == to;
            if (there && state_->plugged(s->self_.ip))
                s->inbox_.push_back({self_, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
        }
        state_->arrived.notify_all();
    }
    // Returns the datagram's full size even when the buffer is smaller: 300 bytes read into a
    // buffer of 256 copy 256, lose the rest and return 300. An empty datagram gives 0, an empty
    // inbox gives nothing.
    std::optional<std::size_t> receiveFrom(std::span<std::uint8_t> buffer,
                                           Endpoint& from) override {
        Lock lock(state_->mutex);
        if (inbox_.empty()) return std::nullopt;
        auto [source, bytes] = std::move(inbox_.front());
        inbox_.pop_front();
        from = source;
        std::copy_n(bytes.begin(), std::min(bytes.size(), buffer.size()), buffer.begin());
        return bytes.size();
    }
    // Does not say whether something came; receiveFrom() tells.
    void wait(int waitMs) override {
        Lock lock(state_->mutex);
        waitOn(*state_, lock, waitMs, [this] { return !inbox_.empty(); });
    }
    int fd() const override { return -1; }

  private:
    std::shared_ptr<State> state_;
    Endpoint self_;
    std::deque<std::pair<Endpoint, std::vector<std::uint8_t>>> inbox_;
};

class LoopNetwork : public Network {
  public:
    LoopNetwork(std::shared_ptr<State> state, std::uint32_t ip)
        : state_(std::move(state)), ip_(ip) {}

    std::unique_ptr<Transport> host(std::uint16_t port, std::size_t slots,
                                    std::size_t perAddress) override {
        Lock lock(state_->mutex);
        if (port == 0) port = state_->freshPort();
        for (LoopTransport* t : state_->transports)
            if (t->self().port == port && t->hosts(t->self())) return nullptr;
        return std::make_unique<LoopTransport>(state_, Endpoint{ip_, port}, true, slots,
                                               perAddress);
    }
    std::unique_ptr<Transport> client() override {
        Lock lock(state_->mutex);
        // The slot counts have no effect here, since connect() looks only for hosting transports.
        return std::make_unique<LoopTransport>(state_, Endpoint{ip_, state_->freshPort()}, false, 1,
                                               1);
    }
    std::unique_ptr<DatagramSocket> listen(std::uint16_t port) override {
        Lock lock(state_->mutex);
        return std::make_unique<LoopSocket>(state_, Endpoint{ip_, port});
    }
    std::unique_ptr<DatagramSocket> searcher() override {
        Lock lock(state_->mutex);
        return std::make_unique<LoopSocket>(state_, Endpoint{ip_, state_->freshPort()});
    }
    std::vector<std::uint32_t> interfaceBroadcasts() override { return {LoopbackWire::broadcast}; }
    std::optional<std::uint32_t> resolveIpv4(const std::string& host) override {
        return parseDottedIpv4(host);
    }

  private:
    std::shared_ptr<State> state_;
    std::uint32_t ip_;
};

}  // namespace

LoopbackWire::LoopbackWire() : state_(std::make_shared<State>()) {}
LoopbackWire::~LoopbackWire() = default;

std::unique_ptr<Network> LoopbackWire::machine(std::uint32_t ip) {
    return std::make_unique<LoopNetwork>(state_, ip);
}

void LoopbackWire::unplug(std::uint32_t ip) {
    Lock lock(state_->mutex);
    // Datagram sockets need no further step, because sendTo() checks this list for both sender and
    // receiver.
    state_->unplugged.push_back(ip);
    for (LoopTransport* t : state_->transports)
        if (t->self().ip == ip) t->cutAll();
    // cutAll() puts events into its own transport's inbox without waking anyone, so waiters there
    // are woken here.
    state_->arrived.notify_all();
}

}  // namespace varnok
