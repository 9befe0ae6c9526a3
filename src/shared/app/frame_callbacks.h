#pragma once
// "Run this once the window has drawn its next frame": the loading view is on
// screen before the start-up steps run, and the store is prepared only after
// the main application's first frame.
#include <QWidget>
#include <functional>

namespace frames {

// Runs `callback` after the next frame of `widget`'s window is painted; for
// a widget whose window does not exist yet, after the first frame that
// follows its first show (no native window is made for it).
// Callbacks registered for one window run in registration order. A frame is
// requested, so the callback does not wait for some unrelated repaint.
void afterNextFrame(QWidget *widget, std::function<void()> callback);

} // namespace frames
