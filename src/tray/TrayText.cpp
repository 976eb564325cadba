// SPDX-License-Identifier: GPL-3.0-or-later
#include "tray/TrayText.h"

#include "draw/Surface.h"
#include "support/Numbers.h"

#include <QFont>

namespace quenvary::tray {

using namespace platform;

namespace {
constexpr std::uint32_t kCallbackMessage = WM_MOUSEMOVE;
constexpr int kCellGap = 2;

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A length of the 16-pixel picture in a picture of size pixels.
int Scaled(int length, int size) {
    return static_cast<int>(support::RoundHalfEven(static_cast<double>(length) * size / TrayText::kCellSize));
}

// "Tahoma", 8 points, not bold, in the pixels a 96-dpi screen gives it whatever this screen's
// scale: the picture is a fixed 16 x 16 pixels. A larger picture takes the font in proportion.
QFont SystrayFont(int size = TrayText::kCellSize) {
    QFont font = draw::ClassicFont(QFont("Tahoma"));
    font.setPixelSize(Scaled(11, size));
    font.setBold(false);
    return font;
}

// The width of the row of cells at a cell size.
int RowWidth(int size) {
    return TrayText::kCells * size + (TrayText::kCells - 1) * Scaled(kCellGap, size);
}
// Where cell i's picture starts in the row: cell i shows the block at (n - 1 - i) cells.
int CellLeft(std::size_t cell, int size) {
    return (TrayText::kCells - 1 - static_cast<int>(cell)) * (size + Scaled(kCellGap, size));
}
} // namespace

TrayTextProperties ReadTrayTextProperties(const support::PropertyBag& bag) {
    TrayTextProperties properties;
    properties.BackColor = static_cast<Colour>(bag.ReadInteger("BackColor", 255, 0, 0xFFFFFFFF));
    properties.ForeColor = static_cast<Colour>(bag.ReadInteger("ForeColor", 16777215, 0, 0xFFFFFFFF));
    properties.scrolltext = bag.ReadText("scrolltext", kDefaultScrollText);
    return properties;
}

void WriteTrayTextProperties(const TrayTextProperties& properties, support::PropertyBag& bag) {
    bag.Write("BackColor", std::to_string(properties.BackColor));
    bag.Write("ForeColor", std::to_string(properties.ForeColor));
    bag.Write("scrolltext", support::QuotedText(properties.scrolltext));
}

TrayText::TrayText(TrayApi& tray, DialogApi& dialogs) : tray_(tray), dialogs_(dialogs) {
    // n cells of 16 pixels with 2 between them; cell i shows the block at (n - 1 - i) x 18.
    systray_.Resize(RowWidth(kCellSize), kCellSize);
    for (int i = 0; i < kCells; ++i)
        windows_[static_cast<std::size_t>(i)] = tray_.CreateNotifyWindow(
            [this, i](std::uint32_t, std::uint32_t mouseMessage) { OnNotification(i, mouseMessage); });
    timer3_.setInterval(kFramePeriodMs);
    QObject::connect(&timer3_, &QTimer::timeout, [this] { Frame(); });
}

TrayText::~TrayText() {
    timer3_.stop();
    for (std::size_t i = 0; i < textIconData_.size(); ++i) {
        tray_.Shell_NotifyIcon(NIM_DELETE, textIconData_[i]);
        tray_.DestroyNotifyWindow(windows_[i]);
    }
}

void TrayText::SetContextMenu(QMenu* menu) {
    for (const std::uint32_t window : windows_)
        tray_.SetContextMenu(window, menu);
}

void TrayText::SetBackColor(Colour colour) {
    properties_.BackColor = colour;
    changed_ = true;
    WakeFrames();
}
void TrayText::SetForeColor(Colour colour) {
    properties_.ForeColor = colour;
    changed_ = true;
    WakeFrames();
}
void TrayText::Setscrolltext(const std::string& text) {
    properties_.scrolltext = text;
    changed_ = true;
    WakeFrames();
}

void TrayText::scroll() {
    scrolling_ = true;
    for (std::size_t i = 0; i < textIconData_.size(); ++i) {
        NotifyIconData& data = textIconData_[i];
        data.cbSize = NotifyIconData::kSize;
        data.hWnd = windows_[i];
        data.uID = 1;
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = kCallbackMessage;
        const HANDLE shownIcon = data.hIcon;
        data.hIcon = 0;
        // The shell refuses an icon it already shows; that icon keeps its picture, so the next
        // frame draws the text, not a blank that would only flicker.
        if (!tray_.Shell_NotifyIcon(NIM_ADD, data))
            data.hIcon = shownIcon;
        else
            shown_.reset();
    }
    WakeFrames();
}

void TrayText::about() {
    dialogs_.MessageBox(kMakerDomain, "Quenvary", MessageBoxButtons::Ok, MessageBoxIcon::None);
}

void TrayText::SetToolTip(const std::string& text) {
    const std::string tip = Trimmed(text);
    for (NotifyIconData& data : textIconData_) {
        data.uFlags = NIF_TIP;
        data.SetTip(tip);
        tray_.Shell_NotifyIcon(NIM_MODIFY, data);
    }
}

void TrayText::StopFrames() {
    scrolling_ = false;
    timer3_.stop();
}

void TrayText::RemoveIcons() {
    StopFrames();
    for (NotifyIconData& data : textIconData_) {
        tray_.Shell_NotifyIcon(NIM_DELETE, data);
        data.hIcon = 0;
    }
    shown_.reset();
}

TrayText::FrameFigure TrayText::NextFigure() const {
    const double width = systray_.Width();
    // No frame made since the icon was added: the text goes outside, only the background shows.
    const double left = textIconData_[0].hIcon == 0 ? width : width / 2 - 6;
    return {properties_.scrolltext, properties_.BackColor, properties_.ForeColor,
            static_cast<int>(support::RoundHalfEven(left))};
}

bool TrayText::FrameDue() const {
    return shown_ != NextFigure() || textIconData_[0].hIcon == 0;
}

void TrayText::WakeFrames() {
    if (scrolling_ && !timer3_.isActive() && FrameDue())
        timer3_.start();
}

void TrayText::Frame() {
    timer3_.stop();
    const FrameFigure figure = NextFigure();
    textLeft_ = figure.left;
    if (!FrameDue())
        return;
    shown_ = figure;
    DrawRow(systray_, kCellSize);
    std::array<draw::Surface, kLargerSizes.size()> larger;
    for (std::size_t s = 0; s < larger.size(); ++s)
        DrawRow(larger[s], kLargerSizes[s]);
    for (std::size_t i = 0; i < textIconData_.size(); ++i) {
        tmpIcon_[i] = systray_.image().copy(CellLeft(i, kCellSize), 0, kCellSize, kCellSize);
        std::vector<QImage> pictures{tmpIcon_[i]};
        for (std::size_t s = 0; s < larger.size(); ++s) {
            const int size = kLargerSizes[s];
            pictures.push_back(larger[s].image().copy(CellLeft(i, size), 0, size, size));
        }
        largerIcons_[i].assign(pictures.begin() + 1, pictures.end());
        // The icon of the cell's pictures; the shell keeps its own copy, so this frame's icon is
        // released as soon as the shell has it.
        NotifyIconData& data = textIconData_[i];
        data.uFlags = NIF_ICON;
        data.hIcon = tray_.CreateIcon(pictures);
        tray_.Shell_NotifyIcon(NIM_MODIFY, data);
        if (data.hIcon)
            tray_.DestroyIcon(data.hIcon);
    }
    WakeFrames();
}

void TrayText::DrawRow(draw::Surface& row, int size) const {
    row.Resize(RowWidth(size), size);
    row.Clear(properties_.BackColor);
    row.Print(Scaled(textLeft_, size), Scaled(1, size), QString::fromStdString(properties_.scrolltext),
              SystrayFont(size), properties_.ForeColor);
}

void TrayText::OnNotification(int, std::uint32_t mouseMessage) {
    switch (mouseMessage) {
    case WM_LBUTTONUP:
        if (events_.MouseUp)
            events_.MouseUp(1);
        break;
    case WM_RBUTTONUP:
        if (events_.MouseUp)
            events_.MouseUp(2);
        break;
    case WM_LBUTTONDBLCLK:
        if (events_.doubleclick)
            events_.doubleclick();
        break;
    case NIN_SELECT:
        if (events_.activate)
            events_.activate();
        break;
    default:
        break;
    }
}

} // namespace quenvary::tray
