// libFuzzer target for the page's query (?at=, ?start=, ?trace=, ?loop=): the input is the
// address's query as the browser hands it to the page (location.search). The page reads it
// with URLSearchParams and hands ?at= and ?start= to the show's command line, which is the
// C++ that reads them (scripts/web/page.js, start()); ?loop= and ?trace= only switch the
// page's own behaviour. Here the query is taken apart as URLSearchParams does (pairs split
// at '&' and the first '=', '+' a blank, %XX a byte; bytes past 0x7F are passed on as they
// are, a superset of the UTF-8 the browser would give), the arguments are put together in
// the page's order, and parseOptions reads them.
//
// Checked beyond fuzz_options.h: whatever a query holds, it cannot smuggle an option in. An
// accepted line reads the page's data folder, renders to the page's frames exactly when
// ?at= is given, and sets nothing the page did not ask for.
#include "fuzz_options.h"

#include <cstddef>
#include <cstdint>

static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// application/x-www-form-urlencoded: '+' is a blank, %XX the byte XX, a '%' without two hex
// digits stays itself.
static std::string formDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
                   hexDigit(text[i + 2]) >= 0) {
            out += (char)(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct Query {
    std::vector<std::pair<std::string, std::string>> pairs;
    // URLSearchParams.get: the first pair of that name, or none.
    const std::string* get(const char* name) const {
        for (const auto& pair : pairs)
            if (pair.first == name) return &pair.second;
        return nullptr;
    }
};

static Query readQuery(std::string search) {
    if (!search.empty() && search[0] == '?') search.erase(0, 1);
    Query query;
    size_t begin = 0;
    while (begin <= search.size()) {
        size_t end = search.find('&', begin);
        if (end == std::string::npos) end = search.size();
        const std::string part = search.substr(begin, end - begin);
        if (!part.empty()) {
            const size_t equals = part.find('=');
            const std::string name = part.substr(0, equals);
            const std::string value = equals == std::string::npos ? "" : part.substr(equals + 1);
            query.pairs.emplace_back(formDecode(name), formDecode(value));
        }
        begin = end + 1;
    }
    return query;
}

// A JavaScript string reaches main as UTF-8 in a C string: it ends at its first U+0000.
static std::string asCString(const std::string& text) { return text.substr(0, text.find('\0')); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 12) return 0;  // an address, not a file
    const Query query = readQuery(std::string(reinterpret_cast<const char*>(data), size));
    const std::string* at = query.get("at");
    const std::string* startAt = query.get("start");
    const std::string* traceValue = query.get("trace");
    const bool trace = traceValue && *traceValue == "1";

    std::vector<std::string> args = {"--data", "/data"};
    if (at) args.insert(args.begin(), {"--render", "/frames", "--at", asCString(*at)});
    if (trace) args.insert(args.begin(), {"--timeline-csv", "/trace.csv"});
    if (startAt && !at && !trace) args.insert(args.end(), {"--start", asCString(*startAt)});

    Options o;
    if (!parseArguments(args, &o)) return 0;
    if (o.dataDir != "/data") optionsBroken("the data folder moved", args);
    if (o.renderOut != (at ? "/frames" : "")) optionsBroken("the render's output moved", args);
    if (o.timelineCsv != (trace ? "/trace.csv" : "")) optionsBroken("a trace appeared", args);
    if (at && o.at.empty()) optionsBroken("?at= gave no time", args);
    if (!startAt && o.start != 0) optionsBroken("a start appeared", args);
    if (o.windowed || o.fullscreen || o.classic || o.loop || o.quiet || o.help || o.version ||
        o.gles || o.cropBand || o.width || o.samples || o.fps || o.motionBlur || o.from ||
        o.to >= 0)
        optionsBroken("an option the page never gives", args);
    return 0;
}
