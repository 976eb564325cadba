// SPDX-License-Identifier: GPL-3.0-or-later
// Each look in its up, hovered, down and disabled forms, checked against pixels worked out by
// hand from the palette arithmetic, and drawn together into a gallery for the eye.
#include "controls/StyleButton.h"

#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace quenvary;
using namespace quenvary::controls;

namespace {

// Renders buttons off screen and compares single pixels with expected colours. Host stands in for
// the window, answering where the pointer is and what lies beneath; Drawn builds a button from a
// stored layout and walks it into one state through the same calls a window would make.
// CheckPixels runs tables of cases through Drawn, one new button per case, so no state leaks from
// one case to the next. The later tests use Drawn directly where they need a caption, focus or a
// change after showing. The last one draws a gallery image and checks that pressed and disabled
// buttons differ from idle ones.
class Host : public StyleButtonHost {
public:
    bool pointerOver = false;
    bool IsPointerOver() override { return pointerOver; }
    // The window beneath a Transparent button: one colour, 0x336699.
    std::optional<QImage> GrabBackground(int width, int height) override {
        QImage image(width, height, QImage::Format_RGB32);
        // qRgb takes red first, while a Colour keeps red in the low byte, so this fill reads back
        // as 0x336699.
        image.fill(qRgb(0x99, 0x66, 0x33));
        return image;
    }
};

// Down is a press without the pointer being over the button, and HoverDown is a press with it;
// some looks draw the two differently.
enum class State { Up, Hover, Down, HoverDown, Disabled };

// A button brought into one state and ready to be read. The host is declared before the button
// because members are built in that order and the button is given the host.
struct Drawn {
    Host host;
    StyleButton button{host};
    Drawn(const std::string& layout, std::int32_t type, int width, int height, State state,
          const std::string& caption = "") {
        button.ReadProperties(support::ReadStoredLayout(layout).PropertiesOf("B"));
        // Has to come before Shown(): a button that turns Transparent after showing has no
        // captured background and falls back to its face colour.
        if (type != 0)
            button.SetButtonType(type);
        button.SetCaption(caption);
        button.Resized(width, height);
        button.Shown();
        if (state == State::Hover || state == State::HoverDown) {
            // Set before PointerMoved, so that the host already says yes if the button asks during
            // the call.
            host.pointerOver = true;
            button.PointerMoved(0, 0, 1, 1);
        }
        if (state == State::Down || state == State::HoverDown)
            button.ButtonPressed(1, 0, 1, 1);
        if (state == State::Disabled)
            button.SetEnabled(false);
    }
    Colour At(int x, int y) const { return button.surface().PixelAt(x, y); }
};

// Decimal colours as stored: bcolo 14614270 is 0xDEFEFE, the face under the pointer. The two
// pictures are solid blocks of different colours, so one pixel tells which of them was drawn.
constexpr char kFlatHot[] = R"(
Begin StyleButton B
   btype = 8
   font = "Arial, 8.25, Bold"
   coltype = 2
   bcol = 16777215
   bcolo = 14614270
   fcol = 16777215
   fcolo = 16777215
   mcol = 16777215
   picn = "Fill 125 37 &HB78F77"
   pich = "Fill 125 37 &HCDA996"
   picpos = 4
End
)";

// bcolo 14737632 is 0xE0E0E0, the hovered face. soft = -1 turns on the soft bevel, which halves
// each shift.
constexpr char kGradient[] = R"(
Begin StyleButton B
   btype = 14
   coltype = 2
   bcol = 16777215
   bcolo = 14737632
   fcol = 0
   fcolo = 12582912
   soft = -1
   picpos = 4
End
)";

constexpr char kSystem[] = R"(
Begin StyleButton B
   btype = 2
   coltype = 1
End
)";

// Leaves out btype, so the cases choose the look through their type column.
constexpr char kGrey[] = R"(
Begin StyleButton B
   coltype = 3
End
)";

