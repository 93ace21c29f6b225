// Game controllers, headless: SDL's virtual controllers stand in for real ones.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Controllers.h"

namespace varnok {
namespace {

using Held = std::array<bool, 5>;  // forward, back, left, right, fire

class Pads : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(pads.init()) << SDL_GetError(); }
    void TearDown() override {
        for (SDL_Joystick* j : sticks) {
            if (!j) continue;
            const SDL_JoystickID id = SDL_JoystickInstanceID(j);
            for (int i = 0; i < SDL_NumJoysticks(); ++i) {
                if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
            }
            SDL_JoystickClose(j);
        }
    }

    static int recordRumble(void* self, Uint16 low, Uint16 high) {
        static_cast<Pads*>(self)->rumbles.emplace_back(low, high);
        return 0;
    }

    // Connects a virtual controller and hands the added event to the controllers; returns
    // its number in `sticks`.
    int attach(bool motors = true) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
        desc.userdata = this;
        if (motors) desc.Rumble = recordRumble;
        const int device = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(device, 0) << SDL_GetError();
        sticks.push_back(SDL_JoystickOpen(device));
        deliver();
        return static_cast<int>(sticks.size()) - 1;
    }
    void detach(int k, bool tell = true) {
        SDL_Joystick*& j = sticks.at(static_cast<std::size_t>(k));
        const SDL_JoystickID id = SDL_JoystickInstanceID(j);
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        }
        SDL_JoystickClose(j);
        j = nullptr;
        if (tell) deliver();
    }
    // The event loop's part: added and removed controllers reach the controllers.
    void deliver() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_CONTROLLERDEVICEADDED) pads.added(e.cdevice.which);
            if (e.type == SDL_CONTROLLERDEVICEREMOVED) pads.removed(e.cdevice.which);
        }
    }
    void axis(int k, int a, int value) {
        SDL_JoystickSetVirtualAxis(sticks.at(static_cast<std::size_t>(k)), a,
                                   static_cast<Sint16>(value));
    }
    void button(int k, int b, bool down) {
        SDL_JoystickSetVirtualButton(sticks.at(static_cast<std::size_t>(k)), b, down ? 1 : 0);
    }
    // Lets SDL read the virtual controllers' new values.
    static void update() { SDL_GameControllerUpdate(); }

    Controllers pads;
    std::vector<SDL_Joystick*> sticks;
    std::vector<std::pair<Uint16, Uint16>> rumbles;
};

constexpr int lx = SDL_CONTROLLER_AXIS_LEFTX, ly = SDL_CONTROLLER_AXIS_LEFTY,
              rt = SDL_CONTROLLER_AXIS_TRIGGERRIGHT;

TEST_F(Pads, StickPastHalfItsTravelDrivesAndARestingStickNever) {
    struct Case {
        int x, y;
        Held held;
    };
    const Case cases[] = {
        {0, 0, {}},
        {3000, -3000, {}},  // a stick that does not quite centre
        {-16383, 16383, {}},
        {0, -16384, {true, false, false, false, false}},
        {0, 16384, {false, true, false, false, false}},
        {-16384, 0, {false, false, true, false, false}},
        {32767, 0, {false, false, false, true, false}},
        {-32768, -32768, {true, false, true, false, false}},  // a diagonal: drive and turn
        {20000, 10000, {false, false, false, true, false}},
    };
    attach();
    for (const Case& c : cases) {
        axis(0, lx, c.x);
        axis(0, ly, c.y);
        update();
        EXPECT_EQ(pads.held(0), c.held) << "stick at " << c.x << ", " << c.y;
    }
}

TEST_F(Pads, DpadDrivesAndSouthButtonOrRightTriggerFires) {
    const std::pair<int, int> buttons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0},   {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 2}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 3},
        {SDL_CONTROLLER_BUTTON_A, 4},         {SDL_CONTROLLER_BUTTON_B, -1},
        {SDL_CONTROLLER_BUTTON_BACK, -1}};
    attach();
    for (const auto& [b, control] : buttons) {
        button(0, b, true);
        update();
        Held want{};
        if (control >= 0) want[static_cast<std::size_t>(control)] = true;
        EXPECT_EQ(pads.held(0), want) << "button " << b;
        button(0, b, false);
    }
    // The raw trigger runs from -32768 (released) to 32767; the controller reads 0..32767.
    const std::pair<int, bool> triggers[] = {
        {-32768, false}, {-2000, false}, {2000, true}, {32767, true}};
    for (const auto& [raw, fires] : triggers) {
        axis(0, rt, raw);
        update();
        EXPECT_EQ(pads.held(0)[4], fires) << "trigger at " << raw;
    }
}

