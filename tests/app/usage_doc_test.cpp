// What the pages say about the command line, held against what the program and run.sh do:
// every option of --help has its place in docs/command-line.md, and the front page's words
// about the headless ./run.sh name the options it takes and the samples it renders with.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/options.h"

namespace {

std::string sourceFile(const std::string& name) {
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every "--name" in `text`.
std::set<std::string> optionNames(const std::string& text) {
    std::set<std::string> names;
    const std::regex option("--[a-z][a-z0-9-]*");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
        names.insert(it->str());
    return names;
}

// The options the usage offers: those of its synopsis lines and of its list, one an entry
// (its prose, "Every --name value...", names none).
std::set<std::string> usageOptions() {
    std::set<std::string> names;
    std::istringstream usage(usageText());
    for (std::string line; std::getline(usage, line);)
        if (line.rfind("  kordalvimmer ", 0) == 0 || line.rfind("  --", 0) == 0)
            for (const std::string& name : optionNames(line)) names.insert(name);
    return names;
}

// The part of `text` from the first line holding `from` up to the line holding `to`.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
    const size_t start = text.find(from);
    if (start == std::string::npos) return "";
    const size_t end = text.find(to, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

TEST(CommandLinePage, EveryOptionOfTheUsageHasItsRow) {
    const std::set<std::string> options = usageOptions();
    // The usage is read as it is: these are in it whatever else is added.
    ASSERT_TRUE(options.count("--windowed") && options.count("--samples")) << usageText();
    const std::string page =
        between(sourceFile("docs/command-line.md"), "## Every option", "## When things go wrong");
    ASSERT_FALSE(page.empty()) << "docs/command-line.md has no \"Every option\" section";
    for (const std::string& option : options) {
        // In the table, in backquotes: `--fps N`, `--from S`, `--help`.
        const std::regex row("`" + option + "[ `=]");
        EXPECT_TRUE(std::regex_search(page, row))
            << option << " is in --help but has no row in docs/command-line.md's table";
    }
}

TEST(FrontPage, HeadlessRunIsDescribedAsRunShDoesIt) {
    const std::string script = sourceFile("run.sh");
    // The options the headless run takes or lets go, from its own case list.
    const std::string headless = between(script, "if [ -z \"${DISPLAY:-}\" ]; then", "esac");
    std::set<std::string> taken;
    const std::regex caseLine("\n\\s*(--[a-z-]+(\\|--[a-z-]+)*)\\)");
    for (std::sregex_iterator it(headless.begin(), headless.end(), caseLine), end; it != end; ++it)
        for (const std::string& name : optionNames(it->str(1))) taken.insert(name);
    ASSERT_TRUE(taken.count("--to")) << "run.sh's headless options were not found:\n" << headless;

    std::smatch samples;
    ASSERT_TRUE(std::regex_search(script, samples, std::regex("\nheadless_samples=([0-9]+)\n")))
        << "run.sh names no headless_samples";

    const std::string paragraph =
        between(sourceFile("README.md"), "On a machine without a display", "tells the rest");
    ASSERT_FALSE(paragraph.empty()) << "README.md says nothing of the headless run";
    for (const std::string& option : taken)
        EXPECT_NE(paragraph.find("`" + option), std::string::npos)
            << "run.sh takes " << option << " without a display; README.md does not say so";
    const std::string count = samples.str(1);
    const std::string said = count + (count == "1" ? " sample a pixel" : " samples a pixel");
    EXPECT_NE(paragraph.find("takes " + said), std::string::npos)
        << "run.sh renders with " << count << " samples a pixel; README.md says:\n"
        << paragraph;
}