// A 10 x 10 block of RGB(10, 20, 30) behind the caption, shown grey while not hovered.
constexpr char kGreyPicture[] = R"(
Begin StyleButton B
   coltype = 3
   picn = "Fill 10 10 &H1E140A"
   picpos = 4
   ngrey = -1
End
)";

struct PixelCase {
    const char* layout;
    // Nonzero values replace the stored type before the button is shown.
    std::int32_t type; // 0: as stored
    int width;
    int height;
    State state;
    int x;
    int y;
    Colour expected;
};

void CheckPixels(const std::vector<PixelCase>& cases) {
    for (const PixelCase& c : cases) {
        // Drawn without a caption, so text cannot cover a probed pixel.
        Drawn d(c.layout, c.type, c.width, c.height, c.state);
        // The message prints the type held by the button, because c.type may be 0.
        EXPECT_EQ(d.At(c.x, c.y), c.expected)
            << "type " << d.button.properties().ButtonType << " state " << static_cast<int>(c.state) << " at "
            << c.x << "," << c.y << ": " << std::hex << d.At(c.x, c.y) << " != " << c.expected;
    }
}

constexpr Colour kFace3d = Rgb(212, 208, 200);

// The 125 x 37 block is centred: on 200 x 50 it starts at (200 - 125) / 2 = 37 and (50 - 37) / 2 =
// 6 and ends at 161, 42. The probes at 36 and 162 lie just outside it. Pressing moves it by one
// pixel, so 37, 6 shows the face again. A press without the pointer already uses the hover
// picture, yet the face and edges still derive from the white bcol: the corner is 0xFF - 64 =
// 0xBF, while hovered edges are 0xDEFEFE less 64, or 0x9EBEBE.
TEST(ButtonLooks, FlatHotOfThePageButtons) {
    CheckPixels({
        // The button smaller than its block: the block covers it all.
        {kFlatHot, 0, 57, 25, State::Up, 0, 0, 0xB78F77},
        {kFlatHot, 0, 57, 25, State::Up, 56, 24, 0xB78F77},
        {kFlatHot, 0, 57, 25, State::Hover, 0, 0, 0xCDA996},
        {kFlatHot, 0, 57, 25, State::Down, 56, 24, 0xCDA996},
        // A larger button shows its face around the block and the edge under the pointer.
        {kFlatHot, 0, 200, 50, State::Up, 0, 0, 0xFFFFFF},
        {kFlatHot, 0, 200, 50, State::Up, 37, 6, 0xB78F77},
        {kFlatHot, 0, 200, 50, State::Up, 36, 6, 0xFFFFFF},
        {kFlatHot, 0, 200, 50, State::Up, 161, 42, 0xB78F77},
        {kFlatHot, 0, 200, 50, State::Up, 162, 42, 0xFFFFFF},
        {kFlatHot, 0, 200, 50, State::Hover, 0, 0, 0xFFFFFF},
        {kFlatHot, 0, 200, 50, State::Hover, 199, 0, 0x9EBEBE},
        {kFlatHot, 0, 200, 50, State::Hover, 0, 49, 0x9EBEBE},
        {kFlatHot, 0, 200, 50, State::Hover, 5, 3, 0xDEFEFE},
        {kFlatHot, 0, 200, 50, State::Hover, 100, 25, 0xCDA996},
        {kFlatHot, 0, 200, 50, State::Down, 0, 0, 0xBFBFBF},
        {kFlatHot, 0, 200, 50, State::Down, 199, 0, 0xFFFFFF},
        {kFlatHot, 0, 200, 50, State::Down, 37, 6, 0xFFFFFF},
        {kFlatHot, 0, 200, 50, State::Down, 38, 7, 0xCDA996},
        {kFlatHot, 0, 200, 50, State::Down, 162, 43, 0xCDA996},
        // Disabled: the embossed silhouette keeps only dark pixels, and the block is light.
        {kFlatHot, 0, 200, 50, State::Disabled, 100, 25, 0xFFFFFF},
    });
}

