// loading.h - every resource of the show onto the card before the music starts, and the
// few releases at the end. Main thread only, GL context current.
#pragma once

void loadAll();
void releaseAll();
void drawLoadingScreen();