TEST_F(Pads, PlacesGoInConnectionOrderAndAFreedPlaceToTheLongestWaiting) {
    for (int k = 0; k < 3; ++k) {
        attach();
        button(k, SDL_CONTROLLER_BUTTON_DPAD_UP + k, true);  // each holds its own control
    }
    update();
    EXPECT_EQ(pads.held(0), (Held{true, false, false, false, false}));
    EXPECT_EQ(pads.held(1), (Held{false, true, false, false, false}));
    EXPECT_TRUE(pads.present(1));
    EXPECT_FALSE(pads.present(2));
    EXPECT_EQ(pads.held(2), Held{});  // only two places

    detach(0);
    update();
    EXPECT_EQ(pads.held(0), (Held{false, false, true, false, false})) << "the third took it";
    EXPECT_EQ(pads.held(1), (Held{false, true, false, false, false})) << "the second stays";

    detach(2);
    EXPECT_FALSE(pads.present(0));
    EXPECT_EQ(pads.held(0), Held{});
    const int again = attach();
    button(again, SDL_CONTROLLER_BUTTON_A, true);
    update();
    EXPECT_EQ(pads.held(0), (Held{false, false, false, false, true})) << "a new one fills it";
}

// With one player at this machine only one place is in use: a second controller waits,
// and takes the place the moment the first is pulled out, without being connected anew.
TEST_F(Pads, WithOnePlaceTheWaitingControllerTakesItAtOnce) {
    pads.setPlaces(1);
    const int a = attach();
    const int b = attach();
    button(a, SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    button(b, SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    update();
    EXPECT_EQ(pads.held(0), (Held{true, false, false, false, false}));
    EXPECT_FALSE(pads.present(1)) << "the second holds no place";
    EXPECT_EQ(pads.held(1), Held{});

    detach(a);
    update();
    EXPECT_TRUE(pads.present(0));
    EXPECT_EQ(pads.held(0), (Held{false, true, false, false, false})) << "the second took it";
    EXPECT_EQ(pads.held(1), Held{});
}

// Places in use can be set after controllers are connected: those beyond them wait, and
// they come back in connection order when the places are given back.
TEST_F(Pads, FewerPlacesLeaveTheLaterControllersWaiting) {
    const int a = attach();
    const int b = attach();
    button(a, SDL_CONTROLLER_BUTTON_A, true);
    button(b, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    update();
    pads.setPlaces(0);
    EXPECT_FALSE(pads.present(0));
    EXPECT_FALSE(pads.present(1));
    pads.setPlaces(1);
    EXPECT_EQ(pads.held(0), (Held{false, false, false, false, true}));
    EXPECT_FALSE(pads.present(1));
    pads.setPlaces(2);
    EXPECT_EQ(pads.held(1), (Held{false, false, true, false, false}));
}

TEST_F(Pads, ARemovedControllerHoldsNothingEvenBeforeItsRemovalIsHandled) {
    attach();
    axis(0, ly, -32768);
    button(0, SDL_CONTROLLER_BUTTON_A, true);
    update();
    ASSERT_EQ(pads.held(0), (Held{true, false, false, false, true}));
    detach(0, /*tell=*/false);
    EXPECT_EQ(pads.held(0), Held{});
    deliver();
    EXPECT_FALSE(pads.present(0));
    EXPECT_EQ(pads.held(0), Held{});
}

TEST_F(Pads, RumbleRunsForItsTimeWhereTheControllerHasMotorsAndNotWhileMuted) {
    attach(/*motors=*/false);
    attach();
    pads.rumble(0, 0x8000, 40);  // no motors: nothing to ask
    pads.rumble(1, 0x8000, 40);
    ASSERT_EQ(rumbles, (std::vector<std::pair<Uint16, Uint16>>{{0x8000, 0x8000}}));
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    update();  // SDL stops the motors once the time is up
    ASSERT_EQ(rumbles.size(), 2u);
    EXPECT_EQ(rumbles[1], std::make_pair(Uint16{0}, Uint16{0}));

    rumbles.clear();
    pads.rumble(1, 0xFFFF, 5000);
    pads.setMuted(true);  // the window went to the background: the motors stop
    pads.rumble(1, 0xFFFF, 5000);
    pads.setMuted(false);
    pads.rumble(1, 0x8000, 40);
    EXPECT_EQ(rumbles,
              (std::vector<std::pair<Uint16, Uint16>>{{0xFFFF, 0xFFFF}, {0, 0}, {0x8000, 0x8000}}));
    pads.rumble(5, 0x8000, 40);  // no such place
    EXPECT_EQ(rumbles.size(), 3u);
}

}  // namespace
}  // namespace varnok
