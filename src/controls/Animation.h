// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The animation control: plays the frames of an AVI file (see AviReader.h) in a loop at the
// file's frame rate, drawn in the middle of the control.
#include "controls/AviReader.h"

#include <QWidget>

#include <optional>
#include <string>

class QTimer;

namespace quenvary::platform {
class FileApi;
}

namespace quenvary::controls {

class Animation : public QWidget {
    Q_OBJECT
public:
    explicit Animation(platform::FileApi& files, QWidget* parent = nullptr);

    // Reads and decodes the file; false when it is missing or not playable, and the control
    // is then blank. Opening stops a running play and shows the first frame.
    bool Open(const std::string& path);
    // Plays from the first frame, repeating without end. Does nothing while nothing is open.
    void Play();
    // Stops on the frame shown.
    void Stop();
    // Forgets the movie; the control is blank.
    void Close();

    bool isOpen() const { return movie_.has_value(); }
    bool isPlaying() const;
    int frameCount() const { return movie_ ? static_cast<int>(movie_->frames.size()) : 0; }
    int currentFrame() const { return frame_; }
    int frameIntervalMs() const { return movie_ ? movie_->frameIntervalMs : 0; }
    // Why the last Open failed.
    const std::string& problem() const { return problem_; }

    // Moves to the next frame, as each timer tick does.
    void Advance();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    platform::FileApi& files_;
    QTimer* timer_ = nullptr;
    std::optional<AviMovie> movie_;
    int frame_ = 0;
    std::string problem_;
};

} // namespace quenvary::controls
