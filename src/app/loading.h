// loading.h - every resource of the show onto the card before the music starts, and the
// few releases at the end. Main thread only, GL context current.
#pragma once

#include "show/resources.h"
#include "timeline/timeline.h"

// Fills `r` and the scene lengths of `timeline` (animFrameLimit, corridorFrameCount).
// `sharpPictures` loads the sharp twins of the pictures a large screen magnifies; otherwise
// the pictures are those the show was first drawn with.
void loadAll(ShowResources& r, TimelineState& timeline, bool sharpPictures);
// What loadAll took that is not GL's: the archive, the scene models, the blobs and the
// meshes' normals. The GL names go with the context.
void releaseAll(ShowResources& r);
void drawLoadingScreen(const ShowResources& r);
// Lagged: the scene models show the pose the previous draw evaluated, the one-draw lag the
// show was first drawn with; otherwise every draw shows its own frame.
void setSceneModelsLagged(ShowResources& r, bool lagged);
