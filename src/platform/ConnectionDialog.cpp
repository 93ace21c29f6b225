/*
 * Runs the modal connection dialog in an SDL window of its own, drawn with ImGui. Each turn of the
 * loop takes a batch of SDL events, feeds it to ImGui, draws the page that `DialogPages` is on,
 * and acts on the buttons once the frame is on the screen. Events held back by one turn open the
 * batch of the next. The dialog ends by returning when `next()` reports true, or by throwing:
 * `SessionAbort` on a cancel, `SessionError` when the window cannot be set up.
 */
#include "platform/ConnectionDialog.h"

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "assets/Assets.h"
#include "net/DialogPages.h"
#include "net/SessionPlayer.h"
#include "platform/Handles.h"
#include "platform/ImGuiRenderer.h"

namespace varnok {

namespace {

constexpr int dialogWidth = 520;
constexpr int dialogHeight = 380;

// The window, renderer and ImGui context of one run of the dialog, torn down in reverse.
class DialogWindow {
  public:
    // A constructor that throws gets no destructor call, so each failure here goes through
    // `fail()`, which undoes what was set up so far.
    DialogWindow() {
        // SDL counts these calls per subsystem, so the matching quit in `tearDown()` leaves video
        // running if the program had started it before.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) fail("no display");
        videoUp_ = true;
        window_.reset(SDL_CreateWindow("Varnok: connection", SDL_WINDOWPOS_CENTERED,
                                       SDL_WINDOWPOS_CENTERED, dialogWidth, dialogHeight,
                                       SDL_WINDOW_SHOWN));
        if (!window_) fail("no window");
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_PRESENTVSYNC));
        if (!renderer_)
            renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
        if (!renderer_) fail("no renderer");
        IMGUI_CHECKVERSION();
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;  // the dialog writes no file
        io.LogFilename = nullptr;
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        ImFontConfig config;
        config.FontDataOwnedByAtlas = false;  // the font is part of the program
        const assets::Blob font = assets::font();
        // ImGui's signature wants a non-const pointer. With ownership off the atlas does not free
        // the bytes, which must stay in place as long as it lives.
        io.Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(font.data),
                                       static_cast<int>(font.size), 16.0f, &config);
        ImGui::StyleColorsDark();
        if (!ImGui_ImplSDL2_InitForSDLRenderer(window_.get())) fail("no input");
        // Set only after success, so that `tearDown()` does not shut down a backend that never
        // started.
        backendUp_ = true;
        draw_ = std::make_unique<ImGuiRenderer>(renderer_.get());
        if (!draw_->ready()) fail("no font texture");
        SDL_RaiseWindow(window_.get());
    }
    ~DialogWindow() { tearDown(); }

    std::uint32_t windowId() const { return SDL_GetWindowID(window_.get()); }
    // Ends the ImGui frame, so it must follow the page's `ImGui::End()` and run once for each
    // `NewFrame()`.
    void present() {
        ImGui::Render();
        SDL_SetRenderDrawColor(renderer_.get(), 30, 30, 34, 255);
        SDL_RenderClear(renderer_.get());
        draw_->render(ImGui::GetDrawData());
        SDL_RenderPresent(renderer_.get());
    }

  private:
    [[noreturn]] void fail(const char* what) {
        // The message is built before the teardown, whose SDL calls could replace the error text.
        std::string message =
            std::string("The connection dialog cannot be shown (") + what + "): " + SDL_GetError();
        tearDown();
        throw SessionError(message);
    }
    // Order matters: the drawing object goes before the renderer it was made from, the input
    // backend before the context it keeps its state in, and the window before video. The handles
    // are reset here because their own destructors would run only after video had been quit.
    // Cleared flags and pointers make a second call harmless.
    void tearDown() {
        draw_.reset();
        if (backendUp_) ImGui_ImplSDL2_Shutdown();
        backendUp_ = false;
        if (context_) ImGui::DestroyContext(context_);
        context_ = nullptr;
        renderer_.reset();
        window_.reset();
        if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoUp_ = false;
    }

    bool videoUp_ = false;
    bool backendUp_ = false;
    WindowHandle window_;
    RendererHandle renderer_;
    ImGuiContext* context_ = nullptr;
    std::unique_ptr<ImGuiRenderer> draw_;
};

