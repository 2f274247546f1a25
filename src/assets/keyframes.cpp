// keyframes.cpp - tangents, evaluation, normals and matrices for .3ds scenes.
//
// Sections: vectors and quaternions | tension, continuity, bias | track setup |
// track evaluation | nodes | normals | matrices.
//
// Files carry any numbers: NaN, infinities, frames at both ends of the 32-bit range, keys
// of one frame. Nothing here indexes by a value from the file or loops by one; frame
// differences are taken in 64 bits; a frame that finds no key span after looping (NaN, a
// loop of length 0) holds the last key.
#include "assets/keyframes.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

static const double epsilon = 1e-8;

// ---- vectors and quaternions --------------------------------------------------------
// Quaternions are (x, y, z, w).

void normalize3(float v[3]) {
    float l = (float)std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (std::fabs(l) < epsilon) {
        if (v[0] >= v[1] && v[0] >= v[2]) {
            v[0] = 1;
            v[1] = v[2] = 0;
        } else if (v[1] >= v[2]) {
            v[1] = 1;
            v[0] = v[2] = 0;
        } else {
            v[2] = 1;
            v[0] = v[1] = 0;
        }
        return;
    }
    float m = 1.0f / l;
    v[0] *= m;
    v[1] *= m;
    v[2] *= m;
}

static void cross(float out[3], const float a[3], const float b[3]) {
    float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::memcpy(out, c, sizeof c);
}

