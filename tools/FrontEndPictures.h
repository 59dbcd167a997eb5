#pragma once
// The sample set's front-end archive "data/FrontEnd.wad": our own loading
// screens (640 x 480 and 1024 x 768), the two closing splash pictures and
// the front end's art (FrontEndPicturesArt.h), generated patterns written
// with libpng's writer, the same bytes on every run.
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/PngWriter.h"

namespace tools {

// The picture stored under a member name such as
// "LoadingScreen\LoadingScreen640x480.png" or "2d-BG\Splash1.png".
fixtures::PngImage FrontEndPicture(const std::string& member);

// The member names the archive holds.
const std::vector<std::string>& FrontEndPictureNames();

// Writes root/data/FrontEnd.wad; 0, or -1 with the reason in why.
int WriteFrontEndWad(const std::filesystem::path& root, std::string* why);

} // namespace tools