// Corners are the shadow shifted once more. Idle, that is 0xFF - 32 - 25 = 0xC6; hovered, it
// starts from 0xE0 and ends at 0xA7. The pixel just inside is the face less 4, so 0xFB or 0xDC.
// The disabled cases expect the same values as the idle ones, as only the picture and caption
// would show the difference at these points.
TEST(ButtonLooks, GradientOfTheFooter) {
    CheckPixels({
        {kGradient, 0, 40, 16, State::Up, 0, 0, 0xC6C6C6},
        {kGradient, 0, 40, 16, State::Up, 39, 15, 0xC6C6C6},
        {kGradient, 0, 40, 16, State::Up, 1, 1, 0xFBFBFB},
        {kGradient, 0, 40, 16, State::Up, 38, 14, 0xFBFBFB},
        {kGradient, 0, 40, 16, State::Up, 37, 3, 0xFFFFFF},
        {kGradient, 0, 40, 16, State::Up, 3, 13, 0xFFFFFF},
        // Rows: -round(58 / 16 x y), halved: row 4 -14 / 2, row 12 -44 / 2.
        {kGradient, 0, 40, 16, State::Up, 20, 4, 0xF8F8F8},
        {kGradient, 0, 40, 16, State::Up, 20, 12, 0xE9E9E9},
        {kGradient, 0, 40, 16, State::Hover, 0, 0, 0xA7A7A7},
        {kGradient, 0, 40, 16, State::Hover, 1, 1, 0xDCDCDC},
        {kGradient, 0, 40, 16, State::Hover, 20, 8, 0xEFEFEF},
        {kGradient, 0, 40, 16, State::Hover, 2, 2, 0xF7F7F7},
        {kGradient, 0, 40, 16, State::Down, 0, 0, 0xC7C7C7},
        {kGradient, 0, 40, 16, State::Down, 20, 8, 0xFBFBFB},
        {kGradient, 0, 40, 16, State::Down, 2, 14, 0xFFFFFF},
        {kGradient, 0, 40, 16, State::Down, 38, 2, 0xFFFFFF},
        {kGradient, 0, 40, 16, State::Down, 38, 1, 0xFBFBFB},
        {kGradient, 0, 40, 16, State::Disabled, 0, 0, 0xC6C6C6},
        {kGradient, 0, 40, 16, State::Disabled, 20, 4, 0xF8F8F8},
    });
    // Without the soft bevel row 4 shows that 14.5 rounds to the even 14.
    const std::string hard =
        std::string(kGradient).replace(std::string(kGradient).find("soft = -1"), 9, "soft = 0");
    Drawn d(hard, 0, 40, 16, State::Up);
    // 58 / 16 x 4 is 14.5, and 0xFF - 14 is 0xF1. The soft cases cannot tell 14 from 15, since
    // both halve to 7.
    EXPECT_EQ(d.At(20, 4), 0xF1F1F1u);
    // 43.5 also goes to the even neighbour, 44, and 0xFF - 44 is 0xD3.
    EXPECT_EQ(d.At(20, 12), 0xD3D3D3u);
}

// Pins down who owns the corners of the two-pixel bevel. The light edge runs along the top and
// left but stops one pixel short, so the top right and bottom left corners belong to the dark
// edge. The inner ring does the same one pixel further in. Pressing swaps light and dark in both
// rings.
TEST(ButtonLooks, StandardInSystemColours) {
    CheckPixels({
        {kSystem, 0, 40, 20, State::Up, 0, 0, 0xFFFFFF},
        {kSystem, 0, 40, 20, State::Up, 38, 0, 0xFFFFFF},
        {kSystem, 0, 40, 20, State::Up, 39, 0, 0x404040},
        {kSystem, 0, 40, 20, State::Up, 0, 19, 0x404040},
        {kSystem, 0, 40, 20, State::Up, 0, 18, 0xFFFFFF},
        {kSystem, 0, 40, 20, State::Up, 1, 1, kFace3d},
        {kSystem, 0, 40, 20, State::Up, 38, 1, 0x808080},
        {kSystem, 0, 40, 20, State::Up, 1, 18, 0x808080},
        {kSystem, 0, 40, 20, State::Down, 0, 0, 0x404040},
        {kSystem, 0, 40, 20, State::Down, 39, 19, 0xFFFFFF},
        {kSystem, 0, 40, 20, State::Down, 1, 1, 0x808080},
        {kSystem, 0, 40, 20, State::Down, 38, 1, kFace3d},
        {kSystem, 0, 40, 20, State::Disabled, 39, 0, 0x404040},
    });
}

