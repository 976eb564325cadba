#include "app/ProcessPage.h"

#include "app/WebLinks.h"
#include "app/WindowParts.h"
#include "platform/Platform.h"
#include "process/ClsSysInfo.h"

#include <QLabel>
#include <QTreeWidget>

#include <stdexcept>

namespace quenvary::app {

ProcessPage::ProcessPage(QWidget* window, platform::Platform& platform, Actions actions)
    : QFrame(window), platform_(platform) {
    setObjectName("Frame5");
    Place(this, "Frame5");
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);

    lblProcessNo_ = Named(new QLabel(this), "lblProcessNo");
    Place(lblProcessNo_, "lblProcessNo");
    lblProcessNo_->setFont(ArialFont(8.25, false));
    lblProcessNo_->setAlignment(Qt::AlignRight | Qt::AlignTop);

    MakeLabel2(33, this, "processes Currently running on your system:", actions.openHelp);

    auto makeLink = [this](const char* name, const QString& caption, const std::function<void()>& open) {
        auto* link = Named(new ClickLabel(caption, this), name);
        Place(link, name);
        link->setStyleSheet("color: #0000FF; text-decoration: underline;");
        link->setCursor(Qt::PointingHandCursor);
        connect(link, &ClickLabel::clicked, this, open);
    };
    makeLink("LinkLabel5", "Visit " + SecondSiteCaption(), actions.openSecondSite);
    makeLink("LinkLabel4", "Visit " + HomeSiteCaption(), actions.openHomeSite);

    lstProcesses_ = Named(new QTreeWidget(this), "lstProcesses");
    Place(lstProcesses_, "lstProcesses");
    lstProcesses_->setRootIsDecorated(false);
    lstProcesses_->setUniformRowHeights(true);
    lstProcesses_->setHeaderLabels({"Process Name", "Memory usage Kb", "ID", "Threads", "Path"});
    const int widths[] = {3000, 2100, 800, 800, 3440};
    for (int column = 0; column < 5; ++column)
        lstProcesses_->setColumnWidth(column, Pixels(widths[column]));

    Place(Named(new QFrame(this), "Frame7"), "Frame7");
}

void ProcessPage::LoadProcessRows() {
    if (!sysInfo_)
        return;
    sysInfo_->LoadProcessArray();
    lstProcesses_->clear();
    for (int p = 1; p <= sysInfo_->iProcessCount(); ++p) {
        try {
            auto* row = new QTreeWidgetItem(lstProcesses_);
            row->setText(0, QString::fromStdString(sysInfo_->sProcessInfo(p, 1)));
            row->setText(1, QString::fromStdString(sysInfo_->sProcessInfo(p, 2)));
            row->setText(2, "0");
            row->setData(0, Qt::UserRole, QString("Key%1").arg(p));
        } catch (const std::out_of_range&) {
            break;
        }
    }
}

void ProcessPage::RebuildProcessList() {
    lstProcesses_->clear();
    LoadProcessRows();
}

void ProcessPage::ShowProcessCount() {
    if (sysInfo_)
        lblProcessNo_->setText(QString::number(sysInfo_->iProcessCount()));
}

} // namespace quenvary::app
