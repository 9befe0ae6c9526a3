#pragma once
// "Run this once the window has drawn its next frame": the loading view is on
// screen before the start-up steps run, and the store is prepared only after
// the main application's first frame.
#include <QWidget>
#include <functional>

namespace frames {

// Runs `callback` after the next frame of `widget`'s window is painted.
// Callbacks registered for one window run in registration order. A frame is
// requested, so the callback does not wait for some unrelated repaint.
void afterNextFrame(QWidget *widget, std::function<void()> callback);

} // namespace frames