// One grey palette for all, so a differing pixel comes from the look and not from the colours:
// face 0xC0C0C0, shadow 0x808080, light 0xDFDFDF, selection 0x800000. Type 3 shifts blue in
// proportion. At row 10 the amount is -12, so blue 240 loses 240 x 12 / 192 = 15 and becomes 0xE1,
// while red and green lose 12 and become 0xE4. At row 6, 7.5 rounds to 8, which gives 0xE6 and
// 0xE8. Type 11 shows the host's 0x336699 even at its edges, pressed or disabled.
TEST(ButtonLooks, TheOtherLooksInClassicGrey) {
    CheckPixels({
        {kGrey, 1, 40, 20, State::Up, 0, 0, 0x000000},
        {kGrey, 1, 40, 20, State::Up, 1, 1, 0xFFFFFF},
        {kGrey, 1, 40, 20, State::Up, 38, 1, 0x808080},
        {kGrey, 1, 40, 20, State::Up, 37, 17, 0x808080},
        {kGrey, 1, 40, 20, State::Down, 1, 1, 0x808080},
        {kGrey, 1, 40, 20, State::Down, 38, 1, 0xFFFFFF},
        {kGrey, 7, 40, 20, State::Up, 0, 0, 0xFFFFFF},
        {kGrey, 7, 40, 20, State::Up, 39, 0, 0x808080},
        {kGrey, 7, 40, 20, State::Up, 1, 1, 0xC0C0C0},
        {kGrey, 7, 40, 20, State::Down, 0, 0, 0x808080},
        {kGrey, 12, 40, 20, State::Up, 0, 0, 0xC0C0C0},
        {kGrey, 12, 40, 20, State::Hover, 0, 0, 0xFFFFFF},
        {kGrey, 12, 40, 20, State::Hover, 39, 0, 0x000000},
        {kGrey, 12, 40, 20, State::Hover, 1, 1, 0xDFDFDF},
        {kGrey, 12, 40, 20, State::Down, 1, 1, 0x808080},
        {kGrey, 6, 40, 20, State::Up, 0, 0, 0xE7E7E7},
        {kGrey, 6, 40, 20, State::Up, 38, 1, 0x808080},
        {kGrey, 6, 40, 20, State::Down, 39, 19, 0xE7E7E7},
        {kGrey, 9, 40, 20, State::Up, 20, 10, 0xC0C0C0},
        {kGrey, 9, 40, 20, State::Hover, 20, 10, 0xD1ADAD},
        {kGrey, 9, 40, 20, State::Hover, 0, 0, 0x800000},
        {kGrey, 9, 40, 20, State::Down, 0, 0, 0x800000}, // the frame also without the pointer
        {kGrey, 9, 40, 20, State::Down, 20, 10, 0xC0C0C0},
        {kGrey, 9, 40, 20, State::HoverDown, 20, 10, 0xBF8080},
        {kGrey, 5, 40, 20, State::Up, 20, 10, 0xCCCCCC},
        {kGrey, 5, 40, 20, State::Up, 39, 19, 0xFFFFFF},
        {kGrey, 5, 40, 20, State::Up, 0, 0, 0x666666},
        {kGrey, 5, 40, 20, State::Up, 1, 18, 0x9A9A9A},
        {kGrey, 5, 40, 20, State::Down, 20, 10, 0x909090},
        {kGrey, 5, 40, 20, State::Down, 39, 5, 0xFFFFFF},
        {kGrey, 5, 40, 20, State::Down, 39, 0, 0xC0C0C0},
        {kGrey, 5, 40, 20, State::Disabled, 39, 19, 0x808080},
        {kGrey, 4, 40, 20, State::Up, 20, 10, 0xDFDFDF},
        {kGrey, 4, 40, 20, State::Up, 0, 0, 0x000000},
        {kGrey, 4, 40, 20, State::Up, 3, 3, 0xFFFFFF},
        {kGrey, 4, 40, 20, State::Up, 2, 5, 0xFFFFFF},
        {kGrey, 4, 40, 20, State::Up, 38, 10, 0x808080},
        {kGrey, 4, 40, 20, State::Up, 37, 10, 0xC0C0C0},
        {kGrey, 4, 40, 20, State::Up, 20, 18, 0x808080},
        {kGrey, 4, 40, 20, State::Up, 20, 17, 0xC0C0C0},
        {kGrey, 4, 40, 20, State::Down, 20, 10, 0x707070},
        {kGrey, 13, 40, 20, State::Up, 0, 0, 0xC0C0C0},
        {kGrey, 13, 40, 20, State::Down, 20, 10, 0xA0A0A0},
        // Themed: rows of P(F0F0F0, -round(1.25 y)); row 10 is 12.5, rounded to the even 12.
        {kGrey, 3, 40, 20, State::Up, 20, 10, 0xE1E4E4},
        {kGrey, 3, 40, 20, State::Up, 20, 6, 0xE6E8E8},
        {kGrey, 3, 40, 20, State::Up, 0, 0, 0x733C00},
        {kGrey, 3, 40, 20, State::Up, 1, 1, 0x7B4D10},
        {kGrey, 3, 40, 20, State::Hover, 1, 10, 0x31B2FF},
        {kGrey, 3, 40, 20, State::Hover, 20, 1, 0xCEF3FF},
        {kGrey, 3, 40, 20, State::Disabled, 20, 10, 0xD2D8D8},
        {kGrey, 3, 40, 20, State::Disabled, 0, 0, 0x879C9C},
        {kGrey, 10, 40, 20, State::Down, 0, 0, 0xC0C0C0},
        {kGrey, 11, 40, 20, State::Up, 0, 0, 0x336699},
        {kGrey, 11, 40, 20, State::Down, 39, 19, 0x336699},
        {kGrey, 11, 40, 20, State::Disabled, 20, 0, 0x336699},
        {kGrey, 15, 40, 20, State::Down, 0, 0, 0xC0C0C0},
    });
}

