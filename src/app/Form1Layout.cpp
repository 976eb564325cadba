// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Form1Layout.h"

#include <array>
#include <stdexcept>
#include <string>

namespace quenvary::app {

namespace {
constexpr std::array kPlaces = {
    // Header.
    ControlPlace{"Image10", 0, 0, 11235, 735},
    ControlPlace{"Image9", 0, -120, 1440, 1440},
    ControlPlace{"Label1(16)", 1680, 60, 4000, 345},
    ControlPlace{"Label2(26)", 2010, 435, 4000, 300},
    ControlPlace{"Label8", 1980, 840, 4485,
                 480}, // down to the separator: the longest description takes three lines
    ControlPlace{"Image11", 6780, 720, 1440, 480},
    ControlPlace{"Image5", 10080, 720, 600, 480},
    ControlPlace{"Image8", -60, 1320, 11160, 60},
    // Footer.
    ControlPlace{"Image2", 15, 7590, 11235, 690},
    ControlPlace{"Command6", 180, 7680, 2700, 375},
    ControlPlace{"StyleButton1", 9660, 7680, 1005, 375},
    ControlPlace{"StyleButton12", 8580, 7680, 1005, 375},
    ControlPlace{"Label2(17)", 8580, 7755, 900, 240},
    // Page buttons, to the right of the visible area.
    ControlPlace{"StyleButton4", 11460, 120, 1215, 375},
    ControlPlace{"StyleButton5", 11520, 1935, 1215, 375},
    ControlPlace{"StyleButton3", 12915, 1935, 855, 375},
    ControlPlace{"Command1", 13785, 1935, 855, 375},
    ControlPlace{"StyleButton7", 12420, 2760, 1215, 375},
    // The search animation shown while the process list is built: the middle of the page area.
    ControlPlace{"Animation1", 3353, 4005, 4080, 900},
    // The invisible skinned progress bar that every memory snapshot sets; only its size matters.
    ControlPlace{"ProgressBar1", 0, 0, 4755, 150},
    // The four pages.
    ControlPlace{"Frame1", 270, 1920, 10065, 5610},
    ControlPlace{"Frame2", 14640, 900, 10065, 5610},
    ControlPlace{"Frame5", 60, 1365, 10665, 6180},
    ControlPlace{"Frame6", 1140, 10140, 10065, 5610},
    // Memory page, inside Frame1.
    ControlPlace{"Label2(1)", 675, 165, 3000, 240},
    ControlPlace{"Shape1(1)", 630, 405, 9345, 1815},
    ControlPlace{"Picture1", 675, 435, 675, 1740},
    ControlPlace{"LevelMonitor1", 1335, 435, 8610, 1740},
    ControlPlace{"Label2(2)", 1365, 2310, 2640, 240},
    ControlPlace{"Label2(5)", 4020, 2310, 855, 240},
    ControlPlace{"Label2(7)", 4875, 2310, 900, 240},
    ControlPlace{"Label2(6)", 1365, 2610, 2640, 240},
    ControlPlace{"Label2(0)", 4020, 2610, 840, 240},
    ControlPlace{"Label2(10)", 4860, 2640, 900, 240},
    ControlPlace{"Label3", 690, 3015, 2000, 240},
    ControlPlace{"Shape1(0)", 630, 3270, 9345, 1815},
    ControlPlace{"Picture2", 675, 3300, 675, 1740},
    ControlPlace{"LevelMonitor2", 1350, 3300, 8610, 1740},
    ControlPlace{"ProcessIndicator", 645, 5310, 9345, 195},
    // The memory scale, inside Picture1.
    ControlPlace{"Label2(3)", 30, 0, 645, 225},
    ControlPlace{"Label2(15)", 30, 375, 645, 225},
    ControlPlace{"Label2(9)", 30, 735, 645, 225},
    ControlPlace{"Label2(16)", 30, 1110, 645, 225},
    ControlPlace{"Label2(8)", 45, 1485, 630, 225},
    // The processor scale, inside Picture2.
    ControlPlace{"Label2(14)", 0, 0, 675, 225},
    ControlPlace{"Label2(11)", 0, 675, 675, 225},
    ControlPlace{"Label2(13)", 15, 1485, 660, 225},
    // Process page, inside Frame5.
    ControlPlace{"lblProcessNo", 150, 225, 300, 195},
    ControlPlace{"Label2(33)", 480, 210, 4500, 240},
    ControlPlace{"LinkLabel5", 8520, 0, 2160, 195},
    ControlPlace{"LinkLabel4", 8520, 240, 2160, 195},
    ControlPlace{"lstProcesses", 105, 450, 10530, 4005},
    ControlPlace{"Frame7", 135, 4500, 10515, 1605},
    // Options page, inside Frame2.
    ControlPlace{"Check1(0)", 1440, 270, 3735, 285},
    ControlPlace{"Check1(1)", 1440, 585, 4410, 285},
    ControlPlace{"Check1(2)", 1440, 915, 4410, 285},
    ControlPlace{"Check1(3)", 1440, 1275, 4410, 285},
    ControlPlace{"Frame4", 825, 1905, 7890, 1440},
    ControlPlace{"Frame3", 825, 3450, 7875, 1305},
    ControlPlace{"StyleButton2", 6960, 4995, 1725, 435},
    // The threshold, inside Frame4.
    ControlPlace{"Label7", 60, 255, 3000, 255},
    ControlPlace{"Label6", 135, 780, 975, 255},
    ControlPlace{"sl1", 1110, 720, 5550, 345},
    ControlPlace{"Label5", 6735, 765, 1080, 255},
    // The hot key, inside Frame3.
    ControlPlace{"Image4(0)", 105, 255, 480, 480},
    ControlPlace{"Label4", 795, 300, 6450, 585},
    ControlPlace{"Label2(12)", 825, 915, 510, 255},
    ControlPlace{"Combo2", 1335, 855, 915, 315},
    // Tuning page, inside Frame6. The two boxes hold the controls below their headings.
    ControlPlace{"Shape3(0)", 630, 285, 8895, 3150},
    ControlPlace{"Label2(22)", 795, 180, 3000, 240},
    ControlPlace{"Check2(0)", 930, 570, 4410, 285},
    ControlPlace{"Check2(1)", 930, 870, 4410, 285},
    ControlPlace{"Label2(20)", 1200, 1260, 3000, 240},
    ControlPlace{"Slider1", 1230, 1515, 4500, 345},
    ControlPlace{"Label2(23)", 2385, 1920, 3000, 240},
    ControlPlace{"Label2(21)", 1260, 2355, 3000, 240},
    ControlPlace{"Slider2", 1230, 2595, 4500, 345},
    ControlPlace{"Label2(24)", 1260, 3060, 4860, 240},
    ControlPlace{"StyleButton9", 6480, 2475, 2295, 375},
    ControlPlace{"StyleButton10", 6480, 2910, 2295, 375},
    ControlPlace{"Shape3(2)", 630, 3675, 8895, 1725},
    ControlPlace{"Label2(25)", 795, 3570, 3000, 240},
    ControlPlace{"Check2(3)", 930, 4005, 4410, 285},
    ControlPlace{"Check2(2)", 930, 4305, 4410, 285},
    ControlPlace{"StyleButton8", 6480, 4455, 2295, 375},
    ControlPlace{"StyleButton11", 6480, 4890, 2295, 375},
    // File details, inside Frame7.
    ControlPlace{"Image3", 150, 180, 600, 540},
    ControlPlace{"Label2(19)", 900, 150, 2505, 195},
    ControlPlace{"Label2(27)", 900, 360, 915, 195},
    ControlPlace{"Label9", 1815, 360, 6600, 195},
    ControlPlace{"Label2(18)", 900, 600, 915, 195},
    ControlPlace{"Label10", 1815, 600, 6600, 195},
    ControlPlace{"Label2(28)", 900, 840, 915, 195},
    ControlPlace{"Label11", 1815, 855, 6600, 195},
    ControlPlace{"Label2(29)", 900, 1065, 915, 195},
    ControlPlace{"Label12", 1815, 1080, 6600, 195},
    ControlPlace{"LinkLabel1", 915, 1335, 3735, 195},
    ControlPlace{"LinkLabel2", 4665, 1335, 3480, 195},
    // Wider than the 1005 the window was drawn with: the bold hover caption filled all of that and
    // was cut off at the edge with a larger font; Frame7 leaves room up to 10515.
    ControlPlace{"LinkLabel3", 8895, 1335, 1530, 195},
    ControlPlace{"StyleButton6", 8535, 0, 1440, 360},
};
} // namespace

const ControlPlace& PlaceOf(std::string_view name) {
    for (const auto& place : kPlaces)
        if (place.name == name)
            return place;
    throw std::out_of_range("no place for control " + std::string(name));
}

int Pixels(int twips) {
    // Rounded to the nearest pixel, negative places included.
    return twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel
                      : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
}

QRect PixelRect(const ControlPlace& place) {
    return QRect(Pixels(place.left), Pixels(place.top), Pixels(place.width), Pixels(place.height));
}

} // namespace quenvary::app
