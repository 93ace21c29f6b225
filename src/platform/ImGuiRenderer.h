#pragma once
// Draws Dear ImGui's output with SDL_Renderer geometry. Private to the platform layer: the
// SDL and ImGui types appear only as incomplete declarations.

#include "platform/Handles.h"

struct SDL_Renderer;
struct ImDrawData;

namespace varnok {

class ImGuiRenderer {
  public:
    // Builds the font texture from the current ImGui context's font atlas.
    explicit ImGuiRenderer(SDL_Renderer* renderer);
    ~ImGuiRenderer();
    ImGuiRenderer(const ImGuiRenderer&) = delete;
    ImGuiRenderer& operator=(const ImGuiRenderer&) = delete;

    bool ready() const { return font_ != nullptr; }
    void render(const ImDrawData* data);

  private:
    SDL_Renderer* renderer_;
    TextureHandle font_;
};

}  // namespace varnok
