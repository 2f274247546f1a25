/*
 * Turns the text of a score into timed events plus the settings for length, mix, echo and fade.
 * parseScore splits each line into words and gives them to a Parser, which runs the matching
 * command or, while a pattern is open, reads them as a voice. Patterns are kept in steps; a play
 * line turns them into seconds with the tempo of the latest section, so both the section and the
 * pattern must come before it. Stops are collected and applied after the last line, and then the
 * events are sorted by time. The first error ends the parse with its line number, leaving the
 * score partly filled.
 */
#include "score.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace music {

// Indexed by the value of Instrument in both directions, so the order must follow that enum. A
// missing name would leave a null pointer for findInstrument to compare with.
static const char* const kNames[InstrumentCount] = {
    "kick",  "snare", "hat",  "ohat", "crash", "taiko", "tom",  "gong", "boom",
    "riser", "rcym",  "bass", "pad",  "stab",  "pluck", "lead", "flute"};

const char* instrumentName(Instrument i) { return kNames[i]; }

// The match is exact, case included; `out` is left alone when nothing matches.
static bool findInstrument(const std::string& name, Instrument& out) {
    for (int i = 0; i < InstrumentCount; ++i)
        if (name == kNames[i]) {
            out = static_cast<Instrument>(i);
            return true;
        }
    return false;
}

// "A2", "C#4", "Bb3" -> MIDI note number (C4 = 60).
static bool parsePitch(const std::string& t, float& pitch) {
    // Semitones above C within the octave. "Bb3" is 11 - 1 = 10, then 12 * (3 + 1) + 10 = 58.
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (t.empty() || t[0] < 'A' || t[0] > 'G') return false;
    int note = base[t[0] - 'A'];
    size_t i = 1;
    if (i < t.size() && t[i] == '#') note++, i++;
    else if (i < t.size() && t[i] == 'b') note--, i++;
    // Without this test a bare "A" would pass as octave 0, since strtol would stop at the end of
    // the string having read nothing.
    if (i >= t.size()) return false;
    char* end = nullptr;
    long octave = std::strtol(t.c_str() + i, &end, 10);
    // Pitches therefore run from 11 (Cb0) to 120 (B#8).
    if (*end != '\0' || octave < 0 || octave > 8) return false;
    pitch = static_cast<float>(12 * (octave + 1) + note);
    return true;
}

static bool parseNumber(const std::string& t, double& v) {
    if (t.empty()) return false;
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    // strtod also accepts "inf" and "nan", which would slip past or upset the range checks of the
    // commands.
    return *end == '\0' && std::isfinite(v);
}

namespace {

struct Step {
    std::vector<float> pitches;  // empty with velocity > 0: an unpitched hit
    float velocity = 0;          // 0: rest
    int length = 1;              // steps, including '-' holds
};

// `steps` and `at` run in parallel: steps[i] starts at step at[i] of the pattern. Rests are not
// stored, they are the gaps between.
struct Voice {
    Instrument instrument;
    std::vector<Step> steps;  // only the steps that start something
    std::vector<int> at;      // step index of each
};

// Holds no times, so one pattern can be played under sections of different tempo.
struct Pattern {
    int steps = 16, perBeat = 4;
    std::vector<Voice> voices;
};

struct Parser {
    Parser(Score& s, std::string& e) : score(s), error(e) {}
    Score& score;
    std::string& error;
    int line = 0;
    std::map<std::string, Pattern> patterns;
    // The pattern being filled, or null outside one. It points into `patterns`, whose elements
    // stay put as a std::map grows.
    Pattern* open = nullptr;
    // Start and tempo of the current section; play lines read them, and `inSection` tells whether
    // they have been given.
    double sectionStart = 0, secondsPerBeat = 0.5;
    bool inSection = false;
    struct Stop {
        double from, to;
        std::vector<bool> instruments;
    };
    std::vector<Stop> stops;  // applied once every note is placed

    // Each stop filters the list the previous one left. With a stop from 10 to 12, a note at 9
    // lasting 4 is cut to 1 and does not resume, one at 11 goes, and one at 12 stays because the
    // end is exclusive. Waiting until all lines are read lets a stop act on notes written after
    // it.
    void applyStops() {
        for (const Stop& st : stops) {
            std::vector<Event> kept;
            for (Event e : score.events) {
                if (st.instruments[e.instrument]) {
                    if (e.time >= st.from && e.time < st.to) continue;
                    if (e.time < st.from && e.time + e.duration > st.from)
                        e.duration = st.from - e.time;
                }
                kept.push_back(e);
            }
            score.events.swap(kept);
        }
    }