// The next events to hand to ImGui. This ImGui keeps only whether a key is down at the start
// of a frame, so a press and its release in one batch (a fast typist, or a scripted key)
// would never be seen: a release of a key pressed earlier in the batch, and everything after
// it, is held back for the next frame.
std::vector<SDL_Event> takeBatch(std::vector<SDL_Event>& held) {
    std::vector<SDL_Event> events;
    // Held events come first, in their old order, and `held` is empty again.
    events.swap(held);
    SDL_Event e;
    if (events.empty()) {
        // With nothing held, this waits up to 30 ms; a time-out gives an empty batch and the
        // caller still draws a frame. Held events skip the wait, so a delayed release goes out in
        // the very next frame.
        if (!SDL_WaitEventTimeout(&e, 30)) return events;
        events.push_back(e);
    }
    while (SDL_PollEvent(&e)) events.push_back(e);
    // For A down, A up, B down, B up the batches are: A down; then A up, B down; then B up. A held
    // release comes first in its next batch, where `pressed` is still empty, so it is not held
    // twice.
    std::vector<SDL_Scancode> pressed;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const SDL_Event& ev = events[i];
        if (ev.type == SDL_KEYDOWN) pressed.push_back(ev.key.keysym.scancode);
        if (ev.type == SDL_KEYUP &&
            std::find(pressed.begin(), pressed.end(), ev.key.keysym.scancode) != pressed.end()) {
            held.assign(events.begin() + static_cast<std::ptrdiff_t>(i), events.end());
            events.resize(i);
            break;
        }
    }
    return events;
}

// Key repeat is off: holding Enter counts once and does not run through several pages.
bool enterPressed() {
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
}

// The page's own fields. Returns true when the page asks for a search (Enter in the
// address field with nothing to join yet).
// focusName: the session was just chosen by keyboard, so the name is what comes next.
bool drawPage(DialogPages& d, bool entered, bool focusName, DialogPages::Clock::time_point now) {
    using Page = DialogPages::Page;
    // The first field of a page takes the keyboard when the page is entered.
    auto focusFirst = [entered] {
        // The focus goes to the next widget submitted, so the call must stand directly before the
        // field meant.
        if (entered) ImGui::SetKeyboardFocusHere();
    };
    switch (d.page()) {
        case Page::connection:
            ImGui::TextUnformatted("Choose the connection to use:");
            focusFirst();
            if (ImGui::Selectable(DialogPages::providerName, d.providerSelected))
                d.providerSelected = true;
            break;
        case Page::start:
            ImGui::TextUnformatted("Start a new game or join one?");
            focusFirst();
            if (ImGui::RadioButton("New game", !d.joinGame)) d.joinGame = false;
            if (ImGui::RadioButton("Join a game", d.joinGame)) d.joinGame = true;
            break;
        case Page::newGame:
            ImGui::TextUnformatted("Session name");
            ImGui::InputText("##session", &d.sessionName);
            ImGui::TextUnformatted("Player name");
            focusFirst();  // the session name is already filled in
            ImGui::InputText("##player", &d.playerName);
            ImGui::Checkbox("Ask the home router to forward the port", &d.portMap);
            // The text goes through "%s" so that a percent sign in it is not read as a format.
            if (!d.routerStatus().empty()) ImGui::TextWrapped("%s", d.routerStatus().c_str());
            break;
        case Page::joinGame: {
            bool wantSearch = false;
            ImGui::TextUnformatted("Address (empty: search the local network)");
            focusFirst();
            if (ImGui::InputText("##address", &d.address, ImGuiInputTextFlags_EnterReturnsTrue) &&
                !d.nextEnabled())
                wantSearch = true;
            ImGui::SameLine();
            if (ImGui::Button("Search")) wantSearch = true;
            ImGui::Text("Sessions%s", d.searching() ? " (searching...)" : "");
            if (ImGui::BeginListBox("##sessions", ImVec2(-1, 90))) {
                for (std::size_t i = 0; i < d.sessions().size(); ++i) {
                    const DialogSession& s = d.sessions()[i];
                    // ImGui hides what follows "##" but makes it part of the widget's identity, so
                    // two sessions with equal name and place, ending in ##0 and ##1, stay separate
                    // rows.
                    std::string label = s.name + "   (" + s.where + ")##" + std::to_string(i);
                    if (ImGui::Selectable(label.c_str(), d.selected() == static_cast<int>(i)))
                        d.select(static_cast<int>(i), now);
                }
                ImGui::EndListBox();
            }
            std::string players;
            for (const std::string& p : d.selectedPlayers(now))
                players += (players.empty() ? "" : ", ") + p;
            ImGui::Text("Players: %s", players.c_str());
            ImGui::TextUnformatted("Player name");
            if (focusName) ImGui::SetKeyboardFocusHere();
            ImGui::InputText("##player", &d.playerName);
            return wantSearch;
        }
    }
    return false;
}

}  // namespace