static float dot3(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

static void quatCopy(float out[4], const float q[4]) { std::memcpy(out, q, 4 * sizeof(float)); }

// A turn of `angle` about `axis`, in the file's sense (clockwise looking down the axis).
static void quatAxisAngle(float out[4], const float axis[3], float angle) {
    double l = std::sqrt((double)axis[0] * axis[0] + (double)axis[1] * axis[1] +
                         (double)axis[2] * axis[2]);
    if (l < epsilon) {
        out[0] = out[1] = out[2] = 0;
        out[3] = 1;
        return;
    }
    double omega = -0.5 * angle;
    float s = (float)(std::sin(omega) / l);
    out[0] = s * axis[0];
    out[1] = s * axis[1];
    out[2] = s * axis[2];
    out[3] = (float)std::cos(omega);
}

// out = a * b
static void quatMul(float out[4], const float a[4], const float b[4]) {
    float c[4] = {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
                  a[3] * b[1] + a[1] * b[3] + a[2] * b[0] - a[0] * b[2],
                  a[3] * b[2] + a[2] * b[3] + a[0] * b[1] - a[1] * b[0],
                  a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
    quatCopy(out, c);
}

static float quatDot(const float a[4], const float b[4]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

static void quatInvert(float q[4]) {
    double l = std::sqrt((double)quatDot(q, q));
    if (std::fabs(l) < epsilon) {
        q[0] = q[1] = q[2] = 0;
        q[3] = 1;
        return;
    }
    double m = 1.0 / l;
    q[0] = (float)(-q[0] * m);
    q[1] = (float)(-q[1] * m);
    q[2] = (float)(-q[2] * m);
    q[3] = (float)(q[3] * m);
}

static void quatLn(float q[4]) {
    double s = std::sqrt((double)q[0] * q[0] + (double)q[1] * q[1] + (double)q[2] * q[2]);
    double om = std::atan2(s, (double)q[3]);
    double t = std::fabs(s) < epsilon ? 0.0 : om / s;
    for (int i = 0; i < 3; i++) q[i] = (float)(q[i] * t);
    q[3] = 0;
}

static void quatExp(float q[4]) {
    double om = std::sqrt((double)q[0] * q[0] + (double)q[1] * q[1] + (double)q[2] * q[2]);
    double sinom = std::fabs(om) < epsilon ? 1.0 : std::sin(om) / om;
    for (int i = 0; i < 3; i++) q[i] = (float)(q[i] * sinom);
    q[3] = (float)std::cos(om);
}

// ln(a^-1 b)
static void quatLnDifference(float out[4], const float a[4], const float b[4]) {
    float inverse[4];
    quatCopy(inverse, a);
    quatInvert(inverse);
    quatMul(out, inverse, b);
    quatLn(out);
}

static void quatSlerp(float out[4], const float a[4], const float b[4], float t) {
    double l = quatDot(a, b);
    double sp, sq;
    if (1.0 + l > epsilon) {
        if (std::fabs(l) > 1.0) l /= std::fabs(l);
        double om = std::acos(l);
        double sinom = std::sin(om);
        if (std::fabs(sinom) > epsilon) {
            sp = std::sin((1.0 - t) * om) / sinom;
            sq = std::sin(t * om) / sinom;
        } else {
            sp = 1.0 - t;
            sq = t;
        }
        for (int i = 0; i < 4; i++) out[i] = (float)(sp * a[i] + sq * b[i]);
    } else {
        // Opposite ends: turn through a quaternion perpendicular to a.
        float q[4] = {-a[1], a[0], -a[3], a[2]};
        sp = std::sin((1.0 - t) * M_PI_2);
        sq = std::sin(t * M_PI_2);
        for (int i = 0; i < 4; i++) out[i] = (float)(sp * a[i] + sq * q[i]);
    }
}

static void quatSquad(float out[4], const float a[4], const float p[4], const float q[4],
                      const float b[4], float t) {
    float ab[4], pq[4];
    quatSlerp(ab, a, b, t);
    quatSlerp(pq, p, q, t);
    quatSlerp(out, ab, pq, 2 * t * (1 - t));
}

// ---- tension, continuity, bias ------------------------------------------------------

struct TangentWeights {
    float ksm, ksp, kdm, kdp;
};

// Weights of the incoming (ks*) and outgoing (kd*) tangents of key c from the differences
// to its previous (m) and next (p) neighbours. p and n are the neighbours; pc and nc the
// keys that stand for c on either side (a looping track's first key is also its last).
// Unequal spacing of the neighbours in time scales the tangents to match.
static TangentWeights tcbWeights(const KeyTcb& p, const KeyTcb& pc, const KeyTcb& c,
                                 const KeyTcb& nc, const KeyTcb& n) {
    double before = (double)((int64_t)pc.frame - p.frame);
    double after = (double)((int64_t)n.frame - nc.frame);
    double dt = 0.5 * (before + after);
    float fp = (float)(before / dt);
    float fn = (float)(after / dt);
    float cc = std::fabs(c.continuity);
    fp = fp + cc - cc * fp;
    fn = fn + cc - cc * fn;

    float cm = 1.0f - c.continuity;
    float tm = 0.5f * (1.0f - c.tension);
    float cp = 2.0f - cm;
    float bm = 1.0f - c.bias;
    float bp = 2.0f - bm;
    float tmcm = tm * cm;
    float tmcp = tm * cp;
    return TangentWeights{tmcm * bp * fp, tmcp * bm * fp, tmcp * bp * fn, tmcm * bm * fn};
}

// ---- track setup --------------------------------------------------------------------

// The neighbours of key i: a smooth (looping) track wraps around, its first key standing
// in for its last; otherwise the ends have a neighbour on one side only.
struct Neighbours {
    int p, cp, c, cn, n;
};  // -1: none; cp/cn -1: c itself

static Neighbours neighboursOf(int i, int count, bool smooth) {
    Neighbours nb = {i - 1, -1, i, -1, i + 1 < count ? i + 1 : -1};
    if (count < 2) return nb;  // a lone key has no neighbour, looping or not
    if (smooth && i == 0) {
        nb.p = count - 2;
        nb.cp = count - 1;
    }
    if (smooth && i == count - 1) {
        nb.cn = 0;
        nb.n = 1;
    }
    return nb;
}

template <class Key, int N>
static void setupLinearKey(std::vector<Key>& keys, const Neighbours& nb, float* (*value)(Key&),
                           float* (*in)(Key&), float* (*out)(Key&)) {
    Key& c = keys[nb.c];
    float* cin = in(c);
    float* cout = out(c);
    if (nb.p < 0 && nb.n < 0) {
        for (int i = 0; i < N; i++) cin[i] = cout[i] = 0;
        return;
    }
    if (nb.p >= 0 && nb.n >= 0) {
        const Key& cp = keys[nb.cp >= 0 ? nb.cp : nb.c];
        const Key& cn = keys[nb.cn >= 0 ? nb.cn : nb.c];
        TangentWeights w = tcbWeights(keys[nb.p].tcb, cp.tcb, c.tcb, cn.tcb, keys[nb.n].tcb);
        const float* vp = value(keys[nb.p]);
        const float* vc = value(c);
        const float* vn = value(keys[nb.n]);
        for (int i = 0; i < N; i++) {
            float ip = vc[i] - vp[i];
            float inext = vn[i] - vc[i];
            cin[i] = w.ksm * ip + w.ksp * inext;
            cout[i] = w.kdm * ip + w.kdp * inext;
        }
        return;
    }
    const float* vc = value(c);
    if (nb.n >= 0) {
        const float* vn = value(keys[nb.n]);
        for (int i = 0; i < N; i++) cin[i] = cout[i] = vn[i] - vc[i];
    } else {
        const float* vp = value(keys[nb.p]);
        for (int i = 0; i < N; i++) cin[i] = cout[i] = vc[i] - vp[i];
    }
}

static float* vectorValue(VectorKey& k) { return k.value; }
static float* vectorIn(VectorKey& k) { return k.in; }
static float* vectorOut(VectorKey& k) { return k.out; }
static float* floatValue(FloatKey& k) { return &k.value; }
static float* floatIn(FloatKey& k) { return &k.in; }
static float* floatOut(FloatKey& k) { return &k.out; }

void setupVectorTrack(VectorTrack* track) {
    int count = (int)track->keys.size();
    for (int i = 0; i < count; i++)
        setupLinearKey<VectorKey, 3>(track->keys,
                                     neighboursOf(i, count, track->flags & trackSmooth),
                                     vectorValue, vectorIn, vectorOut);
}

void setupFloatTrack(FloatTrack* track) {
    int count = (int)track->keys.size();
    for (int i = 0; i < count; i++)
        setupLinearKey<FloatKey, 1>(track->keys, neighboursOf(i, count, track->flags & trackSmooth),
                                    floatValue, floatIn, floatOut);
}

// A relative turn of a full circle or more cannot be told from its remainder by the
// quaternions alone; its logarithm is taken from the axis with the angle left out.
static const double fullTurn = 2 * M_PI - epsilon;

static void setupRotationKey(std::vector<RotationKey>& keys, const Neighbours& nb) {
    RotationKey& c = keys[nb.c];
    if (nb.p < 0 || nb.n < 0) {
        quatCopy(c.in, c.q);
        quatCopy(c.out, c.q);
        return;
    }
    const RotationKey& p = keys[nb.p];
    const RotationKey& n = keys[nb.n];
    float qp[4], qn[4], q[4];
    if (p.angle > fullTurn) {
        quatAxisAngle(qp, p.axis, 0);
        quatLn(qp);
    } else {
        quatCopy(q, p.q);
        if (quatDot(q, c.q) < 0)
            for (float& v : q) v = -v;
        quatLnDifference(qp, q, c.q);
    }
    if (n.angle > fullTurn) {
        quatAxisAngle(qn, n.axis, 0);
        quatLn(qn);
    } else {
        quatCopy(q, n.q);
        if (quatDot(q, c.q) < 0)
            for (float& v : q) v = -v;
        quatLnDifference(qn, c.q, q);
    }
    const RotationKey& cp = keys[nb.cp >= 0 ? nb.cp : nb.c];
    const RotationKey& cn = keys[nb.cn >= 0 ? nb.cn : nb.c];
    TangentWeights w = tcbWeights(p.tcb, cp.tcb, c.tcb, cn.tcb, n.tcb);
    // Tangents in the log space of the two relative turns, then the inner points of the
    // squad on either side: in = q exp((g1 - Tin) / 2), out = q exp((Tout - g2) / 2).
    float qin[4], qout[4];
    for (int i = 0; i < 4; i++) {
        qout[i] = 0.5f * (w.kdm * qp[i] + w.kdp * qn[i] - qn[i]);
        qin[i] = 0.5f * (qp[i] - w.ksm * qp[i] - w.ksp * qn[i]);
    }
    quatExp(qout);
    quatExp(qin);
    quatMul(c.in, c.q, qin);
    quatMul(c.out, c.q, qout);
}

void setupRotationTrack(RotationTrack* track) {
    std::vector<RotationKey>& keys = track->keys;
    int count = (int)keys.size();
    // Each key turns on from the one before it.
    for (int i = 0; i < count; i++) {
        float q[4];
        quatAxisAngle(q, keys[i].axis, keys[i].angle);
        if (i == 0) quatCopy(keys[i].q, q);
        else quatMul(keys[i].q, q, keys[i - 1].q);
    }
    if (count == 1) {
        quatCopy(keys[0].in, keys[0].q);
        quatCopy(keys[0].out, keys[0].q);
        return;
    }
    for (int i = 0; i < count; i++)
        setupRotationKey(keys, neighboursOf(i, count, track->flags & trackSmooth));
}

// ---- track evaluation ---------------------------------------------------------------

// The span [keys[k], keys[k + 1]) holding frame t, after looping a repeating track; -1 when
// t lies past the ends (or is no number). *local is t within the span's track time.
template <class Key>
static int spanOf(const std::vector<Key>& keys, uint16_t flags, float t, float* local) {
    int count = (int)keys.size();
    for (int pass = 0; pass < 2; pass++) {
        for (int k = 0; k + 1 < count; k++)
            if (t >= (float)keys[k].tcb.frame && t < (float)keys[k + 1].tcb.frame) {
                *local = t;
                return k;
            }
        if (pass == 1 || !(flags & trackRepeat)) break;
        double first = keys[0].tcb.frame;
        double length = (double)keys[count - 1].tcb.frame - first;
        t = (float)std::fmod((double)t - first, length) + (float)first;
    }
    return -1;
}

template <class Key>
static float spanFraction(const std::vector<Key>& keys, int k, float t) {
    double start = keys[k].tcb.frame;
    double length = (double)keys[k + 1].tcb.frame - start;
    return (float)(((double)t - start) / length);
}

// Hermite blend of a at 0 to b at 1 with tangents p (leaving a) and q (arriving at b).
static double cubic(double a, double p, double q, double b, double u) {
    double u2 = u * u, u3 = u2 * u;
    return (2 * u3 - 3 * u2 + 1) * a + (-2 * u3 + 3 * u2) * b + (u3 - 2 * u2 + u) * p +
           (u3 - u2) * q;
}

// Where t falls on a track of at least one key: inside the span from keys[k] to keys[k + 1]
// at fraction *u (returns k), or held at a key (returns -1, *held is that key). Outside every
// span lib3ds 1.3 holds the first key before the start of a looping track and the
// last key everywhere else, before the first key as well.
template <class Key>
static int locate(const std::vector<Key>& keys, uint16_t flags, float t, float* u, int* held) {
    bool beforeLoop = t < (float)keys[0].tcb.frame && (flags & trackRepeat);
    float local = t;
    int k = keys.size() == 1 || beforeLoop ? -1 : spanOf(keys, flags, t, &local);
    if (k >= 0) *u = spanFraction(keys, k, local);
    *held = keys.size() == 1 || beforeLoop ? 0 : (int)keys.size() - 1;
    return k;
}

static void evalVector(const VectorTrack& track, float out[3], float t) {
    const std::vector<VectorKey>& keys = track.keys;
    if (keys.empty()) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    float u;
    int held;
    int k = locate(keys, track.flags, t, &u, &held);
    for (int i = 0; i < 3; i++)
        out[i] = k < 0 ? keys[held].value[i]
                       : (float)cubic(keys[k].value[i], keys[k].out[i], keys[k + 1].in[i],
                                      keys[k + 1].value[i], u);
}

static void evalFloat(const FloatTrack& track, float* out, float t) {
    const std::vector<FloatKey>& keys = track.keys;
    if (keys.empty()) {
        *out = 0;
        return;
    }
    float u;
    int held;
    int k = locate(keys, track.flags, t, &u, &held);
    *out = k < 0 ? keys[held].value
                 : (float)cubic(keys[k].value, keys[k].out, keys[k + 1].in, keys[k + 1].value, u);
}

static void evalRotation(const RotationTrack& track, float out[4], float t) {
    const std::vector<RotationKey>& keys = track.keys;
    if (keys.empty()) {
        out[0] = out[1] = out[2] = 0;
        out[3] = 1;
        return;
    }
    float u;
    int held;
    int k = locate(keys, track.flags, t, &u, &held);
    if (k < 0) quatCopy(out, keys[held].q);
    else quatSquad(out, keys[k].q, keys[k].out, keys[k + 1].in, keys[k + 1].q, u);
}

// Each hide key toggles: a node is hidden after an odd number of keys at or before t. A
// repeating track loops over its keys' range like the others.
static bool evalHide(const HideTrack& track, float t) {
    const std::vector<HideKey>& keys = track.keys;
    if (keys.empty()) return false;
    if (track.flags & trackRepeat) {
        double first = keys.front().tcb.frame;
        double length = (double)keys.back().tcb.frame - first;
        if (length > 0 && t > (float)keys.back().tcb.frame)
            t = (float)(std::fmod((double)t - first, length) + first);
    }
    bool hidden = false;
    for (const HideKey& key : keys)
        if ((float)key.tcb.frame <= t) hidden = !hidden;
    return hidden;
}

// The name of the last morph key at or before t; the first key's before the start.
static void evalMorph(const MorphTrack& track, char out[64], float t) {
    const std::vector<MorphKey>& keys = track.keys;
    if (keys.empty()) {
        out[0] = '\0';
        return;
    }
    size_t k = 0;
    for (size_t i = 1; i < keys.size(); i++)
        if ((float)keys[i].tcb.frame <= t) k = i;
    std::memcpy(out, keys[k].name, 64);
}

// ---- nodes --------------------------------------------------------------------------

static void identity(Matrix3ds m) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) m[i][j] = i == j ? 1.0f : 0.0f;
}

static void translate(Matrix3ds m, const float v[3]) {
    for (int i = 0; i < 3; i++) m[3][i] += m[0][i] * v[0] + m[1][i] * v[1] + m[2][i] * v[2];
}

static void scaleBy(Matrix3ds m, const float v[3]) {
    for (int i = 0; i < 4; i++) {
        m[0][i] *= v[0];
        m[1][i] *= v[1];
        m[2][i] *= v[2];
    }
}

static void rotate(Matrix3ds m, const float q[4]) {
    float l = quatDot(q, q);
    float s = std::fabs(l) < epsilon ? 1.0f : 2.0f / l;
    float xs = q[0] * s, ys = q[1] * s, zs = q[2] * s;
    float wx = q[3] * xs, wy = q[3] * ys, wz = q[3] * zs;
    float xx = q[0] * xs, xy = q[0] * ys, xz = q[0] * zs;
    float yy = q[1] * ys, yz = q[1] * zs, zz = q[2] * zs;
    Matrix3ds r = {{1.0f - (yy + zz), xy + wz, xz - wy, 0},
                   {xy - wz, 1.0f - (xx + zz), yz + wx, 0},
                   {xz + wy, yz - wx, 1.0f - (xx + yy), 0},
                   {0, 0, 0, 1}};
    multiplyMatrix(m, r);
}

static void evaluateNode(Scene3ds* scene, Node3ds* node, float t) {
    const Node3ds* parent = node->parent >= 0 ? &scene->nodes[node->parent] : nullptr;
    switch (node->type) {
    case NodeType::object: {
        evalVector(node->positionTrack, node->position, t);
        evalRotation(node->rotationTrack, node->rotation, t);
        if (node->scaleTrack.keys.empty()) node->scale[0] = node->scale[1] = node->scale[2] = 1;
        else evalVector(node->scaleTrack, node->scale, t);
        node->hidden = evalHide(node->hideTrack, t);
        evalMorph(node->morphTrack, node->morph, t);
        Matrix3ds local;
        identity(local);
        translate(local, node->position);
        rotate(local, node->rotation);
        scaleBy(local, node->scale);
        if (parent) {
            std::memcpy(node->matrix, parent->matrix, sizeof(Matrix3ds));
            multiplyMatrix(node->matrix, local);
        } else {
            std::memcpy(node->matrix, local, sizeof(Matrix3ds));
        }
        return;
    }
    case NodeType::ambient: evalVector(node->colourTrack, node->colour, t); break;
    case NodeType::camera:
        evalVector(node->positionTrack, node->position, t);
        evalFloat(node->fovTrack, &node->fov, t);
        evalFloat(node->rollTrack, &node->roll, t);
        break;
    case NodeType::light:
        evalVector(node->positionTrack, node->position, t);
        evalVector(node->colourTrack, node->colour, t);
        evalFloat(node->hotspotTrack, &node->hotspot, t);
        evalFloat(node->falloffTrack, &node->falloff, t);
        evalFloat(node->rollTrack, &node->roll, t);
        break;
    case NodeType::target:
    case NodeType::spot: evalVector(node->positionTrack, node->position, t); break;
    }
    // Every other node sits at its position in its parent's frame (an ambient node at
    // its parent's origin); its position value itself stays in the parent's frame.
    if (parent) std::memcpy(node->matrix, parent->matrix, sizeof(Matrix3ds));
    else identity(node->matrix);
    if (node->type != NodeType::ambient) translate(node->matrix, node->position);
}

void evaluateScene(Scene3ds* scene, float t) {
    for (int i : scene->evalOrder) evaluateNode(scene, &scene->nodes[i], t);
}

// ---- normals ------------------------------------------------------------------------

// Smoothing compares each face around a point with the distinct normals taken so far: its
// cost grows with the square of a point's valence. Past this many comparisons in one mesh
// (some thirty times what a full 65535-face mesh of ordinary valence takes; reached only by
// fans of thousands of faces on one point) the remaining corners keep their face's own
// normal, so a hostile mesh cannot stall the show.
static const uint64_t smoothingBudget = uint64_t(1) << 27;
// Distinct normals summed at one corner; more faces of other directions add nothing.
static const int maxCornerNormals = 128;

void calculateNormals(const Mesh3ds& mesh, float (*out)[3]) {
    size_t faces = mesh.faces.size();
    if (faces == 0) return;
    size_t points = mesh.pointCount();
    // The faces around each point, the latest face first.
    std::vector<uint32_t> start(points + 1, 0), around(3 * faces);
    for (const MeshFace& face : mesh.faces)
        for (int j = 0; j < 3; j++) start[face.points[j] + 1]++;
    for (size_t p = 0; p < points; p++) start[p + 1] += start[p];
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (size_t f = faces; f-- > 0;)
        for (int j = 3; j-- > 0;) around[fill[mesh.faces[f].points[j]]++] = (uint32_t)f;

    uint64_t spent = 0;
    float taken[maxCornerNormals][3];
    for (size_t f = 0; f < faces; f++) {
        const MeshFace& face = mesh.faces[f];
        for (int j = 0; j < 3; j++) {
            float n[3];
            uint16_t point = face.points[j];
            if (face.smoothing == 0 || spent >= smoothingBudget) {
                std::memcpy(n, face.normal, sizeof n);
            } else {
                n[0] = n[1] = n[2] = 0;
                int count = 0;
                for (uint32_t a = start[point]; a < start[point + 1]; a++) {
                    const MeshFace& other = mesh.faces[around[a]];
                    if (!(face.smoothing & other.smoothing)) continue;
                    spent += (uint64_t)count + 1;
                    bool seen = false;
                    for (int l = 0; l < count && !seen; l++)
                        seen = std::fabs(dot3(taken[l], other.normal) - 1.0) < 1e-5;
                    if (seen || count == maxCornerNormals) continue;
                    for (int i = 0; i < 3; i++) n[i] += other.normal[i];
                    std::memcpy(taken[count++], other.normal, sizeof n);
                }
            }
            normalize3(n);
            std::memcpy(out[3 * f + j], n, sizeof n);
        }
    }
}

// ---- matrices -----------------------------------------------------------------------

void multiplyMatrix(Matrix3ds m, const Matrix3ds n) {
    Matrix3ds a;
    std::memcpy(a, m, sizeof a);
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) {
            float sum = 0;
            for (int k = 0; k < 4; k++) sum += a[k][i] * n[j][k];
            m[j][i] = sum;
        }
}

