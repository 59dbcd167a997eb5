#pragma once
// The movie list's pictures in the front-end archive: a 64 x 48 thumbnail
// per movie ("Mov_Shots\M-Intro-0", "Mov_Shots\M-Outro-0", "Mov_Shots\M-0NN-0"
// for the level cut scenes 0-18, "Mov_Shots\M-Unavailable-0") and the
// hover frame "Mov_Shots\M-Hilight" (opaque only on its border). Generated,
// the same bytes on every run.
#include <string>
#include <vector>

#include "fixtures/PngWriter.h"

namespace fixtures {
class WadWriter;
}

namespace tools {

inline constexpr int kMovieThumbnailWidth = 64;
inline constexpr int kMovieThumbnailHeight = 48;

const std::vector<std::string>& MovieArtNames();
fixtures::PngImage MoviePicture(const std::string& member);
bool AddMovieArt(fixtures::WadWriter& wad, std::string* why);

} // namespace tools
