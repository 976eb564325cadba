// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/SkinProgressBar.h"

#include "platform/DialogApi.h"

#include <limits>

namespace quenvary::controls {

namespace {

// What clearing the surface leaves where the frame does not reach: the button face.
constexpr Colour kButtonFace = Rgb(236, 233, 216);
// Blocks are 8 pixels wide and start 10 apart, at 4, 14, 24 and so on, which leaves a gap of two.
constexpr int kBlockPitch = 10;
// A marquee runs without clearing; past this many held copies they are made, so a hidden
// marquee holds a bounded list.
constexpr std::size_t kMostHeld = 256;

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

} // namespace

SkinProgressBar::SkinProgressBar(platform::DialogApi& dialogs) : dialogs_(dialogs) {}

void SkinProgressBar::ReadProperties(const support::PropertyBag& bag) {
    const SkinProgressBarProperties defaults;
    auto read = [&bag](const char* key, std::int32_t fallback) {
        return static_cast<std::int32_t>(bag.ReadInteger(key, fallback, kInt32Min, kInt32Max));
    };
    // Stored directly, since the setters compare with bounds not yet loaded: SetMin(200) would be
    // refused while Max is still 100.
    properties_.Min = read("Min", defaults.Min);
    properties_.Max = read("Max", defaults.Max);
    properties_.Value = read("Value", defaults.Value);
    properties_.Style = read("Style", defaults.Style);
    SetProgressLook(read("ProgressLook", defaults.ProgressLook));
}

void SkinProgressBar::SaveProperties(support::PropertyBag& bag) const {
    const SkinProgressBarProperties defaults;
    for (const auto& [key, field] : {std::pair{"Min", &SkinProgressBarProperties::Min},
                                     std::pair{"Max", &SkinProgressBarProperties::Max},
                                     std::pair{"Value", &SkinProgressBarProperties::Value},
                                     std::pair{"Style", &SkinProgressBarProperties::Style},
                                     std::pair{"ProgressLook", &SkinProgressBarProperties::ProgressLook}}) {
        // A missing key reads back as its default, so an older entry is removed rather than left
        // to override it.
        if (properties_.*field == defaults.*field)
            bag.Remove(key);
        else
            bag.Write(key, std::to_string(properties_.*field));
    }
}

bool SkinProgressBar::Refuse(const char* text) {
    dialogs_.MessageBox(text, "Error", platform::MessageBoxButtons::Ok, platform::MessageBoxIcon::Critical);
    return false;
}

void SkinProgressBar::Notify(std::string_view key) {
    if (PropertyChanged)
        PropertyChanged(key);
}

// Both bounds are allowed values. Each accepted assignment runs one drawing step, even with an
// unchanged value, which is what keeps a marquee moving. PropertyChanged is called before anything
// is drawn.
void SkinProgressBar::SetValue(std::int32_t value) {
    if (value > properties_.Max) {
        Refuse("Value can NOT be higher than Maximum !");
        return;
    }
    if (value < properties_.Min) {
        Refuse("Value can NOT be smaller than minimum !");
        return;
    }
    properties_.Value = value;
    Notify("Value");
    if (properties_.Style != 0) {
        if (value == properties_.Max)
            DrawFrame();
        else
            MarqueeStep();
    } else {
        BlockStep();
    }
    if (Refresh)
        Refresh();
}

void SkinProgressBar::SetMin(std::int32_t value) {
    if (value > properties_.Max) {
        Refuse("Minimum can NOT be biger than maximum !");
        return;
    }
    if (value < 0) {
        Refuse("Minimum can NOT be smaller then 0 !");
        return;
    }
    properties_.Min = value;
    Notify("Min");
}

// Max may equal Min; BlockStep handles the empty range. Nothing is redrawn until the next
// SetValue.
void SkinProgressBar::SetMax(std::int32_t value) {
    if (value < properties_.Min) {
        Refuse("Maximum can NOT be smaller than minimum !");
        return;
    }
    properties_.Max = value;
    Notify("Max");
}

void SkinProgressBar::SetStyle(std::int32_t value) {
    properties_.Style = value;
    Notify("Style");
}

void SkinProgressBar::SetProgressLook(std::int32_t value) {
    // Stored and announced even outside 0 to 7; SelectLook then leaves the pictures alone.
    properties_.ProgressLook = value;
    Notify("ProgressLook");
    SelectLook();
}

void SkinProgressBar::SelectLook() {
    // Any other value keeps the look there is.
    if (properties_.ProgressLook < 0 || properties_.ProgressLook >= kLookCount)
        return;
    selectedLook_ = properties_.ProgressLook;
    pc_ = LookPictures(selectedLook_);
}

void SkinProgressBar::Resize(int width, int height) {
    // Copies held for the old size are dropped by the Clear in DrawFrame.
    surface_.Resize(width, height);
    DrawFrame();
    if (Refresh)
        Refresh();
}

const Surface& SkinProgressBar::surface() const {
    DrawHeld();
    return surface_;
}

// Makes the clear first and then the copies in the order they were asked for, as blocks go over
// the frame's interior and blanks over blocks. Emptying the list afterwards makes a second read
// draw nothing.
void SkinProgressBar::DrawHeld() const {
    if (clearHeld_)
        surface_.Clear(kButtonFace);
    clearHeld_ = false;
    for (const HeldCopy& c : held_)
        StretchCopy(surface_, c.dx, c.dy, c.dw, c.dh, c.source, c.sx, c.sy, c.sw, c.sh);
    held_.clear();
}

void SkinProgressBar::Clear() {
    // Every pixel is cleared: what was held before is never seen.
    held_.clear();
    clearHeld_ = true;
}

void SkinProgressBar::Copy(int dx, int dy, int dw, int dh, const Surface& source, int sx, int sy, int sw,
                           int sh) {
    held_.push_back({dx, dy, dw, dh, source, sx, sy, sw, sh});
    if (held_.size() > kMostHeld)
        DrawHeld();
}

// In a bar of 200 by 20 the corners stay 3 by 3, the top edge is stretched to 194 and the interior
// to 194 by 14. At 6 pixels or less the stretched sizes are zero or negative and StretchCopy skips
// them.
void SkinProgressBar::DrawFrame() {
    Clear();
    const int w = surface_.Width();
    const int h = surface_.Height();
    // The frame picture in nine pieces: corners as they are, edges and interior stretched.
    Copy(0, 0, 3, 3, img_, 0, 0, 3, 3);
    Copy(w - 3, 0, 3, 3, img_, 56, 0, 3, 3);
    Copy(w - 3, h - 3, 3, 3, img_, 56, 10, 3, 3);
    Copy(0, h - 3, 3, 3, img_, 0, 10, 3, 3);
    Copy(3, 0, w - 6, 3, img_, 3, 0, 12, 3);
    Copy(w - 3, 3, 3, h - 6, img_, 56, 3, 3, 3);
    Copy(3, h - 3, w - 6, 3, img_, 3, 10, 1, 3);
    Copy(0, 3, 3, h - 6, img_, 0, 3, 3, 3);
    Copy(3, 3, w - 6, h - 6, img_, 4, 4, 51, 7);
    marqueeNext_ = 4;
    ResetProgress();
}

void SkinProgressBar::ResetProgress() {
    nextX_ = 4;
    // After a drop in value the counters start once from the pending value; otherwise from the
    // distance between Value and Min, widened first so the subtraction cannot overflow.
    if (pending_) {
        accumulator_ = pendingValue_;
        unitsShown_ = pendingValue_;
        pending_ = false;
    } else {
        const std::int64_t shown = std::int64_t{properties_.Value} - properties_.Min;
        accumulator_ = static_cast<double>(shown);
        unitsShown_ = shown;
        lastValue_ = shown;
    }
    barWidth_ = surface_.Width();
    blockHeight_ = surface_.Height() - 6;
    blockWidth_ = pc_[0].Width();
    blockSourceHeight_ = pc_[0].Height();
    complete_ = false;
}

void SkinProgressBar::DrawBlock(const Surface& picture, int x, int width) {
    Copy(x, 3, width, blockHeight_, picture, 0, 0, blockWidth_, blockSourceHeight_);
}

void SkinProgressBar::BlockStep() {
    const SkinProgressBarProperties& p = properties_;
    // Still at 4 means no block has been drawn, so the frame is redone and the counters start from
    // the current Value.
    if (nextX_ == 4)
        DrawFrame();
    if (p.Value < lastValue_) {
        // The bar restarts from the lower value.
        pendingValue_ = p.Value;
        // Must be set before DrawFrame, whose ResetProgress uses it up.
        pending_ = true;
        DrawFrame();
    } else {
        lastValue_ = p.Value;
    }
    if (p.Value <= p.Min)
        DrawFrame();
    const std::int64_t range = std::int64_t{p.Max} - p.Min;
    // With Min 0 and Max 100 the threshold rises by 1 per call; with another Max and a positive
    // Value it stays where it was reset.
    const double step = p.Max != 100 && p.Value > 0 ? 0.0 : static_cast<double>(range) * 0.01;
    if (p.Value < accumulator_ + p.Min)
        return;
    accumulator_ += step;
    // Without a range there are no units to show.
    if (range == 0)
        return;
    const double pixelsPerUnit = static_cast<double>(barWidth_) / static_cast<double>(range);
    // At 200 pixels and a range of 100 a unit is 2 pixels, so 30 units reach to 60 and blocks
    // start at 4, 14 and on up to 54.
    while (nextX_ < pixelsPerUnit * static_cast<double>(unitsShown_)) {
        if (nextX_ + kBlockPitch >= barWidth_)
            FinishBar();
        // FinishBar has filled the rest; another full block would run over the right frame.
        if (complete_)
            break;
        DrawBlock(pc_[2], nextX_, blockWidth_);
        nextX_ += kBlockPitch;
    }
    ++unitsShown_;
}

void SkinProgressBar::FinishBar() {
    // The last 3 pixels belong to the frame: at 200 wide and nextX_ 194, a strip of 3 remains.
    const int remaining = barWidth_ - 3 - nextX_;
    if (remaining > 0)
        DrawBlock(pc_[2], nextX_, remaining);
    complete_ = true;
}

void SkinProgressBar::MarqueeStep() {
    // Each step moves the run of three half-width blocks 5 pixels on. At 4 they lie at 4, 9 and
    // 14; at 9 the one at 4 is blanked and they lie at 9, 14 and 19. The positions 2 and 4 begin a
    // run, with no tail to blank.
    const int p = marqueeNext_;
    const int half = blockWidth_ / 2;
    // The tail block of the previous step goes.
    if (p != 2 && p != 4)
        Copy(p - 5, 3, half, blockHeight_, blank_, 0, 0, blockWidth_, blockSourceHeight_);
    // The darkest block leads, the lightest trails.
    if (p + 20 < barWidth_)
        DrawBlock(pc_[2], p + 10, half);
    if (p + 10 < barWidth_)
        DrawBlock(pc_[1], p + 5, half);
    if (p + 5 < barWidth_)
        DrawBlock(pc_[0], p, half);
    if (p + 5 < barWidth_) {
        marqueeNext_ = p + 5;
        return;
    }
    // The run has left the bar: the rest up to the frame is blanked and the next run begins at 2.
    if (barWidth_ - 3 - p > 0)
        Copy(p, 3, barWidth_ - 3 - p, blockHeight_, blank_, 0, 0, blockWidth_, blockSourceHeight_);
    marqueeNext_ = 2;
}

} // namespace quenvary::controls