    // Returns false so that a handler can report and leave in one statement.
    bool fail(const std::string& why) {
        error = "line " + std::to_string(line) + ": " + why;
        return false;
    }

    // The first word names the instrument and each later one is a step, except "|", which is only
    // a visual divider and does not count.
    bool voiceLine(const std::vector<std::string>& w) {
        Voice v;
        if (!findInstrument(w[0], v.instrument)) return fail("unknown instrument '" + w[0] + "'");
        int index = 0;
        for (size_t i = 1; i < w.size(); ++i) {
            const std::string& t = w[i];
            if (t == "|") continue;
            if (t == ".") {
                ++index;
                continue;
            }
            if (t == "-") {
                if (v.steps.empty()) return fail("'-' with no note before it");
                // A hold only extends a note that has not been interrupted by a rest.
                if (v.at.back() + v.steps.back().length != index) return fail("'-' after a rest");
                // In "x - . -" the first hold finds 0 + 1 equal to index 1 and lengthens the hit
                // to 2 steps; the second finds 0 + 2 against index 3 and is refused.
                v.steps.back().length++;
                ++index;
                continue;
            }
            Step s;
            if (t == "x") s.velocity = 0.8f;
            else if (t == "X") s.velocity = 1.0f;
            else if (t == "o") s.velocity = 0.45f;
            else {
                std::string body = t;
                s.velocity = 0.8f;
                // A closing "!" accents the whole step: "C3+E3+G3!" is one chord of three pitches,
                // all at velocity 1.0 instead of 0.8.
                if (body.back() == '!') {
                    s.velocity = 1.0f;
                    body.pop_back();
                }
                std::stringstream parts(body);
                std::string p;
                while (std::getline(parts, p, '+')) {
                    float pitch;
                    if (!parsePitch(p, pitch)) return fail("bad step '" + t + "'");
                    s.pitches.push_back(pitch);
                }
            }
            v.steps.push_back(s);
            v.at.push_back(index++);
        }
        // Every voice must fill the pattern exactly, so a miscounted line is caught here instead
        // of drifting against the others.
        if (index != open->steps)
            return fail("voice has " + std::to_string(index) + " steps, pattern has " +
                        std::to_string(open->steps));
        open->voices.push_back(v);
        return true;
    }

    // At 120 bpm a beat is 0.5 s, so with 4 steps a beat a step is 0.125 s; a note at step 6 held
    // for 2 steps starts 0.75 s after `start` and lasts 0.25 s.
    void emit(const Pattern& p, double start) {
        double step = secondsPerBeat / p.perBeat;
        for (const Voice& v : p.voices) {
            for (size_t i = 0; i < v.steps.size(); ++i) {
                const Step& s = v.steps[i];
                Event e;
                e.time = start + v.at[i] * step;
                e.duration = s.length * step;
                e.instrument = v.instrument;
                e.velocity = s.velocity;
                if (s.pitches.empty()) {
                    score.events.push_back(e);
                    continue;
                }
                // A chord becomes one event per pitch, alike in all but the pitch. The unpitched
                // hit above keeps the pitch an Event starts with.
                for (float pitch : s.pitches) {
                    e.pitch = pitch;
                    score.events.push_back(e);
                }
            }
        }
    }

    // One method a command; each checks its words and says what it expects when they are wrong.
    bool lengthCommand(const std::vector<std::string>& w) {
        double a = 0;
        // The word count is tested first, so w[1] is read only when it exists; the handlers below
        // order their tests the same way.
        if (w.size() != 2 || !parseNumber(w[1], a) || a <= 0 || a > 600)
            return fail("length SECONDS (up to 600)");
        score.length = a;
        return true;
    }

    bool echoCommand(const std::vector<std::string>& w) {
        double a = 0, b = 0;
        // Feedback stays below 1, where repeats would no longer die away.
        if (w.size() != 3 || !parseNumber(w[1], a) || !parseNumber(w[2], b) || a <= 0 || a > 2 ||
            b < 0 || b >= 0.95)
            return fail("echo SECONDS FEEDBACK (0 < SECONDS <= 2, 0 <= FEEDBACK < 0.95)");
        score.echoTime = a;
        score.echoFeedback = b;
        return true;
    }

