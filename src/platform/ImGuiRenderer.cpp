/*
 * Turns ImGui's font atlas into an SDL texture once, then replays ImGui's draw lists as textured
 * triangles. The constructor needs a current ImGui context and stores the texture's pointer in the
 * atlas, from where it comes back as the texture of the commands that draw with that font.
 * Rendering sets the scale and clip on the borrowed renderer, which must outlive this object
 * because the texture belongs to it.
 */
#include "platform/ImGuiRenderer.h"

#include <SDL.h>
#include <imgui.h>

namespace varnok {

ImGuiRenderer::ImGuiRenderer(SDL_Renderer* renderer) : renderer_(renderer) {
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    // RGBA bytes in memory are SDL's ABGR8888 on a little-endian machine.
    font_.reset(
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h));
    // Without a texture the atlas keeps its old id, and ready() tells the caller.
    if (!font_) return;
    SDL_UpdateTexture(font_.get(), nullptr, pixels, 4 * w);
    SDL_SetTextureBlendMode(font_.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(font_.get(), SDL_ScaleModeLinear);
    io.Fonts->SetTexID(static_cast<ImTextureID>(font_.get()));
}

ImGuiRenderer::~ImGuiRenderer() = default;

void ImGuiRenderer::render(const ImDrawData* data) {
    if (!data || data->DisplaySize.x <= 0 || data->DisplaySize.y <= 0) return;
    const ImVec2 off = data->DisplayPos;
    const ImVec2 scale = data->FramebufferScale;
    SDL_RenderSetScale(renderer_, scale.x, scale.y);
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        const ImDrawVert* vertices = list->VtxBuffer.Data;
        const ImDrawIdx* indices = list->IdxBuffer.Data;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) {
                cmd.UserCallback(list, &cmd);
                continue;
            }
            // ImGui gives two corners, SDL wants a corner and a size: (10, 20, 110, 70) with no
            // offset becomes x 10, y 20, 100 wide, 50 high.
            SDL_Rect clip{static_cast<int>(cmd.ClipRect.x - off.x),
                          static_cast<int>(cmd.ClipRect.y - off.y),
                          static_cast<int>(cmd.ClipRect.z - cmd.ClipRect.x),
                          static_cast<int>(cmd.ClipRect.w - cmd.ClipRect.y)};
            if (clip.w <= 0 || clip.h <= 0) continue;
            SDL_RenderSetClipRect(renderer_, &clip);
            // The command's indices count from its own first vertex, so the base moves and the
            // vertex count shrinks with it: 1000 vertices and an offset of 600 leave 400.
            const ImDrawVert* v = vertices + cmd.VtxOffset;
            const int stride = static_cast<int>(sizeof(ImDrawVert));
            // ImGui's packed colour is R, G, B, A in memory, as SDL_Color.
            SDL_RenderGeometryRaw(
                renderer_, static_cast<SDL_Texture*>(cmd.GetTexID()), &v->pos.x, stride,
                reinterpret_cast<const SDL_Color*>(&v->col), stride, &v->uv.x, stride,
                list->VtxBuffer.Size - static_cast<int>(cmd.VtxOffset), indices + cmd.IdxOffset,
                static_cast<int>(cmd.ElemCount), static_cast<int>(sizeof(ImDrawIdx)));
        }
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
}

}  // namespace varnok
