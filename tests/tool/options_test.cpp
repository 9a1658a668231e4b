// Tests of the tool's command line parsing.

#include "tool/cli/options.h"
#include "tool/cli/tool_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qm::tool {
namespace {

using ::testing::ElementsAre;

// Puts a program name in front, because parse_options takes an argc/argv pair whose first entry is
// not an argument. The vector is passed by value, so the insertion leaves the caller's list as it
// was.
Options parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "morvane");
    return parse_options(static_cast<int>(arguments.size()), arguments.data());
}

TEST(Options, RepeatedSetTakesOneValueEachWhereverItStands) {
    // The three sets use both spellings, "--set X" and "--set=X", and stand between the two file
    // names. A --set that took more than one value would swallow "in.png", and the input and
    // output checks would fail.
    Options o = parse({"render", "--set", "Direction=-30", "in.png", "--set=distance=2", "out_#.png", "--set",
                       "origin=1,2", "--depth", "16", "--host", "premiere", "--downsample", "3", "--strict"});
    EXPECT_EQ(o.command, Command::render);
    EXPECT_EQ(o.render.input, "in.png");
    EXPECT_EQ(o.render.output, "out_#.png");
    EXPECT_THAT(o.render.sets, ElementsAre("Direction=-30", "distance=2", "origin=1,2"));
    EXPECT_EQ(o.render.depth, 16);
    EXPECT_EQ(o.render.host, "premiere");
    EXPECT_FALSE(o.render.path);
    EXPECT_EQ(o.render.downsample, 3);
    EXPECT_TRUE(o.strict);
    EXPECT_EQ(o.render.max_pixels, default_max_pixels);
    EXPECT_EQ(parse({"render", "a.png", "b.png", "--max-pixels", "1000000000"}).render.max_pixels, 1000000000);

    EXPECT_TRUE(parse({"controls", "--json"}).json);
    EXPECT_EQ(parse({"about", "--plugin", "x.so"}).plugin, "x.so");
}

TEST(Options, WhatTheParserRejectsIsBadInput) {
    // Apart from the empty list, the rows break one rule at a time: too few or too many files, a
    // value outside its choices or range, an empty name, two flags that exclude each other, an
    // unknown option, an unknown subcommand.
    for (std::vector<const char*> arguments : std::vector<std::vector<const char*>>{
             {},
             {"render", "in.png"},
             {"render", "in.png", "out.png", "extra.png"},
             {"render", "in.png", "out.png", "--depth", "12"},
             {"render", "in.png", "out.png", "--host", "nuke"},
             {"render", "in.png", "out.png", "--path", "fast"},
             {"render", "in.png", "out.png", "--downsample", "0"},
             {"render", "in.png", "out.png", "--max-pixels", "0"},
             {"render", "in.png", "out.png", "--mask", ""},
             {"render", "in.png", "out.png", "--preset", ""},
             {"render", "in.png", "out.png", "--quiet", "--verbose"},
             {"controls", "--colour"},
             {"rendre", "in.png", "out.png"},
         })
        EXPECT_THROW(parse(arguments), Bad_Input) << ::testing::PrintToString(arguments);
    // The loop already demands the throw for these same arguments, so only the wording is compared
    // here.
    try {
        parse({"rendre", "in.png", "out.png"});
    } catch (const Bad_Input& error) {
        EXPECT_THAT(error.what(),
                    ::testing::HasSubstr("unknown subcommand \"rendre\"; allowed: render, controls, about"));
    }
}

}  // namespace
}  // namespace qm::tool
