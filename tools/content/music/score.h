// The music score: a small text format read into a flat list of note events.
//
//   # comment                       from a word starting with '#' to the end of the line
//   length SECONDS                  total length of the rendered track
//   mix INSTR gain G pan P reverb R delay D   mixer settings of one instrument
//   echo SECONDS FEEDBACK           the delay line the "delay" sends feed
//   section NAME START bpm BPM      bars count from 1 again at START seconds
//   pattern NAME STEPS [PER_BEAT]   a pattern of STEPS steps (PER_BEAT to a
//     INSTR token token ...         beat, default 4); one line per voice,
//   end                             one token per step; '|' is decoration
//   play BAR PATTERN... [xN]        the patterns from bar BAR of the section,
//                                   repeated N times back to back
//   hit SECONDS INSTR NOTE [VEL] [DUR]   one event at an absolute time
//   stop FROM TO [INSTR...]         silence (all or the named instruments):
//                                   nothing starts in [FROM, TO), held
//                                   notes are cut at FROM
//   fade FROM TO                    the whole mix, echoes and reverb included,
//                                   dies away from FROM and is silent from TO
//
// Step tokens: '.' rest, '-' holds the note before, 'x' a hit (0.8), 'X' an
// accent (1.0), 'o' a ghost (0.45); a pitch such as A2, C#4 or Bb3, chords as
// A3+C4+E4, '!' after a pitch for an accent.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace music {

enum Instrument {
    Kick,
    Snare,
    Hat,
    OpenHat,
    Crash,
    Taiko,
    Tom,
    Gong,
    Boom,
    Riser,
    ReverseCymbal,
    Bass,
    Pad,
    Stab,
    Pluck,
    Lead,
    Flute,
    InstrumentCount
};

struct Event {
    double time = 0;      // seconds
    double duration = 0;  // seconds the note is held
    Instrument instrument = Kick;
    float pitch = -1;  // MIDI note number; -1 for unpitched hits
    float velocity = 0.8f;
};

struct Mix {
    float gain = 1, pan = 0, reverb = 0, delay = 0;
};

struct Score {
    double length = 0;
    double echoTime = 0.3, echoFeedback = 0.3;
    // The last second fades out unless a 'fade' gives the ending.
    double fadeFrom = -1, fadeTo = -1;
    std::vector<Event> events;  // sorted by time
    Mix mix[InstrumentCount];
};

// Parses the text; on failure returns false with "line N: reason" in error.
bool parseScore(const std::string& text, Score& score, std::string& error);

const char* instrumentName(Instrument i);

}  // namespace music