// The 10 x 10 block covers 15 to 24 across and 5 to 14 down when idle, and one pixel further each
// way when pressed. That is why 25, 15 can only show the highlight copy of a disabled picture, and
// why 15, 5 shows the face on a pressed Thin button. The grey of 18 is weighted and not the plain
// average of 20: 0.299 x 10 + 0.587 x 20 + 0.114 x 30 is about 18.15. A pressed button shows the
// picture in colour even without the pointer.
TEST(ButtonLooks, PicturesGreyBlendedAndEmbossed) {
    CheckPixels({
        {kGreyPicture, 7, 40, 20, State::Up, 20, 10, 0x121212},    // grey 18
        {kGreyPicture, 7, 40, 20, State::Hover, 20, 10, 0x1E140A}, // in colour under the pointer
        {kGreyPicture, 7, 40, 20, State::Down, 16, 6, 0x1E140A},   // moved by one
        {kGreyPicture, 7, 40, 20, State::Down, 15, 5, 0xC0C0C0},
        // Disabled: a highlight copy one pixel down and right, the shadow silhouette on top.
        {kGreyPicture, 7, 40, 20, State::Disabled, 15, 5, 0x808080},
        {kGreyPicture, 7, 40, 20, State::Disabled, 25, 15, 0xFFFFFF},
        // HotSelect would blend the picture into its face, but greyscale comes first.
        {kGreyPicture, 9, 40, 20, State::Up, 20, 10, 0x121212},
        // Etched and HotSelect pressed keep the picture in place.
        {kGreyPicture, 5, 40, 20, State::Down, 15, 5, 0x1E140A},
    });
}

