// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/Animation.h"

#include "platform/FileApi.h"

#include <QPainter>
#include <QTimer>

namespace quenvary::controls {

// Shows one decoded movie at a time, with a timer driving the frames. Open decodes the whole file
// up front, Play starts the timer, and each tick runs Advance, which changes frame_ and asks for a
// repaint. An empty movie_ means blank.
Animation::Animation(platform::FileApi& files, QWidget* parent)
    : QWidget(parent), files_(files), timer_(new QTimer(this)) {
    connect(timer_, &QTimer::timeout, this, &Animation::Advance);
}

bool Animation::Open(const std::string& path) {
    // Closing first means a failed Open leaves no old movie behind, and an old problem text is
    // gone.
    Close();
    const auto bytes = files_.ReadFileBytes(path, AviLimits::kMaxFileBytes);
    if (!bytes) {
        problem_ = "the file cannot be read";
        return false;
    }
    std::string problem;
    auto movie = ReadAvi(*bytes, &problem);
    if (!movie) {
        problem_ = problem;
        return false;
    }
    movie_ = std::move(movie);
    timer_->setInterval(movie_->frameIntervalMs);
    update();
    return true;
}

void Animation::Play() {
    if (!movie_)
        return;
    frame_ = 0;
    update();
    timer_->start();
}

void Animation::Stop() { timer_->stop(); }

void Animation::Close() {
    timer_->stop();
    movie_.reset();
    frame_ = 0;
    problem_.clear();
    update();
}

bool Animation::isPlaying() const { return timer_->isActive(); }

void Animation::Advance() {
    if (!movie_)
        return;
    // ReadAvi refuses a movie without frames, so the divisor is not zero. With 3 frames, 2 is
    // followed by 0.
    frame_ = (frame_ + 1) % static_cast<int>(movie_->frames.size());
    update();
}

void Animation::paintEvent(QPaintEvent*) {
    if (!movie_)
        return;
    const QImage& image = movie_->frames[static_cast<std::size_t>(frame_)];
    QPainter painter(this);
    painter.drawImage(QPoint((width() - image.width()) / 2, (height() - image.height()) / 2), image);
}

} // namespace quenvary::controls
