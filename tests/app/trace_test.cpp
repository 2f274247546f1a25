// The timeline trace (--timeline-csv): the virtual clock, the columns, the scene changes at
// the ticks the music positions give, the end after the tick that sets finished, and write
// errors. Run in-process and through the real binary.
#include <gtest/gtest.h>
#include <lib3ds/file.h>
#include <lib3ds/node.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/trace.h"
#include "os/files.h"
#include "os/text_list.h"
#include "support/archive_bytes.h"
#include "support/files.h"
#include "support/process.h"

namespace {

const char header[] =
    "tick,musicFrames,scene,phase,fadeMode,fadeLevel,overlayMode,overlayLevel,animFrame,"
    "animFrameLimit,grainIndex,"
    "filmClock,blobClock,finished,camera";

// The text's lines or cells; a final newline ends the last line, it does not start another.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts = splitList(text, separator);
    if (!parts.empty() && parts.back().empty()) parts.pop_back();
    return parts;
}

// A trace as rows of named columns.
struct Trace {
    std::vector<std::string> lines;
    std::vector<std::map<std::string, std::string>> rows;
    explicit Trace(const std::string& text) : lines(split(text, '\n')) {
        const std::vector<std::string> names = split(header, ',');
        for (size_t i = 1; i < lines.size(); ++i) {
            const std::vector<std::string> cells = split(lines[i], ',');
            std::map<std::string, std::string> row;
            for (size_t c = 0; c < names.size() && c < cells.size(); ++c) row[names[c]] = cells[c];
            rows.push_back(row);
        }
    }
    const std::map<std::string, std::string>& tick(size_t n) const { return rows.at(n - 1); }
    // The first tick at which a column holds a value.
    size_t firstTick(const std::string& column, const std::string& value) const {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].at(column) == value) return i + 1;
        return 0;
    }
};

class TimelineCsv : public ::testing::Test {
protected:
    void SetUp() override {
        setDataDirectory(dir.c_str());  // no data.avfs here: both frame counts are 0
    }
    void TearDown() override { setDataDirectory(nullptr); }
    // Runs the trace in-process into a file; stdout stays empty (it may be the CSV).
    Trace traceFrom(double startSeconds) {
        const std::string path = dir + "/trace.csv";
        testing::internal::CaptureStdout();
        const int status = runTimelineCsv(path.c_str(), startSeconds);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(status, 0);
        return Trace(readFile(path));
    }
    TempDir folder{"kv-csv"};
    const std::string dir = folder.path();
};

TEST_F(TimelineCsv, WholeShowFromTheStart) {
    const Trace trace = traceFrom(0.0);
    EXPECT_EQ(trace.lines.at(0), header);
    // Tick n reads n * 882 frames; 2950000 is passed at tick 3345 (2950290), the last line.
    ASSERT_EQ(trace.rows.size(), 3345u);
    EXPECT_EQ(trace.lines.at(1), "1,882,1,0,1,0.00999999978,2,0,1,0,1,0.200000003,1,0,Camera01");
    EXPECT_EQ(trace.tick(3345).at("musicFrames"), "2950290");
    EXPECT_EQ(trace.tick(3345).at("finished"), "1");
    EXPECT_EQ(trace.tick(3344).at("finished"), "0");

    EXPECT_EQ(trace.firstTick("scene", "2"), 193u);   // 170226 > 170000 (tick 192: 169344)
    EXPECT_EQ(trace.firstTick("scene", "3"), 363u);   // 320166
    EXPECT_EQ(trace.firstTick("scene", "4"), 1866u);  // 1645812
    EXPECT_EQ(trace.firstTick("scene", "5"), 2948u);  // 2600136
    // One tick (1279782) falls inside the flash window, one (1335348) inside Camera02's.
    EXPECT_EQ(trace.firstTick("fadeLevel", "8"), 1451u);
    EXPECT_EQ(trace.tick(1451).at("fadeMode"), "3");
    EXPECT_EQ(trace.firstTick("camera", "Camera02"), 1514u);
    EXPECT_EQ(trace.firstTick("camera", "Camera03"), 1650u);
    EXPECT_EQ(trace.tick(1866).at("filmClock"), "0");
    EXPECT_EQ(trace.tick(3345).at("fadeLevel"), "1");  // the show ends on a full picture
}

