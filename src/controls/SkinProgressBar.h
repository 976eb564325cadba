// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The skinned progress bar: a frame stretched to the control's size and blocks drawn from the
// pictures of one of eight looks, filling the trough (style 0) or running along it as a marquee
// (any other style). Numbers in, pixels out: the class draws into its own surface only; the
// widget that shows it (SkinProgressBarWidget) holds nothing but the screen. The copies a step
// makes are held and made when the surface is read, so a bar nobody shows draws nothing.
#include "controls/SkinPictures.h"
#include "support/PropertyBag.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace quenvary::platform {
class DialogApi;
}

namespace quenvary::controls {

struct SkinProgressBarProperties {
    std::int32_t Min = 0;
    std::int32_t Max = 100;
    std::int32_t Value = 0;
    std::int32_t Style = 0; // 0 blocks, any other value a marquee
    std::int32_t ProgressLook =
        0; // 0 master, 1 blue, 2 bluemet, 3 goldmet, 4 grmet, 5 greymet, 6 orangemet, 7 redmet

    bool operator==(const SkinProgressBarProperties&) const = default;
};

class SkinProgressBar {
public:
    // Out-of-range assignments are refused with a message box through dialogs.
    explicit SkinProgressBar(platform::DialogApi& dialogs);

    // Reads Min, Max, Value and Style as stored, without any check; ProgressLook through its
    // setter, which selects the look.
    void ReadProperties(const support::PropertyBag& bag);
    // Writes the five keys; a value equal to its default is left out.
    void SaveProperties(support::PropertyBag& bag) const;

    // The surface's new size in pixels: the frame is drawn anew and the trough is empty until
    // the next assignment.
    void Resize(int width, int height);

    void SetValue(std::int32_t value);
    void SetMin(std::int32_t value);
    void SetMax(std::int32_t value);
    void SetStyle(std::int32_t value);
    void SetProgressLook(std::int32_t value);
    const SkinProgressBarProperties& properties() const { return properties_; }

    // The surface with every step so far drawn: the held copies are made first.
    const Surface& surface() const;
    // The copies waiting for the surface to be read; a clear of the whole surface drops those
    // before it.
    std::size_t heldCopies() const { return held_.size(); }
    // The drawing state, for readers that follow the bar.
    int nextX() const { return nextX_; }
    int marqueeNext() const { return marqueeNext_; }
    bool complete() const { return complete_; }
    std::int64_t unitsShown() const { return unitsShown_; }
    // The look whose pictures the blocks are drawn with; -1 while none has been selected.
    int selectedLook() const { return selectedLook_; }

    // Asked to show the surface anew after drawing.
    std::function<void()> Refresh;
    // Told the key of each property that changes, so the host can mark its layout changed.
    std::function<void(std::string_view key)> PropertyChanged;

private:
    bool Refuse(const char* text);
    void Notify(std::string_view key);
    void SelectLook();
    void DrawFrame();
    void ResetProgress();
    void BlockStep();
    void FinishBar();
    void MarqueeStep();
    void DrawBlock(const Surface& picture, int x, int width);
    void Clear();
    void Copy(int dx, int dy, int dw, int dh, const Surface& source, int sx, int sy, int sw, int sh);
    void DrawHeld() const;

    // One stretching copy onto the surface; the source is kept by value, as the look's pictures
    // may change before it is made.
    struct HeldCopy {
        int dx, dy, dw, dh;
        Surface source;
        int sx, sy, sw, sh;
    };

    platform::DialogApi& dialogs_;
    SkinProgressBarProperties properties_;
    mutable Surface surface_;
    mutable std::vector<HeldCopy> held_;
    mutable bool clearHeld_ = false;
    Surface img_ = FramePicture();
    Surface blank_ = BlankPicture();
    // The current look's pictures; empty until a look is selected.
    std::array<Surface, 3> pc_;
    int selectedLook_ = -1;

    int barWidth_ = 0;
    int blockHeight_ = 0;
    int blockWidth_ = 0;
    int blockSourceHeight_ = 0;
    int nextX_ = 0;
    // Counted wider than the 16 bits the control was drawn with, so ranges above 32767 units
    // keep counting.
    std::int64_t unitsShown_ = 0;
    double accumulator_ = 0;
    std::int64_t lastValue_ = 0;
    std::int32_t pendingValue_ = 0;
    bool pending_ = false;
    bool complete_ = false;
    int marqueeNext_ = 0;
};

} // namespace quenvary::controls
