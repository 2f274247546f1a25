// timers.h - the web page's periodic timers are served by the page's frames: what the
// web window backend (window/web/) calls after each animation frame and while it idles.
// Part of the web backend, shared by its rooms. Main thread (the page's one).
#pragma once

// Makes every call whose deadline has passed, in order, as a timer thread that fell behind
// would make them; a long stall (a hidden tab) is not made up call by call.
void servePeriodicTimers();