// With the two scenes in the archive, the wrap limit starts at the flythrough's frame count
// and takes the corridor's at the change to scene 3, as in the show.
TEST_F(TimelineCsv, FrameLimitsComeFromTheArchiveScenes) {
    ArchiveImage image(2);
    for (const auto& scene : {std::make_pair("zu_p.3ds", 40), std::make_pair("koryt1.3ds", 100)}) {
        Lib3dsFile* file = lib3ds_file_new();
        file->frames = scene.second;
        // lib3ds writes the keyframer header (and so the frame count) only with a node.
        Lib3dsNode* node = lib3ds_node_new_ambient();
        node->parent_id = 65535;
        std::strcpy(node->name, "$AMBIENT$");
        lib3ds_file_insert_node(file, node);
        const std::string scenePath = dir + "/" + scene.first;
        ASSERT_TRUE(lib3ds_file_save(file, scenePath.c_str()));
        lib3ds_file_free(file);
        image.entry(scene.first, readBytes(scenePath));
    }
    writeBytes(dir + "/data.avfs", image.bytes);

    const Trace trace = traceFrom(0.0);
    ASSERT_EQ(trace.rows.size(), 3345u);
    EXPECT_EQ(trace.tick(1).at("animFrameLimit"), "40");
    EXPECT_EQ(trace.tick(40).at("animFrame"), "40");
    EXPECT_EQ(trace.tick(41).at("animFrame"), "1");
    EXPECT_EQ(trace.tick(362).at("animFrameLimit"), "40");
    EXPECT_EQ(trace.tick(363).at("animFrameLimit"), "100");
    EXPECT_EQ(trace.tick(363).at("animFrame"), "0");
    EXPECT_EQ(trace.tick(463).at("animFrame"), "100");
    EXPECT_EQ(trace.tick(464).at("animFrame"), "1");
}

TEST_F(TimelineCsv, StartOffsetJumpsThroughTheScenes) {
    const Trace trace = traceFrom(66.5);
    // floor(66.5 * 44100) = 2932650; tick 20 reads 2950290.
    ASSERT_EQ(trace.rows.size(), 20u);
    EXPECT_EQ(trace.tick(1).at("musicFrames"), "2933532");
    EXPECT_EQ(trace.tick(1).at("scene"), "5");
    EXPECT_EQ(trace.tick(1).at("camera"), "Camera03");
    EXPECT_EQ(trace.tick(20).at("finished"), "1");
}

TEST_F(TimelineCsv, MissingArchiveIsNotedOnStderr) {
    testing::internal::CaptureStderr();
    const Trace trace = traceFrom(66.5);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(dir + "/data.avfs cannot be read"), std::string::npos) << err;
    EXPECT_EQ(trace.tick(1).at("animFrameLimit"), "0");
}

TEST_F(TimelineCsv, WriteErrorsAreReported) {
    writeBytes(dir + "/data.avfs", ArchiveImage(0).bytes);  // only the write error is said
    for (const std::string& path : {std::string("/dev/full"), dir + "/no/such/dir/trace.csv"}) {
        testing::internal::CaptureStderr();
        EXPECT_NE(runTimelineCsv(path.c_str(), 0.0), 0) << path;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(path), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

// The real binary: stdout carries nothing but the CSV, and failures give a status.
RunResult runBinary(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {KV_SHOW_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(argv);
}

TEST_F(TimelineCsv, ThroughTheBinary) {
    const RunResult run = runBinary({"--timeline-csv", "-", "--start", "66.5", "--data", dir});
    ASSERT_EQ(run.status, 0) << run.err;
    const Trace trace(run.out);
    EXPECT_EQ(trace.lines.at(0), header);
    ASSERT_EQ(trace.rows.size(), 20u);
    EXPECT_EQ(trace.tick(20).at("finished"), "1");

    const RunResult full = runBinary({"--timeline-csv", "/dev/full", "--data", dir});
    EXPECT_NE(full.status, 0);
    EXPECT_NE(full.err.find("/dev/full"), std::string::npos);
}

}  // namespace
