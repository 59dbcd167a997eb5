#pragma once
// The campaign's level names by map number (1 to 30). Map 25 has no level:
// its entry is "null", which the briefing and the campaign map treat as
// nothing to start.
#include <cstdint>

namespace campaign_levels {

constexpr int32_t kFirstMap = 1;
constexpr int32_t kLastMap = 30;

// The level's wide name, or nullptr for a map number outside 1 to 30.
inline const char16_t* LevelName(int32_t mapNumber)
{
    static constexpr const char16_t* kNames[kLastMap] = {
        u"level1",   u"level2",   u"level3",   u"level4",   u"level5",   u"level6a",  u"level6b",  u"level7",
        u"level8",   u"level9",   u"level10",  u"level11a", u"level11b", u"level11c", u"level12",  u"level13",
        u"level14",  u"level15a", u"level15b", u"level16",  u"level17",  u"level18",  u"level19",  u"level20",
        u"null",     u"secret1",  u"secret2",  u"secret3",  u"secret4",  u"secret5",
    };
    if (mapNumber < kFirstMap || mapNumber > kLastMap)
        return nullptr;
    return kNames[mapNumber - kFirstMap];
}

// True for the entry that names no level ("null").
inline bool IsNoLevel(const char16_t* name)
{
    return name && name[0] == u'n' && name[1] == u'u' && name[2] == u'l' && name[3] == u'l' && name[4] == 0;
}

} // namespace campaign_levels
