// tracks.cpp - the tangents of a track's keys.
//
// Sections: tension, continuity, bias | track setup.
//
// Files carry any numbers: NaN, infinities, frames at both ends of the 32-bit range, keys
// of one frame. Nothing here indexes by a value from the file; frame differences are taken
// in 64 bits.
#include "assets/tracks.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "assets/math3d.h"

// ---- tension, continuity, bias ------------------------------------------------------

// How much of the differences to the previous and the next key each tangent of a key takes.
struct TangentWeights {
    float inFromPrevious, inFromNext;    // the incoming tangent
    float outFromPrevious, outFromNext;  // the outgoing tangent
};

// The weights of key c's tangents. p and n are the neighbours; pc and nc the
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
static void setupTcbKey(std::vector<Key>& keys, const Neighbours& nb, float* (*value)(Key&),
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
            float fromPrevious = vc[i] - vp[i];
            float toNext = vn[i] - vc[i];
            cin[i] = w.inFromPrevious * fromPrevious + w.inFromNext * toNext;
            cout[i] = w.outFromPrevious * fromPrevious + w.outFromNext * toNext;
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
        setupTcbKey<VectorKey, 3>(track->keys, neighboursOf(i, count, track->flags & trackSmooth),
                                  vectorValue, vectorIn, vectorOut);
}

void setupFloatTrack(FloatTrack* track) {
    int count = (int)track->keys.size();
    for (int i = 0; i < count; i++)
        setupTcbKey<FloatKey, 1>(track->keys, neighboursOf(i, count, track->flags & trackSmooth),
                                 floatValue, floatIn, floatOut);
}

// A relative turn of a full circle or more cannot be told from its remainder by the
// quaternions alone; its logarithm is taken from the axis with the angle left out.
static const double fullTurn = 2 * M_PI - math3dEpsilon;

// The logarithm of the turn between a neighbour and key c: from the neighbour to c when it
// comes before c, from c to it when it comes after. The neighbour is taken on c's side of
// the sphere, so that the turn is the short way round.
static void neighbourTurnLog(float out[4], const RotationKey& neighbour, const RotationKey& c,
                             bool before) {
    if (neighbour.angle > fullTurn) {
        quatAxisAngle(out, neighbour.axis, 0);
        quatLn(out);
        return;
    }
    float q[4];
    quatCopy(q, neighbour.q);
    if (quatDot(q, c.q) < 0)
        for (float& v : q) v = -v;
    if (before) quatLnDifference(out, q, c.q);
    else quatLnDifference(out, c.q, q);
}

static void setupRotationKey(std::vector<RotationKey>& keys, const Neighbours& nb) {
    RotationKey& c = keys[nb.c];
    if (nb.p < 0 || nb.n < 0) {
        quatCopy(c.in, c.q);
        quatCopy(c.out, c.q);
        return;
    }
    const RotationKey& p = keys[nb.p];
    const RotationKey& n = keys[nb.n];
    float qp[4], qn[4];
    neighbourTurnLog(qp, p, c, true);
    neighbourTurnLog(qn, n, c, false);
    const RotationKey& cp = keys[nb.cp >= 0 ? nb.cp : nb.c];
    const RotationKey& cn = keys[nb.cn >= 0 ? nb.cn : nb.c];
    TangentWeights w = tcbWeights(p.tcb, cp.tcb, c.tcb, cn.tcb, n.tcb);
    // Tangents in the log space of the two relative turns, then the inner points of the
    // squad on either side: in = q exp((g1 - Tin) / 2), out = q exp((Tout - g2) / 2).
    float qin[4], qout[4];
    for (int i = 0; i < 4; i++) {
        qout[i] = 0.5f * (w.outFromPrevious * qp[i] + w.outFromNext * qn[i] - qn[i]);
        qin[i] = 0.5f * (qp[i] - w.inFromPrevious * qp[i] - w.inFromNext * qn[i]);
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
