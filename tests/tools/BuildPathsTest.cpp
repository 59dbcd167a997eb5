// The paths a test program reads when it runs: from the file configuring
// writes beside it, unless the environment names them.
#include "fixtures/BuildPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace buildpaths_test {

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value, 1);
    }
    ~ScopedVariable()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// Without the environment, the file beside the program names this tree and
// the build's programs.
TEST(BuildPaths, TheFileBesideTheProgramNamesTheTreeAndThePrograms)
{
    for (const char* name : {"DEEPS_SOURCE_DIR", "DEEPS_PROGRAM_PATH", "DEEPS_NETPEER_PATH"})
        ASSERT_EQ(std::getenv(name), nullptr) << name << " is set: this test reads the file";
    const std::string header = fixtures::SourcePath("tests/fixtures/BuildPaths.h");
    ASSERT_FALSE(header.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(header)) << header;
    EXPECT_EQ(std::filesystem::path(fixtures::BuildPath("DEEPS_PROGRAM_PATH")).filename(), "deeps");
    EXPECT_EQ(std::filesystem::path(fixtures::BuildPath("DEEPS_NETPEER_PATH")).filename(), "deeps_netpeer");
}

TEST(BuildPaths, TheEnvironmentTakesPrecedenceAndOnlyWholeNamesMatch)
{
    struct Case {
        const char* set;   // variable set for the case (nullptr: none)
        const char* value; // its value
        const char* asked; // the name looked up
        std::string expected;
    };
    const Case cases[] = {
        // A path with spaces is taken whole.
        {"DEEPS_SOURCE_DIR", "/a tree/with spaces", "DEEPS_SOURCE_DIR", "/a tree/with spaces"},
        {"DEEPS_PROGRAM_PATH", "/elsewhere/deeps", "DEEPS_PROGRAM_PATH", "/elsewhere/deeps"},
        // An empty value is as good as none: the file's entry is used.
        {"DEEPS_SOURCE_DIR", "", "DEEPS_SOURCE_DIR", fixtures::BuildPath("DEEPS_SOURCE_DIR")},
        // Neither a name's beginning nor an unknown name matches.
        {nullptr, nullptr, "DEEPS_SOURCE", ""},
        {nullptr, nullptr, "DEEPS_SOURCE_DIRECTORY", ""},
        {nullptr, nullptr, "", ""},
    };
    for (const Case& c : cases) {
        std::optional<ScopedVariable> variable;
        if (c.set)
            variable.emplace(c.set, c.value);
        EXPECT_EQ(fixtures::BuildPath(c.asked), c.expected) << c.asked << " = '" << (c.value ? c.value : "") << "'";
    }
    EXPECT_FALSE(fixtures::BuildPath("DEEPS_SOURCE_DIR").empty());
}

TEST(BuildPaths, SourcePathJoinsUnderTheSourceFolder)
{
    {
        ScopedVariable source("DEEPS_SOURCE_DIR", "/tree");
        EXPECT_EQ(fixtures::SourcePath("tests/engine/OpenGLGolden"), "/tree/tests/engine/OpenGLGolden");
    }
    {
        ScopedVariable source("DEEPS_SOURCE_DIR", "/tree/");
        EXPECT_EQ(fixtures::SourcePath("tests"), "/tree/tests");
    }
}

} // namespace buildpaths_test