    bool mixCommand(const std::vector<std::string>& w) {
        double a = 0;
        Instrument i;
        if (w.size() < 2 || !findInstrument(w[1], i)) return fail("mix INSTR ...");
        // The command and the instrument are two words, so complete pairs keep the total even:
        // "mix kick gain 1.2 pan 0" has six.
        if (w.size() % 2 != 0) return fail("mix settings come in name/value pairs");
        for (size_t k = 2; k + 1 < w.size(); k += 2) {
            if (!parseNumber(w[k + 1], a)) return fail("bad number '" + w[k + 1] + "'");
            float v = static_cast<float>(a);
            // A value out of range falls through to the same error as an unknown setting. Settings
            // not named keep their value, so several mix lines for one instrument add up.
            if (w[k] == "gain" && v >= 0 && v <= 4) score.mix[i].gain = v;
            else if (w[k] == "pan" && v >= -1 && v <= 1) score.mix[i].pan = v;
            else if (w[k] == "reverb" && v >= 0 && v <= 1) score.mix[i].reverb = v;
            else if (w[k] == "delay" && v >= 0 && v <= 1) score.mix[i].delay = v;
            else return fail("bad mix setting '" + w[k] + " " + w[k + 1] + "'");
        }
        return true;
    }

    bool sectionCommand(const std::vector<std::string>& w) {
        double a = 0, b = 0;
        if (w.size() != 5 || w[3] != "bpm" || !parseNumber(w[2], a) || !parseNumber(w[4], b) ||
            a < 0 || b < 20 || b > 400)
            return fail("section NAME START bpm BPM");
        // Holds until the next section line. Events already placed keep their times, as they are
        // stored in seconds.
        sectionStart = a;
        secondsPerBeat = 60.0 / b;
        inSection = true;
        return true;
    }

    bool patternCommand(const std::vector<std::string>& w) {
        double a = 0, b = 0;
        if (w.size() < 3 || w.size() > 4 || !parseNumber(w[2], a) || a < 1 || a > 1024 ||
            a != std::floor(a))
            return fail("pattern NAME STEPS [PER_BEAT]");
        Pattern p;
        p.steps = static_cast<int>(a);
        if (w.size() == 4) {
            if (!parseNumber(w[3], b) || b < 1 || b > 16 || b != std::floor(b))
                return fail("PER_BEAT must be 1 to 16");
            p.perBeat = static_cast<int>(b);
        }
        // A second pattern of the same name replaces the first for later plays only; earlier plays
        // have already copied its notes into the score. From here on lines are voices, until
        // "end".
        patterns[w[1]] = p;
        open = &patterns[w[1]];
        return true;
    }

    bool playCommand(const std::vector<std::string>& w) {
        double a = 0, b = 0;
        if (!inSection) return fail("play before any section");
        if (w.size() < 3 || !parseNumber(w[1], a) || a < 1) return fail("play BAR PATTERN... [xN]");
        std::vector<const Pattern*> list;
        int times = 1;
        for (size_t k = 2; k < w.size(); ++k) {
            // Only the last word can be a repeat count, and there "x2" means twice even if a
            // pattern has that name. A last word that is no whole number from 1 to 256 after its
            // "x" is looked up as a pattern.
            if (k == w.size() - 1 && w[k].size() > 1 && w[k][0] == 'x' &&
                parseNumber(w[k].substr(1), b) && b >= 1 && b <= 256 && b == std::floor(b)) {
                times = static_cast<int>(b);
                continue;
            }
            auto it = patterns.find(w[k]);
            if (it == patterns.end()) return fail("unknown pattern '" + w[k] + "'");
            list.push_back(&it->second);
        }
        if (list.empty()) return fail("play needs a pattern");
        // The listed patterns start together, and the longest sets the distance between repeats; a
        // shorter one is silent until the next repeat.
        double stride = 0;
        for (const Pattern* p : list)
            stride = std::max(stride, p->steps * secondsPerBeat / p->perBeat);
        // Bars count from 1 and have four beats. In a section starting at 10 s at 120 bpm, bar 3
        // is at 10 + 2 * 4 * 0.5 = 14 s, and a 16-step pattern with 4 steps a beat, played x3,
        // starts at 14, 16 and 18 s.
        double start = sectionStart + (a - 1) * 4 * secondsPerBeat;
        for (int n = 0; n < times; ++n)
            for (const Pattern* p : list) emit(*p, start + n * stride);
        return true;
    }