// Gauss-Jordan elimination with partial pivoting, in double.
bool invertMatrix(Matrix3ds m) {
    double a[4][8];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            a[r][c] = m[c][r];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; col++) {
        int pivot = col;
        for (int r = col + 1; r < 4; r++)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        if (!(std::fabs(a[pivot][col]) > epsilon)) return false;  // also refuses NaN
        if (pivot != col)
            for (int c = 0; c < 8; c++) std::swap(a[pivot][c], a[col][c]);
        double scale = 1.0 / a[col][col];
        for (int c = 0; c < 8; c++) a[col][c] *= scale;
        for (int r = 0; r < 4; r++) {
            if (r == col || a[r][col] == 0.0) continue;
            double factor = a[r][col];
            for (int c = 0; c < 8; c++) a[r][c] -= factor * a[col][c];
        }
    }
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) m[c][r] = (float)a[r][c + 4];
    return true;
}

static void rotateY(Matrix3ds m, float angle) {
    float s = (float)std::sin(angle), c = (float)std::cos(angle);
    Matrix3ds r = {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}};
    multiplyMatrix(m, r);
}

void cameraMatrix(Matrix3ds out, const float position[3], const float target[3], float roll) {
    float y[3] = {target[0] - position[0], target[1] - position[1], target[2] - position[2]};
    normalize3(y);
    // Up is +z, unless the camera looks straight along it.
    float z[3] = {0, 0, 1};
    if (!(y[0] != 0 || y[1] != 0)) {
        z[0] = -1;
        z[2] = 0;
    }
    float x[3];
    cross(x, y, z);
    cross(z, x, y);
    normalize3(x);
    normalize3(z);
    Matrix3ds view = {
        {x[0], y[0], z[0], 0}, {x[1], y[1], z[1], 0}, {x[2], y[2], z[2], 0}, {0, 0, 0, 1}};
    identity(out);
    rotateY(out, roll);
    multiplyMatrix(out, view);
    float back[3] = {-position[0], -position[1], -position[2]};
    translate(out, back);
}