TEST(ButtonLooks, TransparentMadeAfterShowingHasNoCaptureAndShowsTheFace) {
    Drawn d(kGrey, 1, 40, 20, State::Up);
    // Shown() has already run for type 1, so the host's 0x336699 must not appear here, unlike in
    // the type 11 cases above.
    d.button.SetButtonType(11);
    EXPECT_EQ(d.At(0, 0), 0xC0C0C0u);
}

TEST(ButtonLooks, FocusRectangleOnlyWhenAskedFor) {
    Drawn d(kGrey, 7, 40, 20, State::Up);
    d.button.GotFocus();
    // Thin's focus rectangle is inset by 3; every other pixel of it is inverted.
    EXPECT_EQ(d.At(3, 3), 0x3F3F3Fu);
    // The neighbour keeps the face colour, which proves the line is dotted. An inverted pixel is
    // 0xFF - 0xC0 = 0x3F.
    EXPECT_EQ(d.At(4, 3), 0xC0C0C0u);
    d.button.SetShowFocusRect(false);
    // Read straight after the setter, so switching the rectangle off has to repaint the surface by
    // itself.
    EXPECT_EQ(d.At(3, 3), 0xC0C0C0u);
}

TEST(ButtonLooks, TheCaptionStaysInsideItsRectangleAndMovesWhenPressed) {
    for (const State state : {State::Up, State::Down}) {
        // At 57 x 25 the 125 x 37 block covers the whole button, which leaves a single background
        // colour behind the text.
        Drawn d(kFlatHot, 0, 57, 25, state, "Optimize");
        const PixelRect r = state == State::Up ? d.button.captionRect() : d.button.pressedRect();
        int caption = 0;
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 57; ++x) {
                const Colour c = d.At(x, y);
                // Either block colour is background, the first when idle and the second when
                // pressed. Whatever else appears must come from the caption, smoothed edge pixels
                // included.
                if (c == 0xB78F77 || c == 0xCDA996)
                    continue;
                EXPECT_TRUE(x >= r.left - 1 && x <= r.right && y >= r.top - 1 && y <= r.bottom)
                    << x << "," << y;
                ++caption;
            }
        // Guards against an empty drawing, for which the loop above would find nothing to object
        // to.
        EXPECT_GT(caption, 30) << static_cast<int>(state);
    }
}

TEST(ButtonLooks, EveryLookInEveryStateForTheGallery) {
    const int w = 96, h = 28;
    const State states[] = {State::Up, State::Hover, State::Down, State::Disabled};
    // Four columns and fourteen rows of tiles with 8 pixels of space around each: 4 x 104 + 8 =
    // 424 wide and 14 x 36 + 8 = 512 high. A new state or type needs these counts and the loop
    // bounds changed together.
    QImage gallery(4 * (w + 8) + 8, 14 * (h + 8) + 8, QImage::Format_RGB32);
    gallery.fill(Qt::white);
    QPainter painter(&gallery);
    for (std::int32_t type = 1; type <= 14; ++type) {
        std::vector<QImage> tiles;
        for (int s = 0; s < 4; ++s) {
            Drawn d(kGrey, type, w, h, states[s], "&Button");
            // A deep copy, because the button and its surface are gone at the end of this pass
            // while the tiles are compared after the loop.
            tiles.push_back(d.button.surface().image().copy());
            painter.drawImage(8 + s * (w + 8), 8 + (type - 1) * (h + 8), tiles.back());
        }
        if (type != 10) { // Bare draws nothing of its own
            // Index 0 is Up, 2 is Down and 3 is Disabled, following the order of states. The
            // hovered tile is painted but not compared.
            EXPECT_NE(tiles[0], tiles[2]) << "type " << type << ": down looks as up";
            EXPECT_NE(tiles[0], tiles[3]) << "type " << type << ": disabled looks as up";
        }
    }
    // Painting has to be finished before the image is saved.
    painter.end();
    // Anyone can look at it: build-test/button-gallery.png.
    EXPECT_TRUE(gallery.save(QStringLiteral(QUENVARY_BINARY_DIR "/button-gallery.png")));
}

} // namespace
