/*
 * Builds the sample install folder and offers the small text helpers that the program's tests
 * share.
 */
#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "fixtures/TempDir.h"
#include "library/TextConvert.h"
#include "tools/FrontEndPictures.h"
#include "tools/LanguageFolder.h"
#include "tools/SampleLevel.h"

namespace apptest {

const std::string& SampleInstallFolder()
{
    // A static local is built once, on the first call, and destroyed when the program exits. The
    // EXPECTs report a failed step against the test that called first, and the folder is returned
    // all the same.
    static const std::unique_ptr<fixtures::TempDir> folder = [] {
        auto made = std::make_unique<fixtures::TempDir>();
        const std::filesystem::path root(made->Path());
        std::string why;
        EXPECT_EQ(tools::MakeEnglishLanguageFolder(root / "data" / "Text" / "English", tools::kDefaultFontFolder, &why),
                  0)
            << why;
        EXPECT_EQ(tools::WriteSampleLevel(root, &why), 0) << why;
        EXPECT_EQ(tools::WriteFrontEndWad(root, &why), 0) << why;
        return made;
    }();
    return folder->Path();
}

std::string ReadLog(const std::string& folder)
{
    std::string text;
    fixtures::ReadFileBytes(folder + "MESSAGE.LOG", text);
    return text;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // Resumes after the whole match, so overlapping ones are not counted: "aa" occurs once in
    // "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::string Narrow(const char16_t* wide)
{
    char buffer[128];
    WideToNarrow(wide, buffer, int(sizeof buffer));
    return buffer;
}

} // namespace apptest
