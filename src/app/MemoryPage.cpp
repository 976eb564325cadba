// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MemoryPage.h"

#include "app/Form1StoredProperties.h"
#include "app/WindowParts.h"
#include "platform/Platform.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace quenvary::app {

namespace {
// Builds the memory page's labels, boxes, graphs and progress bar, then keeps the texts in step
// with the memory figures. GetMemoryStatus and RefreshMemoryDisplay have status_ update figures_;
// Mirror turns these into texts and copies each one to the label registered for it through Carry.
// RefreshPageFileFigures works from the record status_ already holds, so it shows what the last
// refresh left there. The progress bar and the receipt line share one place and take turns in it.
constexpr std::uint32_t kBlack = 0x00000000;
constexpr std::uint32_t kGrey = 0x00808080;
constexpr std::uint32_t kRed = 0x000000FF;
// Red sits in the lowest byte and green in the next: 0x000080FF is red 255 with green 128.
constexpr std::uint32_t kOrange = 0x000080FF;
constexpr std::uint32_t kYellow = 0x0000FFFF;
constexpr std::uint32_t kGreen = 0x0000C000;

// The normal text size, and the largest that fitting returns.
constexpr double kMemoryPagePoints = 8.25;

// The memory page was drawn for figures of three or four digits; a longer one, such as the
// total of a machine with tens of gigabytes, is set a little smaller rather than cut off at the
// edge of its box.
double FittingPoints(const QLabel* label) {
    QFont font = label->font();
    double points = kMemoryPagePoints;
    // Tries 8.25, 8.0 and so on down to 6.25 and stops at the first width that fits. If none does,
    // the loop ends at 6, which is returned unmeasured, so a very long text can still be cut off.
    for (; points > 6; points -= 0.25) {
        font.setPointSizeF(points);
        if (QFontMetrics(font).horizontalAdvance(label->text()) <= label->width())
            break;
    }
    return points;
}

void SetPoints(QLabel* label, double points) {
    if (label->font().pointSizeF() == points)
        return;
    QFont font = label->font();
    font.setPointSizeF(points);
    label->setFont(font);
}
} // namespace

MemoryPage::MemoryPage(QWidget* window, platform::Platform& platform, QLabel* hiddenAvailable,
                       QLabel* hiddenTotal, std::function<void()> openHelp)
    : QFrame(window), platform_(platform), status_(platform.memory(), platform.clock(), platform.windows()),
      memorySampling_(platform.system(), platform.memory()),
      processorSampling_(platform.system(), platform.memory()) {
    setObjectName("Frame1");
    Place(this, "Frame1");
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    Build(openHelp);
    // The two labels come from the caller and are kept by pointer in carriers_, so they must exist
    // for as long as the page is refreshed. They get their first text here because Carry only
    // registers a label.
    hiddenAvailable->setText(QString::fromStdString(labels_.lblavailableRAM));
    hiddenTotal->setText(QString::fromStdString(labels_.LblMaxPhyicalRam));
    Carry(hiddenAvailable, &memory::MemoryLabels::lblavailableRAM);
    Carry(hiddenTotal, &memory::MemoryLabels::LblMaxPhyicalRam);
}

void MemoryPage::Build(const std::function<void()>& openHelp) {
    auto box = [](const char* name, QWidget* parent, std::uint32_t colour) {
        auto* frame = Named(new QFrame(parent), name);
        Place(frame, name);
        frame->setFrameShape(QFrame::NoFrame);
        frame->setAutoFillBackground(true);
        QPalette palette = frame->palette();
        palette.setColor(QPalette::Window, ToQColor(colour));
        frame->setPalette(palette);
        return frame;
    };
    auto label2 = [&openHelp](int index, QWidget* parent, const QString& text) {
        ClickLabel* label = MakeLabel2(index, parent, text, openHelp);
        label->setFont(ArialFont(kMemoryPagePoints, false));
        return label;
    };
    auto scaleLabel = [&label2](int index, QWidget* scaleBox, const std::string& text, std::uint32_t colour) {
        ClickLabel* label = label2(index, scaleBox, QString::fromStdString(text));
        SetForeColour(label, colour);
        return label;
    };
    auto graph = [this](const char* name, monitor::LevelSampling& sampling, const QString& accessibleName) {
        auto* monitor = Named(new monitor::LevelMonitorWidget(sampling, platform_.windows(),
                                                              Form1StoredProperties().PropertiesOf(name),
                                                              PixelRect(PlaceOf(name)), this),
                              name);
        monitor->setAccessibleName(accessibleName);
        monitor->setAccessibleDescription(QString::fromStdString(monitor->monitor().DescribeNewest()));
        return monitor;
    };
    // Default-constructed texts fill the labels until Mirror first replaces them.
    const memory::MemoryLabels design;

    // The memory graph and its scale, on the grey box.
    label2(1, this, "Physical memory Usage Graph :");
    // Qt stacks later siblings on top, so the grey box must be created before the graph and the
    // black box that lie on it.
    box("Shape1(1)", this, kGrey);
    levelMonitor1_ = graph("LevelMonitor1", memorySampling_, "Physical memory usage graph");
    // Kept as a member because Mirror recognises the scale's labels by this parent.
    picture1_ = box("Picture1", this, kBlack);
    Carry(scaleLabel(3, picture1_, design.Label2_3, kRed), &memory::MemoryLabels::Label2_3);
    Carry(scaleLabel(15, picture1_, design.Label2_15, kOrange), &memory::MemoryLabels::Label2_15);
    Carry(scaleLabel(9, picture1_, design.Label2_9, kYellow), &memory::MemoryLabels::Label2_9);
    Carry(scaleLabel(16, picture1_, design.Label2_16, kGreen), &memory::MemoryLabels::Label2_16);
    // Not carried, as its text never changes, but as a child of picture1_ it still follows the
    // scale's common text size.
    scaleLabel(8, picture1_, "0 Mb", kGreen);

    // The free memory and page file rows.
    label2(2, this, "Free physical memory:");
    Carry(label2(5, this, QString::fromStdString(design.Label2_5)), &memory::MemoryLabels::Label2_5);
    Carry(label2(7, this, QString::fromStdString(design.Label2_7)), &memory::MemoryLabels::Label2_7);
    label2(6, this, "Free space in page file:");
    // These two are kept by pointer instead of carried: their texts come from pageFileLabels_, not
    // from labels_.
    label2_0_ = label2(0, this, QString::fromStdString(pageFileLabels_.Label2_0));
    label2_10_ = label2(10, this, QString::fromStdString(pageFileLabels_.Label2_10));

    // The processor graph and its scale.
    auto* label3 = Named(new QLabel("CPU Usage Graph", this), "Label3");
    Place(label3, "Label3");
    label3->setFont(ArialFont(kMemoryPagePoints, false));
    box("Shape1(0)", this, kGrey);
    QFrame* picture2 = box("Picture2", this, kBlack);
    levelMonitor2_ = graph("LevelMonitor2", processorSampling_, "CPU usage graph");
    scaleLabel(14, picture2, "100%", kRed);
    scaleLabel(11, picture2, "50%", kYellow);
    scaleLabel(13, picture2, "0%", kGreen);

    // Hidden except while an optimization runs.
    processIndicator_ = Named(new QProgressBar(this), "ProcessIndicator");
    Place(processIndicator_, "ProcessIndicator");
    processIndicator_->setTextVisible(false);
    processIndicator_->hide();
    receiptLine_ = Named(new QLabel(this), "ReceiptLine");
    receiptLine_->setFont(ArialFont(kMemoryPagePoints, false));
    // The bar's place, as tall as a line of its text.
    QRect place = processIndicator_->geometry();
    place.setHeight(std::max(place.height(), QFontMetrics(receiptLine_->font()).height()));
    receiptLine_->setGeometry(place);
    receiptLine_->setAccessibleName("Last optimization");
    receiptLine_->hide();
}

