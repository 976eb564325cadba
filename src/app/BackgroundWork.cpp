// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/BackgroundWork.h"

#include <thread>

namespace quenvary::app {

BackgroundWork::BackgroundWork(bool threaded, QObject* parent) : QObject(parent), threaded_(threaded) {}

BackgroundWork::~BackgroundWork() {
    std::unique_lock lock(life_->mutex);
    life_->going = true;
    life_->idle.wait(lock, [this] { return life_->running == 0; });
}

int BackgroundWork::running() const {
    std::lock_guard lock(life_->mutex);
    return life_->running;
}

void BackgroundWork::Start(std::function<void(const Answer&)> work) {
    if (!threaded_) {
        work([](const std::function<void()>& call) {
            call();
            return true;
        });
        return;
    }
    {
        std::lock_guard lock(life_->mutex);
        ++life_->running;
    }
    // The answers are queued to this object: while any work runs, the destructor waits, so the
    // object is there to receive them; once it is gone, Qt drops the queued calls with it.
    std::thread([this, life = life_, work = std::move(work)] {
        work([this, &life](std::function<void()> call) {
            std::lock_guard lock(life->mutex);
            if (life->going)
                return false;
            QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
            return true;
        });
        std::lock_guard lock(life->mutex);
        --life->running;
        life->idle.notify_all();
    }).detach();
}

} // namespace quenvary::app
