#include "tools/EnglishWording.h"

#include <algorithm>
#include <string>

namespace tools {

namespace {

const std::vector<WordingEntry> kBaseTexts = {
    {kTextNo3dParagraph1,
     "This computer has no 3-D graphics card that the game can use, and its processor cannot draw the game "
     "without one."},
    {kTextApplicationTitle, "Deeps"},

    // Names of keys, as the controls options show them. Left and right
    // Shift, Ctrl and Alt share a name.
    {1189, "Ctrl"},
    {1192, "Shift"},
    {1195, "Alt"},
    {1198, "Space"},
    {1199, "Enter"},
    {1200, "Tab"},
    {1201, "Caps Lock"},
    {1202, "Backspace"},
    {1203, "Num Lock"},
    {1204, "Scroll Lock"},
    {1205, "Numpad 0"},
    {1206, "Numpad 1"},
    {1207, "Numpad 2"},
    {1208, "Numpad 3"},
    {1209, "Numpad 4"},
    {1210, "Numpad 5"},
    {1211, "Numpad 6"},
    {1212, "Numpad 7"},
    {1213, "Numpad 8"},
    {1214, "Numpad 9"},
    {1215, "Numpad ."},
    {1216, "Numpad Enter"},
    {1217, "Numpad /"},
    {1218, "Numpad *"},
    {1219, "Numpad -"},
    {1220, "Numpad +"},
    {1221, "Print Screen"},
    {1222, "Pause"},
    {1223, "Home"},
    {1224, "End"},
    {1225, "Insert"},
    {1226, "F1"},
    {1227, "F2"},
    {1228, "F3"},
    {1229, "F4"},
    {1230, "F5"},
    {1231, "F6"},
    {1232, "F7"},
    {1233, "F8"},
    {1234, "F9"},
    {1235, "F10"},
    {1236, "F11"},
    {1237, "F12"},
    {1238, "Up"},
    {1239, "Down"},
    {1240, "Left"},
    {1241, "Right"},
    {1242, "Escape"},
    {1243, "Page Up"},
    {1244, "Page Down"},
    {1245, "Delete"},

    // Screen modes, as the graphics options list them.
    {1451, "400 × 300"},
    {1452, "512 × 384"},
    {1453, "640 × 480"},
    {1454, "800 × 600"},
    {1455, "1280 × 1024"},
    {1456, "1600 × 1200"},
    {1550, "1024 × 768"},

    // Digit and letter keys, the full stop and the comma.
    {1689, "0"},
    {1690, "1"},
    {1691, "2"},
    {1692, "3"},
    {1693, "4"},
    {1694, "5"},
    {1695, "6"},
    {1696, "7"},
    {1697, "8"},
    {1698, "9"},
    {1699, "A"},
    {1700, "B"},
    {1701, "C"},
    {1702, "D"},
    {1703, "E"},
    {1704, "F"},
    {1705, "G"},
    {1706, "H"},
    {1707, "I"},
    {1708, "J"},
    {1709, "K"},
    {1710, "L"},
    {1711, "M"},
    {1712, "N"},
    {1713, "O"},
    {1714, "P"},
    {1715, "Q"},
    {1716, "R"},
    {1717, "S"},
    {1718, "T"},
    {1719, "U"},
    {1720, "V"},
    {1721, "W"},
    {1722, "X"},
    {1723, "Y"},
    {1724, "Z"},
    {1725, "Full Stop"},
    {1726, "Comma"},

    // Why a network game ended, shown after it.
    {2077, "The connection to the game was lost."},
    {2113, "The host has stopped responding."},

    // Keys of Japanese keyboards, then F13 to F15.
    {2849, "Kana"},
    {2850, "Convert"},
    {2851, "No Convert"},
    {2852, "Yen"},
    {2853, "Numpad ="},
    {2854, "^"},
    {2855, "@"},
    {2856, ":"},
    {2857, "_"},
    {2858, "Kanji"},
    {2859, "Stop"},
    {2860, "AX"},
    {2861, "Unlabelled"},
    {2862, "Numpad ,"},
    {2863, "F13"},
    {2864, "F14"},
    {2865, "F15"},

    {kTextNo3dParagraph2,
     "Please fit a 3-D graphics card, or install the latest drivers for the one you have, then start the game "
     "again."},
};

// The creatures' personal names (rows 0 to 499, by a creature's name
// index) and the blood colours (rows 500 to 506, by its blood group index),
// then the table's other texts. The names are made from two syllable lists,
// so every index has its own name and the table is the same on every run.
std::vector<WordingEntry> MakeAuxTexts()
{
    static const char* const kFirst[] = {"Gr", "Sk", "Mor", "Vex", "Th", "Bl", "Dr", "Kr", "Zo", "Ul",
                                         "Nag", "Sl", "Br", "Og", "Fen", "Hask", "Ir", "Jag", "Lum", "Pr",
                                         "Quor", "Rask", "Sn", "Tor", "Wr"};
    static const char* const kSecond[] = {"ub", "ix", "oth", "agg", "el", "urk", "im", "ash", "ok", "yth",
                                          "orn", "usk", "id", "eb", "aw", "ulg", "ent", "ak", "og", "ir"};
    static std::vector<std::string> names;
    if (names.empty()) {
        for (const char* first : kFirst)
            for (const char* second : kSecond)
                names.push_back(std::string(first) + second);
    }
    std::vector<WordingEntry> texts;
    for (uint32_t row = 0; row < kCreatureNameRows; ++row)
        texts.push_back({row, names[row].c_str()});
    static const char* const kBlood[kBloodColourRows] = {"Red", "Black", "Green", "Blue", "Yellow", "Purple",
                                                         "Silver"};
    for (uint32_t i = 0; i < kBloodColourRows; ++i)
        texts.push_back({kAuxTextBloodColours + i, kBlood[i]});
    texts.push_back({kAuxTextPlayerLeft, "{1} has left the game."});
    return texts;
}

// The creatures' own rows, kept apart from the table above and merged into
// it in rising row order.
const std::vector<WordingEntry> kCreatureTexts = {
    // The creatures' texts: moods, the information and name rows (tags:
    // 28 personal name, 29 type name, 30 activity, 73 work rate, 32 mood,
    // 33 blood colour, 34 wage, 35 gold held), the activities of the
    // states, and the personal names that some levels give their boss.
    {2340, "Content"},
    {2342, "Unhappy"},
    {2344, "Angry"},
    {2409, "{28} the {29}\nBlood: {33}  Wage: {34}  Gold: {35}"},
    {2412, "{28} the {29}"},
    {2415, "{29}"},
    {2597, "Stunned"},
    {2598, "Knocked out"},
    {2599, "Idle"},
    {2600, "Digging"},
    {2601, "Claiming"},
    {2602, "Reinforcing"},
    {2603, "Mining gold"},
    {2604, "Carrying gold"},
    {2605, "Fetching"},
    {2606, "Repairing"},
    {2608, "Arming a trap"},
    {2609, "Building a door"},
    {2610, "Dragging a body"},
    {2611, "Taking a prisoner"},
    {2614, "Carrying a crate"},
    {2617, "Eating"},
    {2618, "Looking for food"},
    {2619, "Going to bed"},
    {2620, "Making a lair"},
    {2623, "Carried"},
    {2624, "Researching"},
    {2625, "Manufacturing"},
    {2626, "Praying"},
    {2627, "Training"},
    {2628, "Guarding"},
    {2629, "Sulking"},
    {2630, "Gambling"},
    {2632, "Imprisoned"},
    {2633, "Being tortured"},
    {2634, "Torturing"},
    {2635, "Leaving"},
    {2636, "Rebelling"},
    {2637, "Watching a fight"},
    {2638, "Fighting in the pit"},
    {2639, "Exploring"},
    {2640, "Patrolling"},
    {2641, "Waiting"},
    {2642, "On a mission"},
    {2643, "Looking for work"},
    {2644, "Going home"},
    {2645, "Wandering"},
    {2646, "Following orders"},
    {2647, "Entering"},
    {2648, "Answering the call to arms"},
    {2649, "Escaping"},
    {2651, "Recovering"},
    {2653, "Withdrawing"},
    {2654, "Casting"},
    {2655, "Following"},
    {2656, "Rising"},
    {2658, "Retreating"},
    {2659, "Guarding its leader"},
    {2660, "Disarming a trap"},
    {2661, "Visiting a prisoner"},
    {2662, "Casino winner"},
    {2664, "Reaping"},
    {2665, "Celebrating"},
    {2666, "Fighting beside its master"},
    {2667, "Getting up"},
    {2669, "Attacking a room"},
    {2670, "Walking"},
    {2671, "Waking"},
    {2672, "Sleeping"},
    {2673, "Resting"},
    {2674, "In prison"},
    {2675, "Idle"},
    {2786, "Stealing"},
    {2787, "Fighting"},
    {2788, "Dropped"},
    {2793, "{29}: the reaper of the dungeon"},
    {2841, "{28} the {29}: {30} ({32}, works at {73})"},
    {2866, "Gorbash"},
    {2867, "Ulvix"},
    {2868, "Morthag"},
    {2869, "Skelda"},
    {2870, "Vrask"},
    {2871, "Thrune"},
    {2872, "Ashmaw"},
    {2873, "Krell"},
    {2874, "Dusk"},
    {2875, "Ombrak"},
    {2876, "Feyne"},
    {2877, "Hollow"},
    {2878, "Grist"},
    {2879, "Varn"},
    {3079, "The Lord of the Land"},
};

// The rooms' information texts and the kinds of room names (tags: 36
// health in percent, then by room: the number of such rooms, what the room
// holds and can hold, the owner's mana, the prison door and the casino's
// odds as texts of their own), and the objectives the end of a game sets.
const std::vector<WordingEntry> kRoomAndEndTexts = {
    {701, "You have been beaten."},
    {702, "You have beaten a rival keeper."},
    {703, "You have lost."},
    {704, "You have won."},
    {2199, "Room"},
    {2200, "Portal"},
    {2201, "Heart"},
    {2435, "Lair: {36}% health\nLairs: {44}  Beds: {37} of {38}"},
    {2449, "Combat Pit: {36}% health\nPits: {52}  Fighters: {37} of {38}"},
    {2451, "Torture Room: {36}% health\nTorture rooms: {53}  Victims: {37} of {38}"},
    {2454, "open"},
    {2455, "closed"},
    {2459, "Temple: {36}% health\nTemples: {61}  Worshippers: {37} of {38}"},
    {2463, "Wooden Bridge: {36}% health"},
    {2465, "Stone Bridge: {36}% health"},
    {2468, "A gate of the heroes"},
    {2471, "An enemy room"},
    {2508, "The gamblers win"},
    {2509, "The house wins"},
    {2579, "Dungeon Heart: {36}% health\nMana: {39} of {40}"},
    {2580, "Hatchery: {36}% health\nHatcheries: {45}"},
    {2581, "Treasury: {36}% health\nTreasuries: {46}  Gold: {74} of {75}"},
    {2582, "Library: {36}% health\nLibraries: {47}  Books: {37} of {38}  Readers: {76} of {77}"},
    {2583, "Training Room: {36}% health\nTraining rooms: {48}  Trainees: {37} of {38}"},
    {2584, "Workshop: {36}% health\nWorkshops: {49}  Crates: {78} of {79}  Workers: {37} of {38}"},
    {2585, "Guard Post: {36}% health\nGuard posts: {50}  Alarms: {51}  Guards: {80} of {81}"},
    {2586, "Prison: {36}% health\nPrisons: {84}  Prisoners: {82} of {83}  Door: {56}"},
    {2587, "Graveyard: {36}% health\nGraveyards: {60}  Bodies: {37} of {38}"},
    {2781, "Casino: {36}% health\nCasinos: {62}  Gamblers: {37} of {38}  Odds: {86}"},
    {2790, "Portal: {36}% health\nPortals: {43}  Creatures it draws: {42}"},
};

// The multiplayer, alert and status windows: the ally window's headings
// and share buttons, the talisman, the alert and level buttons, the status
// boxes and the won-level dialog.
const std::vector<WordingEntry> kMultiplayerWindowTexts = {
    {58, "Alliances"},
    {82, "Level score"},
    {262, "Allies"},
    {1567, "Talk"},
    {1568, "Share with the chosen keeper"},
    {1569, "Send mana"},
    {1570, "Send gold"},
    {1571, "Show your map"},
    {1613, "How much"},
    {1644, "Look at what the level points out"},
    {1645, "Level button"},
    {1671, "Time left"},
    {1672, "Kills"},
    {1673, "King of the hill"},
    {1681, "Slaps left"},
    {2127, "The room to build next"},
    {2130, "Level button"},
    {2165, "Your creatures are fighting: right-click to look"},
    {2235, "Reaper talisman"},
    {2238, "Call the Reaper"},
    {2239, "The talisman is charged: call the Reaper"},
    {2244, "The talisman is not charged"},
    {2907, "Standing"},
};

// Headings shared by the briefing and the objective page, and the address
// book's empty field (an address equal to it marks the entry unused).
const std::vector<WordingEntry> kSharedHeadingTexts = {
    {1408, "Your task"},
    {1409, "Good to know"},
    {1497, "(empty)"},
};

// The in-game options menu's pages: titles, lines, switch and value words,
// and the load and save pages.
const std::vector<WordingEntry> kOptionsPageTexts = {
    {11, "Carry on"},
    {12, "Leave for the main menu"},
    {13, "Leave the game altogether"},
    {20, "Up a page"},
    {94, "Options"},
    {95, "Sound"},
    {96, "Graphics"},
    {97, "Game options"},
    {98, "Controls"},
    {109, "On"},
    {110, "Off"},
    {111, "Speakers"},
    {115, "Mouse speed"},
    {117, "Keys"},
    {135, "Brightness"},
    {142, "Back to the dungeon"},
    {143, "Load a game"},
    {201, "Save this game"},
    {281, "Medium"},
    {537, "Level goals"},
    {1265, "Game options"},
    {1266, "Quit"},
    {1269, "Start the level again"},
    {1442, "High"},
    {1443, "Low"},
    {1444, "See-through water"},
    {1445, "Shadows"},
    {1450, "Shiny surfaces"},
    {1457, "Speech volume"},
    {1458, "Effects volume"},
    {1459, "Music volume"},
    {1460, "Overall volume"},
    {1464, "Sound quality"},
    {1465, "Headphones"},
    {1468, "Scrolling speed"},
    {1469, "Game speed"},
    {1470, "Other scrolling"},
    {1472, "Room echoes"},
    {1485, "Cameras"},
    {1486, "First camera"},
    {1487, "Second camera"},
    {1488, "Third camera"},
    {1489, "Keep this view"},
    {1490, "Set up a camera"},
    {1500, "Sound set-up"},
    {1670, "Message tabs"},
    {1674, "Listening through"},
    {1679, "3-D sound mixing"},
    {1680, "Tooltips over the world"},
    {1686, "Turn the view as you like it, then keep it."},
    {2840, "Mouse upside down"},
    {2913, "Leave for the campaign map"},
    {2914, "Leave for the skirmish menu"},
    {2915, "Leave for the multiplayer menu"},
};

// The roles of the credits roll, and its closing heading (429).
const std::vector<WordingEntry> kCreditRoleTexts = {
    {374, "Level building"},
    {377, "Producer"},
    {379, "Programming"},
    {380, "Game programming"},
    {381, "Lead programmer"},
    {385, "Tools"},
    {388, "Artwork"},
    {398, "Manual"},
    {399, "Localisation"},
    {401, "Quality assurance"},
    {402, "3-D engine"},
    {405, "Play testing"},
    {406, "Marketing"},
    {407, "Support"},
    {410, "Additional testing"},
    {415, "Sound programming"},
    {416, "Network programming"},
    {423, "Special thanks"},
    {427, "Public relations"},
    {429, "And with thanks to"},
    {2733, "Game design"},
    {2734, "Executive producer"},
    {2735, "Lead designer"},
    {2737, "Story"},
    {2738, "Lead artist"},
    {2739, "Art direction"},
    {2740, "Animation"},
    {2742, "Lead level designer"},
    {2743, "Music"},
    {2744, "Sound design"},
    {2745, "Voice direction"},
    {2746, "Cinematics"},
    {2748, "Voices"},
    {2749, "Additional voices"},
    {2750, "Casting"},
    {2751, "Test manager"},
    {2753, "Translation"},
    {2754, "Product manager"},
    {2755, "Brand manager"},
    {2756, "Packaging"},
    {2757, "Beta testing"},
    {2758, "Technical support"},
    {2759, "Compatibility testing"},
    {2762, "Legal"},
    {2763, "Licensing"},
    {2766, "Studio manager"},
    {2767, "Office manager"},
    {2768, "Administration"},
};

// The front end's menu labels, window titles, the main menu's footer and
// status lines and the quit question.
const std::vector<WordingEntry> kFrontEndLabelTexts = {
    {15, "Leave the game?"},
    {28, "Quit"},
    {71, "Single player"},
    {72, "Multiplayer"},
    {73, "Extras"},
    {86, "Trailer"},
    {93, "Movies"},
    {140, "New campaign"},
    {141, "Skirmish"},
    {145, "Load game"},
    {149, "Multiplayer"},
    {162, "Network game"},
    {168, "TCP/IP"},
    {372, "Credits"},
    {1403, "Address book"},
    {1476, "Briefing"},
    {1478, "Results"},
    {1675, "My pet dungeon"},
    {2059, "Continue campaign"},
    {2729, "Join by address"},
    {2800, "Choose a level"},
    {2801, "Levels"},
    {2802, "High scores"},
    {2803, "Availability"},
    {2903, "A newer version is available"},
    {2904, "This copy could not be checked"},
    {3020, "Development build"},
};

// The level screens: the briefing's title, the level lists, the
// pet-dungeon menu with its six levels' titles, and the name shown for a
// checksum that names no map.
const std::vector<WordingEntry> kLevelScreenTexts = {
    {26, "The Nursery"},
    {35, "The Kennels"},
    {36, "The Burrow"},
    {37, "The Warren"},
    {38, "The Menagerie"},
    {39, "The Den"},
    {161, "Briefing"},
    {1492, "Players"},
    {1495, "Choose a level"},
    {1618, "More pet dungeons"},
    {3078, "Unknown level"},
};

// The result, high-score and movie screens.
const std::vector<WordingEntry> kCampaignScreenTexts = {
    {21, "Victory"},
    {22, "Defeat"},
    {77, "Introduction"},
    {80, "Place"},
    {83, "Name"},
    {1410, "Time"},
    {1411, "Creatures lost"},
    {1413, "Creatures attracted"},
    {1429, "Spells cast"},
    {1508, "Score"},
    {1509, "Rooms built"},
    {1510, "Gold mined"},
    {1511, "Enemies slain"},
    {1512, "Evil balance"},
    {1513, "Heroes defeated"},
    {1514, "Traps sprung"},
    {1515, "Average level"},
    {1516, "Result"},
    {1636, "Attempts"},
    {1637, "Campaign total"},
    {1638, "Secrets found"},
    {1641, "Level score"},
    {2042, "Level"},
    {2805, "This film has not been unlocked yet."},
    {2843, "Ending"},
    {2895, "Feeble"},
    {2896, "Mildly wicked"},
    {2897, "Wicked"},
    {2898, "Truly evil"},
    {2899, "Fiendish"},
    {2900, "Utterly diabolical"},
};

// Tooltips of the in-game GUI's buttons.
const std::vector<WordingEntry> kInGameTooltipTexts = {
    {2141, "Your gold. Click to take some into the hand"},
    {2145, "Zoom the map in; right-click to zoom out"},
    {2147, "Options"},
    {2149, "Ask about what you click next"},
    {2151, "Sell rooms and doors"},
    {2161, "Open or close the panel"},
    {2163, "The level's goals"},
};

std::vector<WordingEntry> MergeInRowOrder(const std::vector<WordingEntry>& a, const std::vector<WordingEntry>& b)
{
    std::vector<WordingEntry> merged(a);
    merged.insert(merged.end(), b.begin(), b.end());
    std::stable_sort(merged.begin(), merged.end(),
                     [](const WordingEntry& x, const WordingEntry& y) { return x.row < y.row; });
    return merged;
}

const std::vector<WordingEntry> kMainTexts = MergeInRowOrder(MergeInRowOrder(
    MergeInRowOrder(MergeInRowOrder(MergeInRowOrder(kBaseTexts, kCreatureTexts), kRoomAndEndTexts),
                    kMultiplayerWindowTexts),
    MergeInRowOrder(kOptionsPageTexts, kSharedHeadingTexts)),
    MergeInRowOrder(MergeInRowOrder(MergeInRowOrder(kCreditRoleTexts, kFrontEndLabelTexts), kLevelScreenTexts),
                    MergeInRowOrder(kCampaignScreenTexts, kInGameTooltipTexts)));
const std::vector<WordingEntry> kAuxTexts = MakeAuxTexts();

} // namespace

const std::vector<WordingEntry>& EnglishMainTexts() { return kMainTexts; }
const std::vector<WordingEntry>& EnglishAuxTexts() { return kAuxTexts; }

} // namespace tools