// Measures the line only when its text changes, but decides its visibility on every call, since
// the bar may have come or gone in between.
void MemoryPage::ShowReceipt(const std::string& line) {
    const QString text = QString::fromStdString(line);
    if (receiptLine_->text() != text) {
        receiptLine_->setText(text);
        receiptLine_->setAccessibleDescription(text);
        SetPoints(receiptLine_, FittingPoints(receiptLine_));
    }
    // isHidden asks about the bar's own state. isVisible would also be false for a shown bar on a
    // page that is not on screen, and the line would then be laid over it.
    receiptLine_->setVisible(!text.isEmpty() && processIndicator_->isHidden());
}

void MemoryPage::ShowProgress(const memory::ProgressIndicator& progress) {
    // The range goes first because QProgressBar ignores a value outside its current one: with 0 to
    // 100 still set, a value of 150 out of 200 would be dropped.
    processIndicator_->setRange(0, progress.maximum);
    processIndicator_->setValue(progress.value);
    processIndicator_->setVisible(progress.visible);
    // The text is kept while the bar shows, so the last receipt reappears when the run ends.
    receiptLine_->setVisible(!progress.visible && !receiptLine_->text().isEmpty());
}

// Stores a pointer to the member, not to a string, so Mirror can apply it to labels_ after each
// replacement.
void MemoryPage::Carry(QLabel* label, std::string memory::MemoryLabels::*text) {
    carriers_.push_back({label, text});
}

void MemoryPage::GetMemoryStatus() {
    status_.GetMemoryStatus(figures_);
    Mirror();
}

void MemoryPage::RefreshMemoryDisplay() {
    status_.RefreshMemoryDisplay(figures_);
    Mirror();
}

void MemoryPage::RefreshPageFileFigures() {
    pageFileLabels_ = monitor::PageFileLabelTexts(status_.record());
    for (const auto& [label, text] : {std::pair{label2_0_, &pageFileLabels_.Label2_0},
                                      std::pair{label2_10_, &pageFileLabels_.Label2_10}}) {
        const QString shown = QString::fromStdString(*text);
        // An unchanged text needs no new measuring or font, which keeps frequent refreshes cheap.
        if (label->text() == shown)
            continue;
        label->setText(shown);
        SetPoints(label, FittingPoints(label));
    }
}

void MemoryPage::Mirror() {
    labels_ = memory::LabelTexts(figures_);
    bool scaleChanged = false;
    for (const auto& [label, text] : carriers_) {
        const QString shown = QString::fromStdString(labels_.*text);
        if (label->text() == shown)
            continue;
        label->setText(shown);
        // A scale label is only noted here, since its size depends on all the others and is set
        // after the loop.
        if (label->parentWidget() == picture1_)
            scaleChanged = true;
        else if (!label->isHidden())
            SetPoints(label, FittingPoints(label));
    }
    if (!scaleChanged)
        return;
    // The scale's texts share one size, the one its longest text fits in.
    const QList<QLabel*> scale = picture1_->findChildren<QLabel*>();
    // Each label is measured from the full size again, so the scale can also grow back. If one
    // text needs 7.5 points and the rest fit at 8.25, all are set to 7.5.
    double points = kMemoryPagePoints;
    for (const QLabel* label : scale)
        points = std::min(points, FittingPoints(label));
    for (QLabel* label : scale)
        SetPoints(label, points);
}

} // namespace quenvary::app