void runConnectionDialog(DialogBackend& backend) {
    // Made before the pages, so a failed window throws before `backend` is used; leaving by return
    // or exception closes it.
    DialogWindow window;
    DialogPages d(backend);
    DialogPages::Page shown = d.page();
    bool entered = true;
    std::vector<SDL_Event> held;
    bool chosenByKey = false;
    for (;;) {
        bool cancel = false;
        // Wait a little for input, but keep drawing so that search results appear.
        std::vector<SDL_Event> batch = takeBatch(held);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const SDL_Event& e = batch[i];
            ImGui_ImplSDL2_ProcessEvent(&e);
            if (e.type == SDL_QUIT) cancel = true;
            // The event queue is shared by the whole program, so the window's id is checked.
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
                e.window.windowID == window.windowId())
                cancel = true;
            if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) cancel = true;
            // Up and Down choose among the sessions found, whichever field has the keyboard.
            if (e.type == SDL_KEYDOWN && d.page() == DialogPages::Page::joinGame &&
                (e.key.keysym.sym == SDLK_DOWN || e.key.keysym.sym == SDLK_UP)) {
                d.moveSelection(e.key.keysym.sym == SDLK_DOWN ? 1 : -1, DialogPages::Clock::now());
                chosenByKey = d.selected() >= 0;
            }
        }
        if (cancel) throw SessionAbort();
        // Taken after the wait, and used for both drawing and `next()` in this turn.
        auto now = DialogPages::Clock::now();
        if (d.page() == DialogPages::Page::joinGame) d.poll();
        d.pollRouter();

        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        const ImGuiIO& io = ImGui::GetIO();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("##dialog", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings);
        // Indexed by the page's numeric value, so the order must match that of
        // `DialogPages::Page`.
        static const char* const titles[] = {"Connection", "Start", "New game", "Join game"};
        ImGui::TextUnformatted(titles[static_cast<int>(d.page())]);
        ImGui::Separator();
        bool wantSearch = drawPage(d, entered, chosenByKey, now);
        // Both focus requests last one frame; repeated, they would pull the keyboard back from
        // whichever field the user moves to.
        chosenByKey = false;
        entered = false;
        if (!d.error().empty()) {
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.45f, 0.4f, 1.0f));
            ImGui::TextWrapped("%s", d.error().c_str());
            ImGui::PopStyleColor();
        }
        // Pins the button row to the bottom: with ImGui's default spacing a row takes 16 + 6 + 4 =
        // 26, so it starts at 380 - 26 - 8 = 346.
        ImGui::SetCursorPosY(io.DisplaySize.y - ImGui::GetFrameHeightWithSpacing() - 8);
        ImGui::Separator();
        ImGui::BeginDisabled(!d.backEnabled());
        bool back = ImGui::Button("< Back");
        ImGui::EndDisabled();
        ImGui::SameLine();
        ImGui::BeginDisabled(!d.nextEnabled());
        bool next = ImGui::Button("Next >");
        ImGui::EndDisabled();
        ImGui::SameLine();
        if (ImGui::Button("Cancel")) cancel = true;
        // Enter anywhere acts as Next where Next is enabled.
        if (enterPressed() && d.nextEnabled() && !wantSearch) next = true;
        ImGui::End();
        window.present();

        if (cancel) throw SessionAbort();
        // Acting only after the frame is finished keeps the page from changing halfway through its
        // drawing.
        if (wantSearch) d.search();
        if (back) d.back();
        if (next && d.next(now)) return;
        // Catches a page change whatever caused it, so the new page's first field gets the
        // keyboard in the next frame.
        if (d.page() != shown) {
            shown = d.page();
            entered = true;
        }
    }
}

}  // namespace varnok
