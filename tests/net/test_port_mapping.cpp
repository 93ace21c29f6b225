#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "net/PortMapping.h"

namespace varnok {
namespace {

using namespace std::chrono_literals;
using Clock = RouterMapper::Clock;

// What the fake routers were asked, in order, shared with the test while the mapping's
// thread owns the fakes.
struct Calls {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> log;          // "NAT-PMP add 2350", "UPnP remove 2350"
    std::vector<Clock::duration> allowed;  // each add's deadline, from its call
    bool releaseAdd = true;                // false: add waits until it is set

    void note(std::string what) {
        std::lock_guard lock(mutex);
        log.push_back(std::move(what));
        changed.notify_all();
    }
    // Waits (up to a minute, for a slow machine) until `done` holds on the log.
    template <class F>
    bool waitFor(F done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 60s, [&] { return done(log); });
    }
    std::vector<std::string> copy() {
        std::lock_guard lock(mutex);
        return log;
    }
};

std::size_t count(const std::vector<std::string>& log, const std::string& what) {
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), what));
}

struct FakeRouter : RouterMapper {
    enum class Answer { maps, silent, refuses };
    FakeRouter(const char* name, std::shared_ptr<Calls> calls, std::vector<Answer> answers)
        : name_(name), calls_(std::move(calls)), answers_(std::move(answers)) {}

    const char* name() const override { return name_; }
    std::optional<RouterMapping> add(std::uint16_t port, std::chrono::seconds lease,
                                     Clock::time_point deadline, bool& answered,
                                     std::string& why) override {
        {
            std::unique_lock lock(calls_->mutex);
            calls_->allowed.push_back(deadline - Clock::now());
            calls_->changed.notify_all();
            calls_->changed.wait(lock, [this] { return calls_->releaseAdd; });
        }
        calls_->note(std::string(name_) + " add " + std::to_string(port) + " lease " +
                     std::to_string(lease.count()));
        // The last answer stands for every later call.
        const Answer a = answers_[std::min(next_++, answers_.size() - 1)];
        answered = a != Answer::silent;
        if (a == Answer::refuses) why = "not authorised";
        if (a != Answer::maps) return std::nullopt;
        return RouterMapping{"11.0.0.1", port};
    }
    void remove(std::uint16_t port, Clock::time_point) override {
        calls_->note(std::string(name_) + " remove " + std::to_string(port));
    }

    const char* name_;
    std::shared_ptr<Calls> calls_;
    std::vector<Answer> answers_;
    std::size_t next_ = 0;
};

using Answer = FakeRouter::Answer;

struct Routers {
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
    std::vector<std::unique_ptr<RouterMapper>> ways(std::vector<Answer> natPmp,
                                                    std::vector<Answer> upnp) {
        std::vector<std::unique_ptr<RouterMapper>> w;
        w.push_back(std::make_unique<FakeRouter>("NAT-PMP", calls, std::move(natPmp)));
        w.push_back(std::make_unique<FakeRouter>("UPnP", calls, std::move(upnp)));
        return w;
    }
};

// Waits until the status leaves "asking".
PortMapStatus settled(const PortMapping& m) {
    for (int i = 0; i < 60000; ++i) {
        PortMapStatus s = m.status();
        if (s.state != PortMapStatus::State::asking) return s;
        std::this_thread::sleep_for(1ms);
    }
    return m.status();
}

PortMapping::Timing quick() {
    PortMapping::Timing t;
    t.attempt = 1000ms;
    t.lease = 600s;
    t.renewal = 1h;  // no renewal unless a test wants one
    t.removal = 1000ms;
    return t;
}

TEST(PortMapping, TextsNameAddressPortAndWay) {
    using State = PortMapStatus::State;
    const RouterMapping m{"81.2.3.4", 2350};
    EXPECT_EQ(portMapText(State::mapped, 2350, "UPnP", m, {}),
              "Reachable from the Internet at 81.2.3.4:2350 (UPnP)");
    EXPECT_EQ(portMapText(State::failed, 2350, {}, {}, {}),
              "No router answered: players outside this network cannot join unless port "
              "2350/UDP is forwarded");
    EXPECT_EQ(portMapText(State::failed, 47740, {}, {}, "NAT-PMP: not authorised"),
              "The router would not forward port 47740/UDP (NAT-PMP: not authorised): players "
              "outside this network cannot join unless it is forwarded");
    EXPECT_EQ(portMapText(State::asking, 47740, {}, {}, {}),
              "Asking the router to forward port 47740/UDP...");
}