    bool stopCommand(const std::vector<std::string>& w) {
        double a = 0, b = 0;
        if (w.size() < 3 || !parseNumber(w[1], a) || !parseNumber(w[2], b) || a < 0 || b <= a)
            return fail("stop FROM TO [INSTR...] with FROM < TO");
        // With no instrument named (three words) every flag starts true and the stop silences all
        // of them; otherwise only those named below are set.
        Stop st{a, b, std::vector<bool>(InstrumentCount, w.size() == 3)};
        for (size_t k = 3; k < w.size(); ++k) {
            Instrument i;
            if (!findInstrument(w[k], i)) return fail("unknown instrument '" + w[k] + "'");
            st.instruments[i] = true;
        }
        stops.push_back(st);
        return true;
    }

    bool fadeCommand(const std::vector<std::string>& w) {
        double a = 0, b = 0;
        if (w.size() != 3 || !parseNumber(w[1], a) || !parseNumber(w[2], b) || a < 0 || b <= a)
            return fail("fade FROM TO with FROM < TO");
        score.fadeFrom = a;
        score.fadeTo = b;
        return true;
    }

    // Places one event at an absolute time, so it needs no section and ignores the tempo. VEL must
    // be given for DUR to be given, and it may go above the 1.0 of an accented step.
    bool hitCommand(const std::vector<std::string>& w) {
        double a = 0, b = 0;
        Event e;
        if (w.size() < 4 || w.size() > 6 || !parseNumber(w[1], a) || a < 0)
            return fail("hit SECONDS INSTR NOTE [VEL] [DUR]");
        e.time = a;
        if (!findInstrument(w[2], e.instrument)) return fail("unknown instrument '" + w[2] + "'");
        // "x" stands for an unpitched hit and leaves the pitch as the Event has it.
        if (w[3] != "x" && !parsePitch(w[3], e.pitch)) return fail("bad note '" + w[3] + "'");
        if (w.size() > 4) {
            if (!parseNumber(w[4], b) || b <= 0 || b > 1.5) return fail("VEL must be in (0, 1.5]");
            e.velocity = static_cast<float>(b);
        }
        e.duration = 0.5;
        if (w.size() > 5) {
            if (!parseNumber(w[5], b) || b <= 0 || b > 60) return fail("DUR must be in (0, 60]");
            e.duration = b;
        }
        score.events.push_back(e);
        return true;
    }

    typedef bool (Parser::*CommandHandler)(const std::vector<std::string>&);
    struct CommandRow {
        const char* name;
        CommandHandler handler;
    };

    bool command(const std::vector<std::string>& w) {
        static const CommandRow commands[] = {
            {"length", &Parser::lengthCommand},   {"echo", &Parser::echoCommand},
            {"mix", &Parser::mixCommand},         {"section", &Parser::sectionCommand},
            {"pattern", &Parser::patternCommand}, {"play", &Parser::playCommand},
            {"stop", &Parser::stopCommand},       {"hit", &Parser::hitCommand},
            {"fade", &Parser::fadeCommand},
        };
        const std::string& c = w[0];
        // Inside a pattern only "end" is a command; a word such as "play" there is taken for an
        // instrument and refused.
        if (open) {
            if (c == "end") {
                open = nullptr;
                return true;
            }
            return voiceLine(w);
        }
        for (const CommandRow& row : commands)
            if (c == row.name) return (this->*row.handler)(w);
        return fail("unknown command '" + c + "'");
    }
};

}  // namespace

bool parseScore(const std::string& text, Score& score, std::string& error) {
    // Starts from a fresh score, so nothing from an earlier parse carries over.
    score = Score();
    Parser p(score, error);
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
        ++p.line;
        // A comment starts with a word beginning with '#' (G#3 is a note).
        for (size_t k = 0; k < raw.size(); ++k)
            if (raw[k] == '#' && (k == 0 || std::isspace(static_cast<unsigned char>(raw[k - 1])))) {
                raw.resize(k);
                break;
            }
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string t; words >> t;) w.push_back(t);
        // Blank and comment-only lines are skipped but still counted, which keeps the line numbers
        // in errors right.
        if (!w.empty() && !p.command(w)) return false;
    }
    // These checks wait for the end because a length may be given after the fade. Their errors
    // carry the number of the last line.
    if (p.open) return p.fail("pattern without 'end'");
    if (score.length <= 0) return p.fail("no 'length' given");
    if (score.fadeTo > score.length) return p.fail("the fade ends after the track");
    p.applyStops();
    // Stable sort keeps the order of simultaneous events as written, so the
    // render (and its noise seeds) depends on the score alone.
    std::stable_sort(score.events.begin(), score.events.end(),
                     [](const Event& a, const Event& b) { return a.time < b.time; });
    return true;
}

}  // namespace music
