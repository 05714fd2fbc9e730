// The command lines of vdplay and of the sample tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/options.h"
#include "sample/sample_options.h"

namespace {

struct OptionCase {
    std::vector<std::string> args;
    std::string error;  // a part of the message; empty: accepted
};

TEST(PlayerOptions, AcceptsOrExplains) {
    const OptionCase cases[] = {
        {{"a.avi"}, ""},
        {{"a.avi", "--stream", "--seconds", "2.5", "--ports", "4", "--volume", "30"}, ""},
        {{}, "no file given"},
        {{"a.avi", "b.avi"}, "only one file"},
        {{"a.avi", "--seconds"}, "--seconds wants"},
        {{"a.avi", "--seconds", "0"}, "--seconds wants"},
        {{"a.avi", "--seconds", "-1"}, "--seconds wants"},
        {{"a.avi", "--seconds", "2x"}, "--seconds wants"},
        {{"a.avi", "--seconds", "nan"}, "--seconds wants"},
        {{"a.avi", "--seconds", "100000"}, "--seconds wants"},
        {{"a.avi", "--ports", "0"}, "--ports wants"},
        {{"a.avi", "--ports", "65"}, "--ports wants"},
        {{"a.avi", "--volume", "101"}, "--volume wants"},
        {{"a.avi", "--volume", "-5"}, "--volume wants"},
        {{"a.avi", "--snapshot"}, "--snapshot wants a path"},
        {{"a.avi", "--plugin", ""}, "--plugin wants a path"},
        {{"a.avi", "--record", "r.avi", "--ports", "2"}, "--record takes one port"},
        {{"a.avi", "--fast"}, "unknown option --fast"},
        {{"tcp://127.0.0.1:5000", "--reconnect", "--report-every", "10"}, ""},
        {{"udp://0.0.0.0:5000", "--ports", "4", "--record", "r.avi"}, "--record takes one port"},
        {{"tcp://127.0.0.1"}, "wants HOST:PORT"},
        {{"tcp://127.0.0.1:0"}, "port must be a number from 1 to 65535"},
        {{"a.avi", "--reconnect"}, "--reconnect is for tcp:// and udp://"},
        {{"a.avi", "--report-every", "5"}, "--report-every is for"},
        {{"tcp://h:1", "--report-every", "0.5"}, "--report-every wants"},
        {{"rtsp://cam/live", "--rtsp-transport", "udp", "--reconnect", "--record", "r.avi"}, ""},
        {{"rtsp://cam/live", "--rtsp-transport", "sctp"}, "--rtsp-transport wants tcp or udp"},
        {{"rtsp://cam/live", "--rtsp-transport"}, "--rtsp-transport wants tcp or udp"},
        {{"rtsp://a/1", "tcp://b:2", "udp://0.0.0.0:3", "--reconnect"}, ""},
        {{"rtsp://a/1", "rtsp://b/1", "--ports", "4"}, "--ports is for one camera"},
        {{"rtsp://a/1", "b.avi"}, "only one file"},
        {{"a.avi", "rtsp://a/1"}, "only one file"},
        {{"rtsp://a/1", "rtsp://b:0/1"}, "port must be"},
    };
    for (const OptionCase& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        vdplay::Options o;
        const std::string error = vdplay::ParseOptions(c.args, &o);
        if (c.error.empty())
            EXPECT_EQ(error, "") << joined;
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << joined << "-> " << error;
    }
}

TEST(PlayerOptions, TakesEveryValue) {
    vdplay::Options o;
    ASSERT_EQ(vdplay::ParseOptions({"--snapshot", "s.bmp", "f.avi", "--record", "r.avi", "--plugin", "p.dll",
                                    "--screenshot", "w.bmp", "--no-sound", "--stream", "--seconds", "3", "--measure"},
                                   &o),
              "");
    EXPECT_EQ(o.file, "f.avi");
    EXPECT_EQ(o.snapshot, "s.bmp");
    EXPECT_EQ(o.record, "r.avi");
    EXPECT_EQ(o.plugin, "p.dll");
    EXPECT_EQ(o.screenshot, "w.bmp");
    EXPECT_FALSE(o.sound);
    EXPECT_TRUE(o.stream);
    EXPECT_TRUE(o.measure);
    EXPECT_DOUBLE_EQ(o.seconds, 3.0);
    EXPECT_EQ(o.ports, 1);
    EXPECT_EQ(o.volume, -1);
    // Help needs no file.
    EXPECT_EQ(vdplay::ParseOptions({"--help"}, &o), "");
    EXPECT_TRUE(o.help);
}

TEST(PlayerOptions, NetworkSources) {
    struct Case {
        const char* text;
        bool network;
        vdplay::NetProtocol protocol;
        const char* host;
        int port;
        const char* problem;  // a part of it; empty: none
    } cases[] = {
        {"tcp://127.0.0.1:5000", true, vdplay::NetProtocol::kTcp, "127.0.0.1", 5000, ""},
        {"UDP://localhost:65535", true, vdplay::NetProtocol::kUdp, "localhost", 65535, ""},
        {"udp://cam-1.example_net:1", true, vdplay::NetProtocol::kUdp, "cam-1.example_net", 1, ""},
        {"tcp://:5000", true, vdplay::NetProtocol::kTcp, "", 0, "wants HOST:PORT"},
        {"tcp://host:", true, vdplay::NetProtocol::kTcp, "host", 0, "port must be"},
        {"tcp://host:65536", true, vdplay::NetProtocol::kTcp, "host", 0, "port must be"},
        {"tcp://host:99999999999999999999", true, vdplay::NetProtocol::kTcp, "host", 0, "port must be"},
        {"tcp://host:5x", true, vdplay::NetProtocol::kTcp, "host", 0, "port must be"},
        {"tcp://[::1]:5000", true, vdplay::NetProtocol::kTcp, "[::1]", 0, "not a host name or IPv4"},
        {"tcp://a b:5000", true, vdplay::NetProtocol::kTcp, "a b", 0, "not a host name or IPv4"},
        {"http://127.0.0.1:80", false, vdplay::NetProtocol::kNone, "", 0, ""},
        {"c:\\tcp\\a.avi", false, vdplay::NetProtocol::kNone, "", 0, ""},
        {"tcp:/x:1", false, vdplay::NetProtocol::kNone, "", 0, ""},
        {"rtsp://cam.local/stream1", true, vdplay::NetProtocol::kRtsp, "cam.local", 554, ""},
        {"RTSP://10.0.0.5:8554", true, vdplay::NetProtocol::kRtsp, "10.0.0.5", 8554, ""},
        {"rtsp://admin:p@ss:w@10.0.0.5:8554/live/main?x=1", true, vdplay::NetProtocol::kRtsp, "10.0.0.5", 8554, ""},
        {"rtsp://user@cam/a@b", true, vdplay::NetProtocol::kRtsp, "cam", 554, ""},
        {"rtsp:///live", true, vdplay::NetProtocol::kRtsp, "", 0, "wants HOST:PORT"},
        {"rtsp://cam:70000/live", true, vdplay::NetProtocol::kRtsp, "cam", 0, "port must be"},
        {"rtsp://[::1]/live", true, vdplay::NetProtocol::kRtsp, "[::1]", 0, "not a host name or IPv4"},
    };
    for (const Case& c : cases) {
        vdplay::NetAddress a;
        std::string problem;
        EXPECT_EQ(vdplay::ParseNetAddress(c.text, &a, &problem), c.network) << c.text;
        EXPECT_EQ(a.protocol, c.protocol) << c.text;
        if (*c.problem) {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << " -> " << problem;
            continue;
        }
        EXPECT_EQ(problem, "") << c.text;
        EXPECT_EQ(a.host, c.host) << c.text;
        EXPECT_EQ(a.port, c.port) << c.text;
    }
    // A camera is a live stream.
    vdplay::Options o;
    ASSERT_EQ(vdplay::ParseOptions({"tcp://127.0.0.1:5000"}, &o), "");
    EXPECT_TRUE(o.stream);
    EXPECT_EQ(o.source.port, 5000);
    EXPECT_EQ(o.rtspTransport, "tcp");
    // Several cameras make a wall, one port each, in the order given.
    ASSERT_EQ(vdplay::ParseOptions({"rtsp://a/1", "--rtsp-transport", "udp", "tcp://b:2", "udp://c:3"}, &o), "");
    ASSERT_EQ(o.sources.size(), 3u);
    EXPECT_EQ(o.ports, 3);
    EXPECT_EQ(o.sources[0].protocol, vdplay::NetProtocol::kRtsp);
    EXPECT_EQ(o.sources[2].host, "c");
    EXPECT_EQ(o.rtspTransport, "udp");
    std::vector<std::string> many;
    for (int i = 0; i <= vdplay::kMaxPorts; ++i) many.push_back("tcp://cam:" + std::to_string(1000 + i));
    EXPECT_NE(vdplay::ParseOptions(many, &o).find("at most 64 cameras"), std::string::npos);
    many.pop_back();
    EXPECT_EQ(vdplay::ParseOptions(many, &o), "");
    EXPECT_EQ(o.ports, 64);
    // Messages never show a password.
    const struct {
        const char* text;
        const char* shown;
    } shown[] = {
        {"rtsp://admin:secret@cam:8554/live", "rtsp://admin@cam:8554/live"},
        {"rtsp://admin@cam/live", "rtsp://admin@cam/live"},
        {"rtsp://cam/a:b@c", "rtsp://cam/a:b@c"},
        {"tcp://cam:5", "tcp://cam:5"},
    };
    for (const auto& c : shown) {
        vdplay::NetAddress a;
        std::string problem;
        ASSERT_TRUE(vdplay::ParseNetAddress(c.text, &a, &problem)) << c.text;
        EXPECT_EQ(vdplay::DescribeNetAddress(a), c.shown);
    }
}

TEST(PlayerOptions, VolumePercentCoversTheControlRange) {
    EXPECT_EQ(vdplay::VolumeFromPercent(0), 0u);
    EXPECT_EQ(vdplay::VolumeFromPercent(100), 0xFFFFu);
    EXPECT_EQ(vdplay::VolumeFromPercent(50), 0x7FFFu);
    EXPECT_LT(vdplay::VolumeFromPercent(99), 0xFFFFu);
}

TEST(SampleOptions, AcceptsOrExplains) {
    const OptionCase cases[] = {
        {{"out.avi"}, ""},
        {{"out.avi", "--size", "1920x1080", "--format", "yv12", "--fps", "30", "--seconds", "1.5"}, ""},
        {{}, "no output file"},
        {{"out.avi", "--size", "640"}, "--size wants"},
        {{"out.avi", "--size", "650x480"}, "multiple of 16"},
        {{"out.avi", "--format", "h264"}, "--format wants"},
        {{"out.avi", "--quality", "0"}, "JPEG quality"},
        {{"out.avi", "--tone", "9000"}, "--tone wants"},
        {{"out.avi", "x.avi"}, "only one output"},
        {{"out.avi", "--loud"}, "unknown option"},
    };
    for (const OptionCase& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        vdsample::SampleCommand command;
        const std::string error = vdsample::ParseSampleCommand(c.args, &command);
        if (c.error.empty())
            EXPECT_EQ(error, "") << joined;
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << joined << "-> " << error;
    }
    vdsample::SampleCommand command;
    ASSERT_EQ(vdsample::ParseSampleCommand({"o.avi", "--size", "320x240", "--no-sound", "--no-overlay"}, &command), "");
    EXPECT_EQ(command.plan.width, 320);
    EXPECT_EQ(command.plan.height, 240);
    EXPECT_FALSE(command.plan.sound);
    EXPECT_FALSE(command.plan.overlay);
}

}  // namespace
