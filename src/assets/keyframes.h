// keyframes.h - what a .3ds scene needs besides its bytes: keyframe evaluation of the
// node tree and smoothed corner normals (the matrices the draw uses are in math3d.h).
//
// The numbers follow lib3ds 1.3, which our scenes were first shown with (Kochanek-Bartels
// splines for positions and values, squad for rotations, through the tangents tracks.h
// sets up), so that a scene moves here as it did there; the tests hold the two side by
// side. Hide and morph tracks are the exception: lib3ds 1.3 reports any track of two or more
// keys as "shown" and "no target", here each hide key toggles and a morph track names the
// target of the last key passed. Evaluation costs a scan of each track's keys, whatever the
// frame: no work grows with a frame number.
#pragma once

#include <cstddef>

#include "assets/model3ds.h"

// Evaluates every node at frame t (fractions allowed): its track values and its matrix,
// parents before children.
void evaluateScene(Scene3ds* scene, float t);

// Three normals per face (one per corner, in face order) into out, which holds
// 3 * mesh.faces.size() entries. A corner of a smoothed face averages the distinct normals
// of the faces around its point that share a smoothing group with it; a flat face's corners
// take its own normal. Every face must name points of the mesh (the reader sees to that).
void calculateNormals(const Mesh3ds& mesh, float (*out)[3]);