// Which way maps, in which order the ways are asked, what is said, and what the end removes.
TEST(PortMapping, AsksNatPmpFirstThenUpnp) {
    struct Case {
        std::vector<Answer> natPmp, upnp;
        std::vector<std::string> asked;  // the calls up to and with the stop
        PortMapStatus::State state;
        std::string text;
    };
    const std::string none =
        "No router answered: players outside this network cannot join unless port 2350/UDP "
        "is forwarded";
    const std::vector<Case> cases = {
        {{Answer::maps},
         {Answer::maps},
         {"NAT-PMP add 2350 lease 600", "NAT-PMP remove 2350"},
         PortMapStatus::State::mapped,
         "Reachable from the Internet at 11.0.0.1:2350 (NAT-PMP)"},
        {{Answer::silent},
         {Answer::maps},
         {"NAT-PMP add 2350 lease 600", "UPnP add 2350 lease 600", "UPnP remove 2350"},
         PortMapStatus::State::mapped,
         "Reachable from the Internet at 11.0.0.1:2350 (UPnP)"},
        {{Answer::silent},
         {Answer::silent},
         {"NAT-PMP add 2350 lease 600", "UPnP add 2350 lease 600"},
         PortMapStatus::State::failed,
         none},
        // A refusal is told even when the other way is silent; nothing is left to remove.
        {{Answer::silent},
         {Answer::refuses},
         {"NAT-PMP add 2350 lease 600", "UPnP add 2350 lease 600"},
         PortMapStatus::State::failed,
         "The router would not forward port 2350/UDP (UPnP: not authorised): players outside "
         "this network cannot join unless it is forwarded"},
    };
    for (const Case& c : cases) {
        Routers r;
        PortMapping m(r.ways(c.natPmp, c.upnp), 2350, quick());
        const PortMapStatus s = settled(m);
        EXPECT_EQ(s.state, c.state) << c.text;
        EXPECT_EQ(s.text, c.text);
        m.stop();
        EXPECT_EQ(r.calls->copy(), c.asked) << c.text;
        for (Clock::duration d : r.calls->allowed) {
            EXPECT_GT(d, 900ms);
            EXPECT_LE(d, 1000ms);
        }
    }
}

TEST(PortMapping, RenewsTheLeaseWithTheWayThatHoldsIt) {
    Routers r;
    PortMapping::Timing t = quick();
    t.renewal = 5ms;
    PortMapping m(r.ways({Answer::silent}, {Answer::maps}), 2350, t);
    ASSERT_TRUE(r.calls->waitFor(
        [](const auto& log) { return count(log, "UPnP add 2350 lease 600") >= 4; }));
    const PortMapStatus s = m.status();
    EXPECT_EQ(s.serial, 1u) << "a renewal that changed nothing is no news";
    m.stop();
    const auto log = r.calls->copy();
    EXPECT_EQ(count(log, "NAT-PMP add 2350 lease 600"), 1u) << "asked only before the mapping";
    EXPECT_EQ(log.back(), "UPnP remove 2350");
    EXPECT_EQ(count(log, "UPnP remove 2350"), 1u);
}

// The router that held the mapping stops answering: the other way takes over, the first
// mapping is removed, and the news is told.
TEST(PortMapping, FailedRenewalAsksTheOtherWays) {
    Routers r;
    PortMapping::Timing t = quick();
    t.renewal = 5ms;
    PortMapping m(r.ways({Answer::maps, Answer::silent}, {Answer::maps}), 2350, t);
    ASSERT_TRUE(r.calls->waitFor(
        [](const auto& log) { return count(log, "UPnP add 2350 lease 600") >= 2; }));
    EXPECT_EQ(m.status().text, "Reachable from the Internet at 11.0.0.1:2350 (UPnP)");
    m.stop();
    const auto log = r.calls->copy();
    const std::vector<std::string> start = {"NAT-PMP add 2350 lease 600",
                                            "NAT-PMP add 2350 lease 600", "UPnP add 2350 lease 600",
                                            "NAT-PMP remove 2350"};
    ASSERT_GE(log.size(), start.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4), start);
    EXPECT_EQ(log.back(), "UPnP remove 2350");
}

// A router that never answers within its HTTP time-outs does not hold the program's end
// back: stop returns while the attempt is still under way, and the mapping made after it is
// still removed by the thread left behind.
TEST(PortMapping, StopDoesNotWaitForAHungRouter) {
    Routers r;
    r.calls->releaseAdd = false;
    PortMapping::Timing t = quick();
    t.removal = 50ms;
    auto m = std::make_unique<PortMapping>(r.ways({Answer::maps}, {Answer::maps}), 2350, t);
    {
        std::unique_lock lock(r.calls->mutex);
        r.calls->changed.wait(lock, [&] { return !r.calls->allowed.empty(); });
    }
    m->stop();  // would never return if it waited for the held add
    EXPECT_EQ(m->status().state, PortMapStatus::State::asking);
    m.reset();
    {
        std::lock_guard lock(r.calls->mutex);
        r.calls->releaseAdd = true;
        r.calls->changed.notify_all();
    }
    ASSERT_TRUE(r.calls->waitFor([](const auto& log) { return log.size() == 2; }));
    EXPECT_EQ(r.calls->copy(),
              (std::vector<std::string>{"NAT-PMP add 2350 lease 600", "NAT-PMP remove 2350"}));
}

}  // namespace
}  // namespace varnok
