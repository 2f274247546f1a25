// scenes.h - the five scene renderers. Each is called inside the render-to-texture pass
// with an identity modelview, the 95 degree scene projection and a 1024x1024 viewport,
// and sets the GL state it needs itself. Main thread only.
#pragma once

void drawScene1();   // opening card
void drawScene2();   // model flythrough
void drawScene3();   // corridor and intro cards
void drawScene4();   // flag, blobs, credits, greetings, star
void drawScene5();   // ending cards

class SceneModel;
// A .3ds model at the current animFrame under the lightingII program, lighting on and
// blending off (scenes 2 and 3).
void drawLitModel(SceneModel* model);
